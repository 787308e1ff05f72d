/*
 * Builds the text of the client's config.cfg, its day-log lines and its hotkeys dumps, and
 * GameFileWriter puts them on disk under the local application-data folder. apply must come first:
 * it resolves the folders from the scenario, rewrites whole files only when their text differs
 * from what it last wrote, and turns each newly added log line into one or two queued segments.
 * tick and flush_everything later append those segments to the day logs, tick only once the flush
 * period has passed. Faults come back as text rather than exceptions, and log bytes that fail to
 * append stay queued.
 */
#include "stand_in_client/scene/game_files.hpp"

#include <fstream>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"

namespace vessik::stand_in {
namespace {

// Every line this file writes, whole-file or appended, ends in these two bytes.
constexpr std::string_view CRLF = "\r\n";

std::string on_off(bool open) { return open ? "OPEN" : "CLOSED"; }

// Writes a point as bare "x,y" with no spaces, e.g. (120, 45) gives "120,45".
std::string point_text(UnitPoint p) { return fmt::format("{},{}", p.x, p.y); }

// Returns an empty string on success, which includes the folder already existing; otherwise
// returns a message naming the folder, for callers to collect.
std::string ensure_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fmt::format("cannot create {}: {}", path_to_utf8(folder), ec.message());
    return {};
}

}  // namespace

// The bootstrap folder is always <local app data>/Vessik_BE; the live folder, which holds the
// logs, moves only when the scenario's config asks for a redirect.
GameFolders game_folders(const Scenario& scenario, const std::filesystem::path& local_app_data) {
    GameFolders f;
    f.bootstrap_dir = local_app_data / path_from_utf8(GAME_DIR_NAME);
    f.live_dir = f.bootstrap_dir;
    if (scenario.config.redirect) {
        const std::filesystem::path folder = path_from_utf8(scenario.config.redirect->folder);
        // A relative redirect folder is taken from the local application-data folder, not from the
        // working directory.
        f.live_dir = folder.is_absolute() ? folder : local_app_data / folder;
        f.redirected = true;
    }
    f.logs_dir = f.live_dir / path_from_utf8(LOGS_DIR_NAME);
    return f;
}

// Keys are collected in a fixed order and then written as KEY=VALUE lines after four "##" comment
// lines, so the output is the same for the same scenario.
std::string config_text(const Scenario& scenario, std::string_view optional_path) {
    std::vector<std::pair<std::string, std::string>> keys;
    // Without a redirect the switch is written as "0"; with one, its own switch_value is written,
    // which need not be "1".
    keys.emplace_back("USE_OPTIONAL_PATH", scenario.config.redirect ? scenario.config.redirect->switch_value : "0");
    keys.emplace_back("OPTIONAL_PATH", std::string(optional_path));
    keys.emplace_back("VESSIK_VERSION", std::string(CLIENT_VERSION));
    keys.emplace_back("OPTION_UI_SCALE", fmt::format("{}", scenario.ui_scale));
    keys.emplace_back("OPTION_LOG_TEXT", scenario.config.text_logging ? "1" : "0");
    // Each of the four fonts gets two keys, e.g. UI_FONT and UI_FONT_SIZE, always with the same
    // face and size.
    for (const char* font_key : {"UI_FONT", "CHAT_FONT", "FEEDBACK_FONT", "CREATURE_FONT"}) {
        keys.emplace_back(font_key, "DejaVu Sans");
        keys.emplace_back(fmt::format("{}_SIZE", font_key), "10");
    }
    if (scenario.inventory) {
        keys.emplace_back("INVENTORY_WINDOW", on_off(scenario.inventory->open));
        keys.emplace_back("INVENTORY_WINDOW_POSITION", point_text(scenario.inventory->position));
    }
    if (scenario.party) {
        keys.emplace_back("PARTY_WINDOW", on_off(scenario.party->open));
        // The party window's position key is written only when the scenario says it was saved; the
        // open/closed key is written regardless.
        if (scenario.party->config_position_saved)
            keys.emplace_back("PARTY_WINDOW_POSITION", point_text(scenario.party->saved_position()));
    }
    // An extra key overrides every entry of that name already collected, keeping its place in the
    // order; e.g. extra OPTION_UI_SCALE=2 rewrites the existing line, while an unknown key is
    // appended at the end.
    for (const auto& [key, value] : scenario.config.extra) {
        bool replaced = false;
        for (auto& entry : keys) {
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced) keys.emplace_back(key, value);
    }

    std::string out;
    auto line = [&](std::string_view text) {
        out += text;
        out += CRLF;
    };
    line("## Vessik client options");
    line("## To keep options and logs in another folder:");
    line("## USE_OPTIONAL_PATH=1");
    line("## OPTIONAL_PATH=D:\\Games\\VessikData");
    for (const auto& [key, value] : keys) line(fmt::format("{}={}", key, value));
    // Extra lines are written verbatim after all keys, so they can hold text that is not KEY=VALUE
    // or repeat a key.
    for (const std::string& extra : scenario.config.extra_lines) line(extra);
    return out;
}

std::string day_log_file_name(std::string_view date, std::string_view character) {
    return fmt::format("Log {} - {}.txt", date, character);
}

std::string day_log_line(std::string_view stamp, std::string_view message) {
    return fmt::format("[{}]:  {}", stamp, message);
}

std::string hotkeys_dump_file_name(std::string_view date, std::string_view character) {
    return fmt::format("Hotkeys {} - {}.txt", date, character);
}

std::string hotkey_binding_line(const HotkeyBindingLine& binding) {
    return fmt::format("({}) /bind {} -> {}", binding.type, binding.key, binding.payload);
}

// Bindings come first, then raw lines; an empty dump gives an empty string.
std::string hotkeys_dump_text(const HotkeyDumpSettings& dump) {
    std::vector<std::string> lines;
    for (const auto& b : dump.bindings) lines.push_back(hotkey_binding_line(b));
    for (const auto& raw : dump.raw_lines) lines.push_back(raw);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        // Every line ends in CR LF except, when unterminated_last_line is set, the last one; e.g.
        // two lines give "a\r\nb".
        if (i + 1 < lines.size() || !dump.unterminated_last_line) out += CRLF;
    }
    return out;
}

// ---------------------------------------------------------------------------------------

GameFileWriter::GameFileWriter(std::filesystem::path local_app_data) : local_app_data_(std::move(local_app_data)) {}

// Skips the write only when this writer last wrote exactly this text to this path and the file
// still exists, so a deleted file is recreated. A failed write leaves written_ unchanged, so the
// next call tries again.
void GameFileWriter::write_if_changed(const std::filesystem::path& file, const std::string& text,
                                      std::vector<std::string>& errors) {
    std::error_code ec;
    const auto it = written_.find(file);
    if (it != written_.end() && it->second == text && std::filesystem::exists(file, ec)) return;
    if (std::string e = ensure_folder(file.parent_path()); !e.empty()) {
        errors.push_back(std::move(e));
        return;
    }
    if (auto written = write_whole_file(file, text); !written) {
        errors.push_back(fmt::format("cannot write {}: {}", path_to_utf8(file), written.error()));
        return;
    }
    // Recorded only after a successful write; this is what later calls compare against.
    written_[file] = text;
}

// bootstrap_redirect_ being empty marks the first call; folders and the flush period are taken
// again from every scenario, so a later scenario can move the logs or change the timer.
std::vector<std::string> GameFileWriter::apply(const Scenario& scenario, LocalTime now, double clock_s) {
    std::vector<std::string> errors;
    const bool first = !bootstrap_redirect_.has_value();
    folders_ = game_folders(scenario, local_app_data_);
    flush_period_s_ = scenario.log.flush_period_s;
    // Starts the flush timer at the first scenario, so the first timed flush comes one period
    // after it rather than at once.
    if (first) last_flush_s_ = clock_s;

    const std::filesystem::path config_name = path_from_utf8(CONFIG_FILE_NAME);
    // The redirect folder goes into OPTIONAL_PATH as its resolved absolute path; without a
    // redirect the key is written empty.
    const std::string text = config_text(scenario, folders_.redirected ? path_to_utf8(folders_.live_dir) : "");
    if (!folders_.redirected) {
        write_if_changed(folders_.bootstrap_dir / config_name, text, errors);
        // The inner nullopt records that the bootstrap copy was last written with no redirect, so
        // a later switch to a redirect compares unequal and rewrites it.
        bootstrap_redirect_.emplace(std::nullopt);
    } else {
        // Under a redirect the game keeps its options in the other folder; the bootstrap copy
        // is written when the redirect is set up and then goes stale.
        if (!bootstrap_redirect_ || *bootstrap_redirect_ != scenario.config.redirect) {
            // Forgetting the recorded text forces a write even when the text is unchanged, so the
            // bootstrap copy is brought up to date each time the redirect differs from the one
            // last written there.
            written_.erase(folders_.bootstrap_dir / config_name);
            write_if_changed(folders_.bootstrap_dir / config_name, text, errors);
            bootstrap_redirect_.emplace(scenario.config.redirect);
        }
        // The live copy follows every change of text while the redirect holds, unlike the
        // bootstrap copy.
        write_if_changed(folders_.live_dir / config_name, text, errors);
    }

    const std::string today = format_date(date_of(now));
    for (const HotkeyDumpSettings& dump : scenario.hotkey_dumps) {
        const std::string name =
            hotkeys_dump_file_name(dump.date.value_or(today), dump.character.value_or(scenario.character));
        write_if_changed(folders_.logs_dir / path_from_utf8(name), hotkeys_dump_text(dump), errors);
    }

    // Lines are taken once each, by their place in the list: a scenario that grows appends.
    if (scenario.log.lines.size() < lines_taken_) lines_taken_ = scenario.log.lines.size();
    // Only lines past lines_taken_ are new; if the list shrank, the count was first cut back to
    // its size, so lines added after that point are taken.
    for (std::size_t i = lines_taken_; i < scenario.log.lines.size(); ++i) {
        const LogLine& l = scenario.log.lines[i];
        // Lines skipped here still count as taken, so switching logging on later does not write
        // them.
        if (!scenario.config.text_logging) continue;  // the game logs nothing with logging off
        const std::string stamp = l.stamp.value_or(format_date_time(now));
        // Without an explicit file date, a raw line goes into today's file and a formatted line
        // into the file of its stamp's first ten characters, the date part of "YYYY-MM-DD
        // HH:MM:SS".
        const std::string date = l.file_date.value_or(l.raw ? today : stamp.substr(0, 10));
        const std::filesystem::path file =
            folders_.logs_dir / path_from_utf8(day_log_file_name(date, l.character.value_or(scenario.character)));
        std::string whole = (l.raw ? *l.raw : day_log_line(stamp, l.message)) + std::string(CRLF);
        // A split is honoured only when it falls inside the line including its CR LF; e.g. a
        // 30-byte line split at 10 queues 10 bytes that end a flush, then the other 20.
        if (l.split_at && static_cast<std::size_t>(*l.split_at) < whole.size()) {
            const auto cut = static_cast<std::size_t>(*l.split_at);
            queue_.push_back({file, whole.substr(0, cut), true});
            queue_.push_back({file, whole.substr(cut), false});
        } else {
            queue_.push_back({file, std::move(whole), false});
        }
    }
    // Marks every line seen, even those skipped above, so the next apply queues only lines added
    // after now.
    lines_taken_ = scenario.log.lines.size();
    // A period of zero or less writes at once, at every apply that queued bytes, without waiting
    // for tick.
    if (flush_period_s_ <= 0.0 && !queue_.empty()) {
        auto more = flush(false);
        errors.insert(errors.end(), more.begin(), more.end());
        last_flush_s_ = clock_s;
    }
    return errors;
}

std::vector<std::string> GameFileWriter::tick(double clock_s) {
    // The timer restarts whenever a flush is due, even with nothing queued.
    if (clock_s - last_flush_s_ < flush_period_s_) return {};
    last_flush_s_ = clock_s;
    if (queue_.empty()) return {};
    return flush(false);
}

std::vector<std::string> GameFileWriter::flush_everything() { return flush(true); }

// Collects the queue into one chunk per file, then appends each chunk with a single open. Without
// `everything`, a segment that ends a flush closes its file for this round: later segments for
// that file are held back while other files carry on.
std::vector<std::string> GameFileWriter::flush(bool everything) {
    std::vector<std::string> errors;
    std::set<std::filesystem::path> stopped;
    std::vector<std::pair<std::filesystem::path, std::string>> chunks;  // per file, first-use order
    std::deque<Segment> held;
    for (Segment& s : queue_) {
        // Held segments keep their order, so a line split across two flushes is completed by the
        // next one.
        if (!everything && stopped.count(s.file) != 0) {
            held.push_back(std::move(s));
            continue;
        }
        auto it = std::find_if(chunks.begin(), chunks.end(), [&](const auto& c) { return c.first == s.file; });
        // A linear search keeps chunks in the order files were first met; the list stays as short
        // as the number of distinct files.
        if (it == chunks.end()) it = chunks.insert(chunks.end(), {s.file, {}});
        it->second += s.bytes;
        if (s.ends_flush && !everything) stopped.insert(s.file);
    }
    // The queue now holds only held-back segments; failed chunks are put in front of them below.
    queue_ = std::move(held);
    // Chunks are appended in reverse, so that each failure pushed to the front leaves the failed
    // chunks in their first-use order, ahead of any bytes held for the same file.
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        const auto& [file, bytes] = *it;
        std::string problem = ensure_folder(file.parent_path());
        if (problem.empty()) {
            std::ofstream out(file, std::ios::binary | std::ios::app);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) problem = fmt::format("cannot append to {}", path_to_utf8(file));
        }
        if (!problem.empty()) {
            // Kept for the next flush: a log line is never dropped for a passing fault.
            errors.push_back(std::move(problem));
            // Requeued as one segment that does not end a flush, so at the next flush it joins
            // that file's following bytes.
            queue_.push_front({file, bytes, false});
        }
    }
    return errors;
}

}  // namespace vessik::stand_in
