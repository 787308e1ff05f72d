/*
 * Scripted implementations of the desktop, UI and log-reading ports that MapApp is built from.
 * Every field is public, so a test sets what the next call returns and reads back what the app
 * asked for. FakeDesktop keeps two clocks that advance moves together. FakeUi answers dialogs from
 * a queue and records every call. FakeLogFolder holds day-log files in maps and builds a LogAccess
 * whose hooks read those maps. identity_registration, small_map and no_map build the map assets
 * the app is started with.
 */
#pragma once
// Stand-ins for the world map app's ports: a scripted desktop and clock, scripted dialogs
// and clipboard, and a log folder held in memory. Shared by the app's tests and its
// benchmark.
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "map_overlay/app.hpp"
#include "map_overlay/frame_render.hpp"
#include "fake_monitors.hpp"
#include "overlay_app/desktop_port.hpp"

namespace vessik::map::test {

// The one day that both the desktop's local clock and the log folder's today hook use, so day-log
// file names and the desk's clock agree.
inline const LocalDate TODAY{std::chrono::year{2026} / 12 / 14};

class FakeDesktop : public DesktopPort {
public:
    // now feeds now_s and local feeds local_now. Tests that compare a log's age against a file
    // stamp set local directly.
    double now = 1000.0;
    LocalTime local = make_local_time(TODAY, 9, 30, 0);
    // Set false to make overlay_may_show refuse, which hides both the map window and the puck.
    bool may_show = true;
    // One 1920 x 1080 monitor unless a test lays out more (FakeMonitors::three()).
    std::optional<GameWindow> game;  // none: no game window
    vessik::testing::FakeMonitors monitors = vessik::testing::FakeMonitors::one({0, 0, 1920, 1040});

    double now_s() override { return now; }
    LocalTime local_now() override { return local; }
    bool overlay_may_show() override { return may_show; }
    std::optional<GameWindow> game_window() override { return game; }
    WorkArea primary_work_area() override { return monitors.primary_work_area(); }
    WorkArea work_area_near(int x, int y, int w, int h) override { return monitors.work_area_near(x, y, w, h); }
    double display_scale_near(int x, int y, int w, int h) override { return monitors.scale_near(x, y, w, h); }
    // Always 1.0, unlike display_scale_near, which asks the monitor layout.
    std::optional<double> windows_display_scale() override { return 1.0; }
    void open_folder(const std::filesystem::path&) override {}

    // Both clocks move on together.
    void advance(double seconds) {
        // local moves by whole seconds only, because the cast truncates: advance(0.25) moves now
        // by a quarter second and local not at all.
        now += seconds;
        local += std::chrono::seconds(static_cast<long long>(seconds));
    }
};

struct AskedText {
    std::string title;
    std::string start;
    std::string hint;
    std::string button;
};

class FakeUi : public MapUiPort {
public:
    // Each ask_text consumes the front answer. An empty queue answers nullopt, the same as a
    // cancelled dialog.
    std::deque<std::optional<std::string>> answers;  // one per ask_text, in order
    std::vector<AskedText> asked;
    std::optional<std::filesystem::path> chosen_log_dir;
    int log_dir_asks = 0;
    std::optional<std::string> clipboard_error;
    std::string clipboard;

    std::optional<std::string> ask_text(std::string_view title, std::string_view start, std::string_view hint,
                                        std::string_view button) override {
        // Every call is recorded, whether or not an answer is left.
        asked.push_back({std::string(title), std::string(start), std::string(hint), std::string(button)});
        if (answers.empty()) return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Returns chosen_log_dir unchanged on every call and ignores the search and messages passed
    // in; log_dir_asks counts the dialogs opened.
    std::optional<std::filesystem::path> ask_log_dir(const LogDirSearch&, const std::string&,
                                                     const std::optional<std::string>&) override {
        ++log_dir_asks;
        return chosen_log_dir;
    }
    std::optional<std::string> copy_text(const std::string& text) override {
        // When clipboard_error is set, the clipboard is left untouched and the error is returned;
        // otherwise nullopt means the copy succeeded.
        if (clipboard_error) return clipboard_error;
        clipboard = text;
        return std::nullopt;
    }
    // Six pixels per character as counted by count_characters.
    double status_text_width(std::string_view text) override { return 6.0 * count_characters(text); }
    // A 12 px grip, which grip_allowance_px turns into 20.
    int grip_width_px() override { return 12; }
};

// A log folder in memory: "Log <date> - <name>.txt" files whose lines the test appends.
class FakeLogFolder {
public:
    std::filesystem::path folder = "/logs";
    // Maps each file name to its whole text; mtimes is keyed by the same names.
    std::map<std::string, std::string> files;
    std::map<std::string, std::int64_t> mtimes;  // seconds since the epoch
    // Counts calls of the search hook, so a test can tell that the log folder was searched again.
    int searches = 0;

    void append(const std::string& character, LocalTime stamp, const std::string& reading) {
        // The file is named after the stamp's date, so lines stamped on another day go to another
        // file. Each line is the formatted stamp in brackets, a colon and two spaces, then the
        // reading.
        const std::string name = "Log " + format_date(date_of(stamp)) + " - " + character + ".txt";
        files[name] += "[" + format_date_time(stamp) + "]:  " + reading + "\n";
        // Each append moves the file's stamp on by one second as well as growing its size, so stat
        // reports a change. Tests that need a real time overwrite mtimes after appending.
        mtimes[name] += 1;
    }

    // The hooks capture this, so the FakeLogFolder must outlive the LogAccess and the app holding
    // it.
    LogAccess access() {
        LogAccess logs;
        // Ignores the folder it is given and always returns folder as the only candidate, with an
        // empty verdict, meaning accepted.
        logs.search = [this](const std::filesystem::path&) {
            ++searches;
            LogDirSearch search;
            search.candidates.push_back({"the folder you chose", folder, ""});
            return search;
        };
        // Ignores the path, always reports success and lists every file held.
        logs.hooks.list_folder = [this](const std::filesystem::path&) {
            FolderListing listing;
            listing.ok = true;
            for (const auto& [name, text] : files) listing.names.push_back(name);
            return listing;
        };
        logs.hooks.read_text = [this](const std::filesystem::path& file) -> Result<std::string> {
            // Looked up by file name only, so any directory holding that name finds the file; an
            // unknown name fails with "missing".
            const auto it = files.find(file.filename().string());
            if (it == files.end()) return Result<std::string>::failure("missing");
            return it->second;
        };
        logs.hooks.stat = [this](const std::filesystem::path& file) -> std::optional<FileStamp> {
            const auto it = files.find(file.filename().string());
            if (it == files.end()) return std::nullopt;
            return FileStamp{it->second.size(), mtimes[it->first]};
        };
        logs.hooks.today = [] { return TODAY; };
        return logs;
    }
};

// Map pixel = array cell (sextant plus 13), on a 600 × 600 picture.
inline MapRegistration identity_registration() {
    // The JSON gives both directions as the identity transform and the picture's size as 600 ×
    // 600, matching small_map's picture.
    return MapRegistration::from_text(R"({
        "affine_array_colrow_to_new_map_px": [[1, 0, 0], [0, 1, 0]],
        "affine_new_map_px_to_array_colrow": [[1, 0, 0], [0, 1, 0]],
        "provenance": {"new_map": {"size_px": [600, 600]}}})",
                                      "world_map_registration.json");
}

inline MapAssets small_map() {
    MapAssets assets;
    imaging::RgbImage picture(600, 600, imaging::Rgb{60, 90, 120});
    // A uniform picture with a lighter line across every 50th row (0, 50, …, 550), so different
    // parts of the map look different.
    for (int y = 0; y < 600; y += 50)
        for (int x = 0; x < 600; ++x) picture.at(x, y) = imaging::Rgb{200, 200, 180};
    assets.source = MapSource::from_image(std::move(picture));
    assets.registration = identity_registration();
    return assets;
}

inline MapAssets no_map() {
    // No source is set, only the load error, while the registration is still present, so the app
    // starts without a map picture but with working coordinates.
    MapAssets assets;
    assets.load_error = "the map picture is missing — reinstall the overlay";
    assets.registration = identity_registration();
    return assets;
}

}  // namespace vessik::map::test
