/*
 * Writes the report zip in a fixed entry order: logs, settings, status files, learned pictures,
 * pack settings, frame.png, info.json, crash dumps and finally crashes.txt. ReportBuilder wraps
 * the ZipWriter and collects a `missing` line for each absent or unreadable source. Only zip
 * errors leave early, through VESSIK_REPORT_TRY. Each system-dependent piece comes from an
 * optional callable in ReportInput, with a local fallback when it is unset. The missing list goes
 * into info.json and is returned with the path.
 */
#include "overlay_pack/pack_report.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "imaging/zip_writer.hpp"
#include "overlay_common/crash_files.hpp"
#include "overlay_common/logging.hpp"
#include "overlay_pack/app_table.hpp"

namespace vessik::pack {

namespace {

const Logger& log() {
    static const Logger logger("overlay_pack.report");
    return logger;
}

// Files of `folder` whose extension is `ext` (lower case, with the dot), in name order.
std::vector<std::filesystem::path> files_with_extension(const std::filesystem::path& folder, std::string_view ext) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // An error opening or advancing ends the loop quietly, so a folder that does not exist gives
    // an empty list.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // Folders, and entries whose type cannot be read, are skipped.
        if (!it->is_regular_file(type_ec)) continue;
        std::string e = path_to_utf8(it->path().extension());
        // Lowercases ASCII only, so ".LOG" matches ".log"; `ext` must be given in lower case.
        std::transform(e.begin(), e.end(), e.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        if (e == ext) out.push_back(it->path());
    }
    // Sorted by the file names' UTF-8 bytes, so the archive order does not follow the directory
    // listing order.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return path_to_utf8(a.filename()) < path_to_utf8(b.filename()); });
    return out;
}

Json rect_json(const Rect& r) { return Json::array({r[0], r[1], r[2], r[3]}); }

std::string runtime_description() {
#if defined(__GNUC__)
    return std::string("C++ runtime of GCC ") + __VERSION__;
#else
    return "C++ runtime";
#endif
}

// Collects the pieces into the archive; only the archive itself failing stops it.
class ReportBuilder {
public:
    explicit ReportBuilder(imaging::ZipWriter zip) : zip_(std::move(zip)) {}

    std::vector<std::string> missing;

    // Fails outward only for the archive; a source that cannot be read is a missing line.
    Status copy_file(const std::string& entry, const std::filesystem::path& source, bool listed_when_absent = true) {
        std::error_code ec;
        if (!std::filesystem::exists(source, ec)) {
            if (listed_when_absent) missing.push_back(entry + ": not found");
            return {};
        }
        // A read error becomes "<entry>: <reason>" in missing instead of a failure.
        Result<std::string> bytes = read_whole_file(source);
        if (!bytes) {
            missing.push_back(entry + ": " + bytes.error());
            return {};
        }
        // The zip's own status is returned so the caller's VESSIK_REPORT_TRY can stop the report.
        return zip_.add(entry, *bytes);
    }

    Status add(const std::string& entry, std::string_view bytes) { return zip_.add(entry, bytes); }
    Status finish() { return zip_.finish(); }

private:
    imaging::ZipWriter zip_;
};

// One program whose crashes the report looks for.
struct CrashSource {
    std::string name;     // as the player knows it
    std::string program;  // the name its dumps carry: its folder id
    std::filesystem::path state_dir;
};

// The four overlays, in table order, then the pack. An overlay's state folder holds its
// settings file, and the pack's its own.
std::vector<CrashSource> crash_sources(const ReportInput& input) {
    std::vector<CrashSource> out;
    for (const AppInput& app : input.apps) {
        const App* row = find_app(app.app_id);
        // Dumps are looked up by the table row's folder_id; an id missing from the table falls
        // back to the app id.
        out.push_back({app.name, row != nullptr ? row->folder_id : app.app_id, app.settings_file.parent_path()});
    }
    // The pack comes last, named by OVERLAY_PACK_ID, its state folder taken from the pack settings
    // file.
    out.push_back({"Vessik Vazurodo", std::string(OVERLAY_PACK_ID), input.pack_settings_file.parent_path()});
    return out;
}

std::string mib_text(std::uintmax_t bytes) {
    char text[32];
    // 9,437,184 bytes gives "9.0 MiB".
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// Stops write_report at the first failure of the archive itself.
#define VESSIK_REPORT_TRY(expr)                                                   \
    do {                                                                          \
        if (Status status_ = (expr); !status_)                                    \
            return Result<ReportWritten>::failure(status_.error());              \
    } while (false)

}  // namespace

std::string default_name(LocalTime now) {
    const std::string t = format_date_time(now);  // "YYYY-MM-DD HH:MM:SS"
    // Picks year, month, day, hour and minute by fixed offsets in "YYYY-MM-DD HH:MM:SS", dropping
    // the seconds.
    return "VessikVazurodo-report-" + t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "-" + t.substr(11, 2) +
           t.substr(14, 2) + ".zip";
}

// Adding 48, half of 96, rounds to nearest: 144 dpi gives 14448 / 96 = 150, and 120 dpi gives
// 12048 / 96 = 125.
int scale_pct(int dpi) { return (dpi * 100 + 48) / 96; }

Result<ReportWritten> write_report(const ReportInput& input, const std::filesystem::path& out_path) {
    std::error_code ec;
    // A folder-creation error is not checked here; ZipWriter::create then fails with its own
    // reason.
    if (out_path.has_parent_path()) std::filesystem::create_directories(out_path.parent_path(), ec);
    Result<imaging::ZipWriter> zip = imaging::ZipWriter::create(out_path);
    if (!zip) return Result<ReportWritten>::failure(zip.error());
    ReportBuilder report(std::move(*zip));

    // Logs: every *.log of the launcher's folder. An overlay that never ran has none, and
    // that is not worth a line; only a missing folder is.
    if (std::filesystem::is_directory(input.log_dir, ec)) {
        for (const auto& file : files_with_extension(input.log_dir, ".log"))
            VESSIK_REPORT_TRY(report.copy_file("logs/" + path_to_utf8(file.filename()), file));
    } else {
        report.missing.push_back("logs/: folder not found (" + path_to_utf8(input.log_dir) + ")");
    }

    for (const AppInput& app : input.apps)
        VESSIK_REPORT_TRY(report.copy_file("settings/" + app.app_id + ".json", app.settings_file));
    for (const AppInput& app : input.apps)
        if (app.status_file) VESSIK_REPORT_TRY(report.copy_file("status/" + app.app_id + ".txt", *app.status_file));
    for (const AppInput& app : input.apps) {
        const std::filesystem::path beside = app.settings_file.parent_path();
        for (std::string_view dir : LEARNED_DIRS) {
            const std::string prefix = "learned/" + app.app_id + "/" + std::string(dir) + "/";
            for (const auto& file : files_with_extension(beside / path_from_utf8(dir), ".png"))
                VESSIK_REPORT_TRY(report.copy_file(prefix + path_to_utf8(file.filename()), file));
        }
    }
    VESSIK_REPORT_TRY(report.copy_file("settings/overlay_pack.json", input.pack_settings_file));

    // The game window as the overlays see it.
    Result<std::optional<std::string>> frame =
        input.grab_frame ? input.grab_frame() : Result<std::optional<std::string>>(std::nullopt);
    if (!frame) {
        report.missing.push_back("frame.png: " + frame.error());
    } else if (!*frame || (*frame)->empty()) {
        report.missing.push_back("frame.png: no game window, or the grab failed");
    } else {
        VESSIK_REPORT_TRY(report.add("frame.png", **frame));
    }

    const ReportGameConfig config = input.read_client_config ? input.read_client_config() : read_report_game_config();
    Json config_json = Json::object();
    // Only REPORT_CONFIG_KEYS are copied; any other key in the config never enters the report.
    for (std::string_view key : REPORT_CONFIG_KEYS)
        if (const auto it = config.values.find(std::string(key)); it != config.values.end())
            config_json[std::string(key)] = it->second;
    // One line covers both a missing config and one holding none of the keys.
    if (config_json.empty())
        report.missing.push_back("client_config: the game's config.cfg was not found or held none of the keys");

    // With no describe_machine the defaults apply: empty strings, no monitors and a null
    // client_rect.
    const MachineInfo machine = input.describe_machine ? input.describe_machine() : MachineInfo{};
    const LocalTime now = input.now ? input.now() : local_now();

    Json info = Json::object();
    info["when"] = format_date_time(now);
    info["pack_version"] = input.pack_version;
    Json apps = Json::array();
    for (const AppInput& app : input.apps) {
        Json row = Json::object();
        row["id"] = app.app_id;
        row["name"] = app.name;
        row["version"] = app.version;
        row["running"] = app.running;
        row["reason"] = app.reason;
        apps.push_back(std::move(row));
    }
    info["vazurodo"] = std::move(apps);
    info["windows"] = machine.windows;
    // An empty runtime falls back to the compiler's own description.
    info["runtime"] = machine.runtime.empty() ? runtime_description() : machine.runtime;
    Json monitors = Json::array();
    for (const MonitorInfo& m : machine.monitors) {
        Json one = Json::object();
        one["rect"] = rect_json(m.rect);
        one["dpi"] = m.dpi;
        one["scale_pct"] = scale_pct(m.dpi);
        monitors.push_back(std::move(one));
    }
    info["monitors"] = std::move(monitors);
    info["client_rect"] = machine.client_rect ? rect_json(*machine.client_rect) : Json(nullptr);
    info["client_config"] = std::move(config_json);
    info["client_config_path"] = config.path ? Json(path_to_utf8(*config.path)) : Json(nullptr);
    // Crash problems found later go into crashes.txt, not into this list, so the list written here
    // equals the one returned.
    info["could_not_collect"] = report.missing;
    // Keys from extra_info overwrite same-named keys set above; an extra_info that is not an
    // object is ignored.
    if (input.extra_info.is_object())
        for (const auto& [key, value] : input.extra_info.items()) info[key] = value;

    VESSIK_REPORT_TRY(report.add("info.json", info.dump(2)));

    // Crash dumps come after everything else, so the entries above keep their order.
    const auto utc_now = input.utc_now ? input.utc_now() : std::chrono::system_clock::now();
    std::string crash_lines;
    for (const CrashSource& source : crash_sources(input)) {
        const std::filesystem::path folder = source.state_dir / path_from_utf8(CRASH_FOLDER);
        // Counted over REPORT_CRASH_SPAN ending at utc_now, which the seven-day wording of the
        // line below assumes.
        const std::size_t count = crashes_within(folder, source.program, utc_now, REPORT_CRASH_SPAN);
        crash_lines += source.name + ": crashes: " + std::to_string(count) + " in the last 7 days\n";
        const std::vector<std::filesystem::path> dumps = crash_dumps(folder, source.program);
        // The first path from crash_dumps is the one reported as the newest dump.
        if (dumps.empty()) continue;
        const std::string file = path_to_utf8(dumps.front().filename());
        std::error_code size_ec;
        const std::uintmax_t size = std::filesystem::file_size(dumps.front(), size_ec);
        // If the size cannot be read the dump is not left out; the read below decides.
        if (!size_ec && size > REPORT_DUMP_MAX_BYTES) {
            crash_lines += source.name + ": newest dump " + file + " left out: " + mib_text(size) +
                           ", over the 8 MiB a report takes\n";
            continue;
        }
        Result<std::string> bytes = read_whole_file(dumps.front());
        if (!bytes) {
            crash_lines += source.name + ": newest dump " + file + " unreadable (" + bytes.error() + ")\n";
            continue;
        }
        // Every program's dump goes under the same "crashes/" prefix, named only by its file name.
        VESSIK_REPORT_TRY(report.add("crashes/" + file, *bytes));
        crash_lines += source.name + ": newest dump crashes/" + file + "\n";
    }
    // crashes.txt is always written, with one count line per program even when no dump was found.
    VESSIK_REPORT_TRY(report.add(std::string(REPORT_CRASHES_ENTRY), crash_lines));
    // A failing finish fails the whole report even though every entry was added.
    VESSIK_REPORT_TRY(report.finish());
    log().info("report saved to " + path_to_utf8(out_path) +
               (report.missing.empty() ? std::string() : " (" + std::to_string(report.missing.size()) + " missing)"));
    return ReportWritten{out_path, std::move(report.missing)};
}

}  // namespace vessik::pack
