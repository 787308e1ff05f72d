/*
 * Portable side of the child launcher: it builds a child's command and log paths from the pack
 * folders and reads a log's last non-blank line. Small files are read whole; larger ones only for
 * their last TAIL_BYTES. It also turns a ChildState into the one-line reason shown when a child is
 * not running. Lines are decoded to code points, so trimming and the length cap count characters,
 * not bytes.
 */
#include "overlay_pack/launcher.hpp"

#include <cstdio>
#include <vector>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"

namespace vessik::pack {

namespace {

// Logs are a child's whole run; only the tail matters, but a runaway child may have written
// a great deal, so only this much of the end is read.
constexpr std::uintmax_t TAIL_BYTES = 64 * 1024;

bool is_blank(char32_t c) {
    // Besides ASCII whitespace, no-break space U+00A0 and the byte order mark U+FEFF count as
    // blank, so a line holding only a BOM is empty.
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U'\f' || c == U'\v' ||
           c == 0x00A0 || c == 0xFEFF;
}

// The line decoded, trimmed and cut to its first LAST_LINE_MAX_CHARS characters.
std::string trimmed_line(std::string_view raw) {
    std::vector<char32_t> points;
    for (std::size_t pos = 0; pos < raw.size();) points.push_back(next_code_point(raw, pos));
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && is_blank(points[first])) ++first;
    while (last > first && is_blank(points[last - 1])) --last;
    // The cap applies after trimming, so leading blanks never use up the limit; 250 characters
    // keep their first 200.
    if (last - first > LAST_LINE_MAX_CHARS) last = first + LAST_LINE_MAX_CHARS;
    std::string out;
    for (std::size_t i = first; i < last; ++i) append_utf8(out, points[i]);
    return out;
}

}  // namespace

ChildCommand command_for(const App& app, const PackFolders& folders) {
    return ChildCommand{app.id, app.name, program_path(app, folders), start_dir(app, folders)};
}

std::filesystem::path launcher_log_dir(const PackFolders& folders) {
    return pack_state_dir(folders) / path_from_utf8(LOG_FOLDER_NAME);
}

std::filesystem::path log_path_for(const std::filesystem::path& log_dir, std::string_view app_id) {
    return log_dir / path_from_utf8(std::string(app_id) + ".log");
}

std::string last_line_of_text(std::string_view bytes) {
    std::size_t end = bytes.size();
    while (end > 0) {
        // Walks lines from the end. For "a\nb\n\n": end 5 finds the break at 4 (empty line), end 4
        // finds 3 (empty), end 3 finds 1, giving "b". A "\r\n" pair yields an empty line between
        // them, which is skipped.
        std::size_t start = bytes.find_last_of("\r\n", end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        std::string line = trimmed_line(bytes.substr(start, end - start));
        if (!line.empty()) return line;
        // start − 1 is the break's own position, used as the exclusive end so the break is left
        // out.
        end = start == 0 ? 0 : start - 1;
    }
    return {};
}

std::string last_line_of_file(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    if (size <= TAIL_BYTES) {
        Result<std::string> bytes = read_whole_file(path);
        return bytes ? last_line_of_text(*bytes) : std::string();
    }
    // A huge log: read its tail only, and drop the first (probably cut) line of it.
    std::FILE* f = nullptr;
#ifdef _WIN32
    f = _wfopen(path.c_str(), L"rb");
#else
    f = std::fopen(path.c_str(), "rb");
#endif
    if (f == nullptr) return {};
    std::string tail(TAIL_BYTES, '\0');
    // If the seek fails nothing is read, the tail stays empty and the result is empty.
    const bool positioned = std::fseek(f, -static_cast<long>(TAIL_BYTES), SEEK_END) == 0;
    const std::size_t got = positioned ? std::fread(tail.data(), 1, tail.size(), f) : 0;
    std::fclose(f);
    tail.resize(got);
    const std::size_t first_break = tail.find('\n');
    // Drops everything up to the first '\n' since the read usually starts mid-line; a tail with no
    // '\n' is kept whole.
    if (first_break != std::string::npos) tail.erase(0, first_break + 1);
    return last_line_of_text(tail);
}

std::string reason(const ChildState& state) {
    // The checks run in order: running or pack-stopped say nothing, then gave-up, then a start
    // error, then the exit.
    if (state.running || state.stopped_by_pack) return {};
    if (state.gave_up) return std::string(GAVE_UP_LINE);
    // The start error is shown only while no process was ever started; once one has, a non-empty
    // start_error falls through to the exit text.
    if (!state.start_error.empty() && !state.has_process) return "could not start — " + state.start_error;
    if (!state.has_process || !state.exit_code) return {};
    // Exit code 3 with last line "boom" gives "exited with code 3 — boom".
    std::string head = *state.exit_code == 0 ? std::string("exited")
                                             : "exited with code " + std::to_string(*state.exit_code);
    if (state.last_line.empty()) return head;
    return head + " — " + state.last_line;
}

}  // namespace vessik::pack
