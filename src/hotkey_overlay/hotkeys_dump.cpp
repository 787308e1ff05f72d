/*
 * Locates a character's newest hotkey dump in the log folder and parses it into bindings.
 * find_newest_dump picks among the files whose names parse_dump_name accepts, choosing by the date
 * in the name. parse_hotkey_file reads that file within MAX_HOTKEYS_DUMP_BYTES, decodes it, drops
 * a last line with no CR or LF after it, and hands the rest to parse_hotkey_text. That function
 * splits the text with dump_lines, skips blank and '#' lines, and logs each line parse_binding
 * rejects instead of failing the whole file.
 */
#include "hotkey_overlay/hotkeys_dump.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "base/whole_file.hpp"
#include "hotkey_overlay/plain_text.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::hotkey {
namespace fs = std::filesystem;

namespace {

const Logger& parser_log() {
    static const Logger log("hotkey_overlay.parser");
    return log;
}

bool is_dump_line_break(char c) {
    return c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\x1c' || c == '\x1d' ||
           c == '\x1e';
}

// Lines split at CR LF, CR, LF, VT, FF, FS, GS and RS; a final line end opens no empty line.
std::vector<std::string_view> dump_lines(std::string_view text) {
    // For example, "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the empty middle line.
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (is_dump_line_break(text[i])) {
            lines.push_back(text.substr(start, i - start));
            // CR directly followed by LF counts as one break, not two, so Windows line ends open
            // no empty lines.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Text after the last break becomes a line of its own even without a terminator.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool all_digits(std::string_view s) {
    // An empty string counts as all digits; the callers only pass fixed-width slices.
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// One trimmed, non-comment line; none when it has any other shape.
std::optional<HotkeyBinding> parse_binding(std::string_view line) {
    // Example: "(ABILITY) /bind Ctrl 1 -> Action: Fireball" yields key "Ctrl 1", type "ABILITY"
    // and payload "Fireball".
    if (line.empty() || line.front() != '(') return std::nullopt;
    const size_t close = line.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view type = line.substr(1, close - 1);
    // The type must match exactly, case included.
    if (type != "ABILITY" && type != "TEXT") return std::nullopt;

    size_t i = close + 1;
    while (i < line.size() && is_space(line[i])) ++i;
    constexpr std::string_view bind = "/bind";
    if (line.substr(i, bind.size()) != bind) return std::nullopt;
    i += bind.size();
    // A blank must follow /bind, so "/binder" is not taken for it.
    if (i >= line.size() || !is_space(line[i])) return std::nullopt;

    const std::string_view rest = line.substr(i);
    // The first arrow splits the key from the payload, so the payload may itself contain "->".
    const size_t arrow = rest.find("->");
    if (arrow == std::string_view::npos) return std::nullopt;
    const std::string_view key = trim(rest.substr(0, arrow));
    const std::vector<std::string_view> key_parts = split_words(key);
    // A key is one word or a modifier and a key; three or more words are rejected.
    if (key_parts.empty() || key_parts.size() > 2) return std::nullopt;

    std::string_view payload = trim(rest.substr(arrow + 2));
    if (payload.empty()) return std::nullopt;
    // The "Action:" prefix is stripped only from ABILITY payloads; a TEXT payload keeps it.
    if (type == "ABILITY" && payload.starts_with("Action:"))
        payload = trim(payload.substr(std::string_view("Action:").size()));

    return HotkeyBinding{std::string(key), std::string(type), std::string(payload)};
}

}  // namespace

std::optional<DumpName> parse_dump_name(std::string_view name) {
    constexpr std::string_view prefix = "hotkeys ";
    constexpr std::string_view separator = " - ";
    constexpr std::string_view extension = ".txt";
    constexpr size_t date_len = 10;
    // The shortest accepted name is the prefix, a ten-character date, the separator, a
    // one-character name and the extension, 26 characters in all. This check also keeps the fixed
    // offsets below in range.
    if (name.size() < prefix.size() + date_len + separator.size() + 1 + extension.size())
        return std::nullopt;
    // Prefix and extension match without case; the separator below must match exactly.
    if (!istarts_with(name, prefix) || !iends_with(name, extension)) return std::nullopt;
    const std::string_view date = name.substr(prefix.size(), date_len);
    // Only the shape is checked: four digits, dash, two digits, dash, two digits, with no range
    // check on month or day.
    if (!all_digits(date.substr(0, 4)) || date[4] != '-' || !all_digits(date.substr(5, 2)) ||
        date[7] != '-' || !all_digits(date.substr(8, 2)))
        return std::nullopt;
    if (name.substr(prefix.size() + date_len, separator.size()) != separator) return std::nullopt;
    const size_t name_start = prefix.size() + date_len + separator.size();
    const std::string_view character =
        name.substr(name_start, name.size() - extension.size() - name_start);
    return DumpName{std::string(date), std::string(character)};
}

NewestDump find_newest_dump(const fs::path& log_dir, std::string_view character) {
    NewestDump result;
    // An unset or absent folder yields no path and no error.
    if (log_dir.empty()) return result;
    std::error_code ec;
    if (!fs::is_directory(log_dir, ec)) return result;

    std::string best_date;
    fs::directory_iterator it(log_dir, ec);
    if (ec) {
        result.error = fmt::format("cannot list {}: {}", path_to_utf8(log_dir), ec.message());
        return result;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::optional<DumpName> parts = parse_dump_name(path_to_utf8(it->path().filename()));
        if (!parts || !same_character(parts->character, character)) continue;
        // The text dates compare like the calendar; on equal dates, the first file listed stays.
        if (!result.path || parts->date > best_date) {
            best_date = parts->date;
            result.path = it->path();
        }
    }
    // A failure while advancing ends the loop with ec set, and the half-scanned result is
    // discarded in favour of an error.
    if (ec) {
        result.path.reset();
        result.error = fmt::format("cannot list {}: {}", path_to_utf8(log_dir), ec.message());
    }
    return result;
}

Result<std::vector<HotkeyBinding>> parse_hotkey_file(const fs::path& path) {
    const auto bytes = read_whole_file(path, MAX_HOTKEYS_DUMP_BYTES);  // a folder is an error too
    if (!bytes)
        return Result<std::vector<HotkeyBinding>>::failure(
            fmt::format("cannot read {}: {}", path_to_utf8(path), bytes.error()));

    std::string text = decode_ascii(*bytes);
    // Only a CR or LF as the very last character marks the file as complete; otherwise its last
    // line is dropped with a warning. For "a\nb", only "a" is parsed.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
        std::vector<std::string_view> lines = dump_lines(text);
        const std::string dropped = lines.empty() ? std::string() : std::string(lines.back());
        if (!lines.empty()) lines.pop_back();
        parser_log().warning(fmt::format(
            "{}: last line has no line terminator (write in progress?), dropped: {}",
            path_to_utf8(path), quoted_text(dropped)));
        std::string joined;
        // The surviving lines are rejoined with LF, which dump_lines splits the same way as the
        // original breaks.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) joined.push_back('\n');
            joined.append(lines[i]);
        }
        text = std::move(joined);
    }
    return parse_hotkey_text(text);
}

std::vector<HotkeyBinding> parse_hotkey_text(std::string_view text) {
    std::vector<HotkeyBinding> bindings;
    const std::vector<std::string_view> lines = dump_lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = trim(lines[n]);
        // Lines are trimmed before the blank and comment tests, so an indented '#' still marks a
        // comment.
        if (line.empty() || line.front() == '#') continue;
        if (std::optional<HotkeyBinding> b = parse_binding(line)) {
            bindings.push_back(std::move(*b));
        } else {
            // Line numbers count from 1 over all split lines, blanks and comments included, and
            // the warning quotes the untrimmed line.
            parser_log().warning(fmt::format("hotkey dump line {}: unparseable, skipped: {}", n + 1,
                                             quoted_text(lines[n])));
        }
    }
    return bindings;
}

std::string normalize_key_label(std::string_view raw) {
    const std::vector<std::string_view> parts = split_words(raw);
    // Only a two-word label with a ctrl, alt or shift modifier is rewritten: "ctrl 1" and "CTRL 1"
    // both become "Ctrl+1". Anything else is returned unchanged.
    if (parts.size() == 2) {
        const std::string modifier = to_lower(parts[0]);
        if (modifier == "ctrl" || modifier == "alt" || modifier == "shift") {
            std::string out = modifier;
            out[0] = upper(out[0]);
            return out + "+" + std::string(parts[1]);
        }
    }
    return std::string(raw);
}

}  // namespace vessik::hotkey
