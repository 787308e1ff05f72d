// Vessik Map as installed, beside the stand-in game client: a sextant reading the client
// writes to its day log puts the marker on the map and greys once older than the limit, the
// pack's `sync_now` is consumed and answered, a `collapsed` written to the settings swaps
// the map window for the puck, a pin named in the dialog survives a restart, a missing map
// picture leaves a message screen under a working header, the log folder window lists what
// was tried, and a second copy leaves at once. Everything is awaited by polling the
// windows, the screen and the files the program keeps. Input goes only to the map, as posted
// mouse and key messages (a right-click and its menu, a header click, typing in a dialog);
// nothing is ever sent to the client.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "imaging/image.hpp"
#include "imaging/png_io.hpp"
#include "stand_in_session.hpp"
#include "screen_pictures.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto START_TIMEOUT = 60s;
// Every change below is answered within a poll or a settings watch (about a second each).
constexpr auto CHANGE_TIMEOUT = 10s;

// The live marker's fill; its tile is drawn large and scaled down, so its inside is near it.
constexpr imaging::Rgb MARKER_LIVE{232, 64, 72};
// The stale marker's grey, a pin's head, the message screen's background and its title.
constexpr imaging::Rgb MARKER_STALE{150, 158, 172};
constexpr imaging::Rgb PIN_FILL{250, 196, 62};
constexpr imaging::Rgb MESSAGE_BACKGROUND{26, 30, 38};
constexpr imaging::Rgb MESSAGE_TITLE{226, 230, 238};
// The header strip above the map area; toasts are drawn at the top of the area.
constexpr int HEADER_H = 26;
constexpr int TOAST_BAND_H = 60;
constexpr int STATUS_H = 22;
// A staleness limit short enough to wait out, long enough to see the live marker first.
constexpr double STALE_AFTER_MINUTES = 0.2;
constexpr auto STALE_TIMEOUT = 30s;

constexpr const wchar_t* MAP_WINDOW_CLASS = L"VessikMapWindow";
constexpr const wchar_t* PUCK_CLASS = L"VessikMapPuck";
constexpr const wchar_t* HEADER_CLASS = L"VessikMapHeaderStrip";
constexpr const wchar_t* TEXT_DIALOG_CLASS = L"VessikMapTextDialog";
constexpr const wchar_t* LOG_DIR_DIALOG_CLASS = L"VessikMapLogDirDialog";
constexpr const wchar_t* POPUP_MENU_CLASS = L"#32768";
constexpr int TEXT_DIALOG_FIELD_ID = 200;
constexpr int LOG_DIR_BROWSE_ID = 301;
constexpr const char* MAP_PICTURE = "map/vessik_world_map_orvane_v1_5.png";

// Right-click menu entries counted upwards from its last line (Up from no selection lands
// there; separators are skipped, greyed lines are not): the version, the flush note, the
// accuracy note and the credit, then "Manually set my location…", "Where are my logs?…",
// "Sync location now", "Fit the whole map", "Centre on me" and, off any pin,
// "Add a pin here…".
constexpr int UPS_TO_WHERE_ARE_MY_LOGS = 6;
constexpr int UPS_TO_ADD_A_PIN = 10;
constexpr const char* SEXTANT_LINE = "64 N by 1296 E";

using test::client_exe;
using test::on_screen;
using test::helper_exe;
fs::path map_exe() { return test::installed_exe(L"Vessik Map.exe"); }

// The client with a day log already holding a line, flushed at once; `reading` adds a
// sextant reading after it.
std::string scenario_text(bool reading) {
    json lines = json::array({json{{"message", "Critical Hit!"}}});
    if (reading) lines.push_back(json{{"message", SEXTANT_LINE}});
    const json scenario = {
        {"ui_scale", 1.4},
        {"client", {{"width", 640}, {"height", 480}, {"screen_x", 0}, {"screen_y", 0}}},
        {"log", {{"flush_period_s", 0}, {"lines", lines}}},
    };
    return scenario.dump(2);
}

bool looks_like(imaging::Rgb p, imaging::Rgb colour) {
    const auto close_to = [](int a, int b) { return a - b <= 6 && b - a <= 6; };
    return close_to(p.r, colour.r) && close_to(p.g, colour.g) && close_to(p.b, colour.b);
}

int count_near(const imaging::RgbImage& picture, imaging::Rgb colour) {
    return static_cast<int>(std::count_if(picture.pixels().begin(), picture.pixels().end(),
                                          [&](imaging::Rgb p) { return looks_like(p, colour); }));
}

// The same inside the drawing area only: the header and the status bar have greys of their own.
int count_in_area(const imaging::RgbImage& picture, imaging::Rgb colour) {
    int found = 0;
    for (int y = HEADER_H; y < picture.height() - STATUS_H; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (looks_like(picture.at(x, y), colour)) ++found;
    return found;
}
int area_pixels(const imaging::RgbImage& picture) {
    return std::max(0, picture.height() - HEADER_H - STATUS_H) * picture.width();
}

// How many pixels of rows [top, bottom) differ between two looks at the same window.
int changed_in_rows(const imaging::RgbImage& before, const imaging::RgbImage& after, int top, int bottom) {
    if (before.width() != after.width() || before.height() != after.height()) return before.width() * (bottom - top);
    int changed = 0;
    for (int y = std::max(0, top); y < std::min(bottom, after.height()); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.at(x, y) != after.at(x, y)) ++changed;
    return changed;
}

HWND window_of_class(DWORD pid, const wchar_t* class_name) {
    return test::find_top_level(pid, [&](HWND, const std::wstring&, const std::wstring& name) { return name == class_name; });
}
HWND shown_window_of_class(DWORD pid, const wchar_t* class_name) {
    return test::find_top_level(pid, [&](HWND window, const std::wstring&, const std::wstring& name) {
        return name == class_name && IsWindowVisible(window);
    });
}

void post_key(HWND window, WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

// What another process's window says, through the marshalled WM_GETTEXT.
std::string text_of(HWND window) {
    wchar_t text[2048]{};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &ignored);
    return win32::to_utf8(text);
}

// The texts of a window's static children, in the order they were made.
std::vector<std::string> static_texts(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM out) -> BOOL {
            wchar_t name[32]{};
            GetClassNameW(child, name, 32);
            if (lstrcmpiW(name, L"Static") == 0) reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    std::vector<std::string> texts;
    for (HWND child : children) texts.push_back(text_of(child));
    return texts;
}

bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

class MapOverlayScenario : public test::ScenarioTest {
protected:
    void SetUp() override {
        make_folders("map_overlay", {map_exe(), client_exe(), helper_exe()});
        // The shortest poll the program allows keeps the waits short.
        ASSERT_TRUE(write_whole_file(state_ / "settings.json", json{{"poll_interval_s", 1.0}}.dump(2)).ok());
    }
    void TearDown() override { end_test({&map_, &second_}); }

    void start_client() {
        write_scenario(scenario_text(false));
        start_client_on_scenario();
    }

    test::ChildOptions map_options(const std::string& log_name) const {
        test::ChildOptions options;
        options.environment = {{L"APPDATA", appdata_.native()}, {L"LOCALAPPDATA", local_.native()}};
        options.stderr_file = dir_ / log_name;
        options.working_dir = dir_;
        return options;
    }

    // Starts the map and waits for its window, shown over the client in front.
    void start_map() { start_map_from(map_exe(), map_options("map.log")); }
    void start_map_from(const fs::path& program, const test::ChildOptions& options) {
        map_ = test::ChildProcess::start(program, options);
        ASSERT_TRUE(map_.started()) << map_.failure();
        ASSERT_TRUE(test::wait_until(
            [&] { return (window_ = window_of_class(map_.pid(), MAP_WINDOW_CLASS)) != nullptr || !map_.running(); },
            START_TIMEOUT));
        ASSERT_NE(window_, nullptr) << "the program ended early:\n" << log();
        ASSERT_NO_FATAL_FAILURE(bring_client_to_front());
        ASSERT_TRUE(test::wait_until([&] { return IsWindowVisible(window_) != FALSE; }, START_TIMEOUT))
            << "the map window never showed over the client: " << test::front_window() << "\n" << log();
    }

    std::string log() const { return test::read_text_file(dir_ / "map.log"); }

    json settings() const {
        try {
            return json::parse(test::read_text_file(state_ / "settings.json"));
        } catch (const std::exception&) {
            return json::object();
        }
    }

    // The settings as the program keeps them, with one key changed, written whole as the
    // pack writes them.
    void set_setting(const std::string& key, const json& value) {
        json values = settings();
        ASSERT_TRUE(values.is_object());
        values[key] = value;
        ASSERT_TRUE(write_whole_file(state_ / "settings.json", values.dump(2)).ok());
    }

    // Waits until the map window is shown and what the screen shows of it satisfies `ok`.
    ::testing::AssertionResult map_shows(const std::function<bool(const imaging::RgbImage&)>& ok,
                                         const std::string& what) {
        imaging::RgbImage last;
        if (test::wait_until(
                [&] {
                    if (!IsWindowVisible(window_)) return false;
                    last = on_screen(window_);
                    return ok(last);
                },
                CHANGE_TIMEOUT))
            return ::testing::AssertionSuccess();
        const fs::path shot = dir_ / "map.png";
        if (!last.empty()) (void)imaging::write_png(shot, last);
        return ::testing::AssertionFailure() << "the map never showed " << what << " (last look: " << path_to_utf8(shot)
                                             << ")\nlog:\n" << log();
    }

    // The map's drawing area centre, in the map window's client coordinates.
    POINT area_centre() const {
        RECT client{};
        GetClientRect(window_, &client);
        return POINT{client.right / 2, HEADER_H + (client.bottom - HEADER_H - STATUS_H) / 2};
    }

    // A right-click at a point of the map window, then the menu entry `ups` lines up from
    // the bottom chosen with the keyboard, as a player without a steady hand would.
    ::testing::AssertionResult choose_from_menu(POINT at, int ups) {
        PostMessageW(window_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
        PostMessageW(window_, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        if (!test::wait_until([&] { return shown_window_of_class(map_.pid(), POPUP_MENU_CLASS) != nullptr; },
                              CHANGE_TIMEOUT))
            return ::testing::AssertionFailure() << "the right-click menu never opened\n" << log();
        // The menu's loop reads every key of the program's thread.
        for (int i = 0; i < ups; ++i) post_key(window_, VK_UP);
        post_key(window_, VK_RETURN);
        return ::testing::AssertionSuccess();
    }

    // Waits for the program's dialog of that class, shown.
    HWND wait_dialog(const wchar_t* class_name) {
        HWND dialog = nullptr;
        (void)test::wait_until([&] { return (dialog = shown_window_of_class(map_.pid(), class_name)) != nullptr; },
                               CHANGE_TIMEOUT);
        return dialog;
    }

    // The pins as the settings file holds them.
    std::vector<std::string> pin_names() const {
        std::vector<std::string> names;
        const json values = settings();
        if (values.contains("pins") && values["pins"].is_array())
            for (const json& pin : values["pins"])
                if (pin.is_object() && pin.contains("name") && pin["name"].is_string()) names.push_back(pin["name"]);
        return names;
    }

    // Closes the map as its window's close box does and waits for it to end.
    ::testing::AssertionResult close_map() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        const std::optional<DWORD> code = map_.wait(START_TIMEOUT);
        if (code == std::optional<DWORD>(0)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the map did not end with 0 after a close\n" << log();
    }

    test::ChildProcess map_, second_;
    HWND window_ = nullptr;
};

TEST_F(MapOverlayScenario, ASextantReadingInTheDayLogPutsTheMarkerOnTheMap) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_map());
    const int before = count_near(on_screen(window_), MARKER_LIVE);

    ASSERT_NO_FATAL_FAILURE(write_scenario(scenario_text(true)));
    EXPECT_TRUE(map_shows([&](const imaging::RgbImage& p) { return count_near(p, MARKER_LIVE) > before + 20; },
                          "the live marker for \"64 N by 1296 E\""));
}

TEST_F(MapOverlayScenario, TheMarkerGreysOnceTheReadingIsOlderThanTheLimit) {
    ASSERT_NO_FATAL_FAILURE(set_setting("stale_after_minutes", STALE_AFTER_MINUTES));
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_map());
    const imaging::RgbImage before = on_screen(window_);
    const int red_before = count_in_area(before, MARKER_LIVE);
    const int grey_before = count_in_area(before, MARKER_STALE);

    // Stamped now: live at first, stale once the limit has passed with no newer reading.
    ASSERT_NO_FATAL_FAILURE(write_scenario(scenario_text(true)));
    ASSERT_TRUE(map_shows([&](const imaging::RgbImage& p) { return count_in_area(p, MARKER_LIVE) > red_before + 20; },
                          "the live marker"));
    imaging::RgbImage last;
    const bool greyed = test::wait_until(
        [&] {
            last = on_screen(window_);
            return count_in_area(last, MARKER_STALE) > grey_before + 20 &&
                   count_in_area(last, MARKER_LIVE) <= red_before + 5;
        },
        STALE_TIMEOUT);
    if (!greyed && !last.empty()) (void)imaging::write_png(dir_ / "map.png", last);
    EXPECT_TRUE(greyed) << "the marker never turned grey (last look: " << path_to_utf8(dir_ / "map.png") << ")\n"
                        << log();
}

TEST_F(MapOverlayScenario, APinNamedInTheDialogSurvivesARestart) {
    constexpr const char* PIN_NAME = "Camp by the ford";
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_map());
    const int pins_before = count_in_area(on_screen(window_), PIN_FILL);

    ASSERT_TRUE(choose_from_menu(area_centre(), UPS_TO_ADD_A_PIN));
    const HWND dialog = wait_dialog(TEXT_DIALOG_CLASS);
    ASSERT_NE(dialog, nullptr) << "\"Add a pin here…\" opened no dialog\n" << log();
    EXPECT_EQ(text_of(dialog), "Name this pin");
    const HWND field = GetDlgItem(dialog, TEXT_DIALOG_FIELD_ID);
    ASSERT_NE(field, nullptr);
    // Typed with blanks around it: the dialog keeps the name trimmed.
    for (const char c : std::string("  ") + PIN_NAME + " ") PostMessageW(field, WM_CHAR, static_cast<WPARAM>(c), 1);
    post_key(field, VK_RETURN);
    ASSERT_TRUE(test::wait_until([&] { return !IsWindow(dialog); }, CHANGE_TIMEOUT)) << log();
    EXPECT_TRUE(test::wait_until([&] { return pin_names() == std::vector<std::string>{PIN_NAME}; }, CHANGE_TIMEOUT))
        << test::read_text_file(state_ / "settings.json");

    ASSERT_TRUE(close_map());
    ASSERT_NO_FATAL_FAILURE(start_map());
    EXPECT_TRUE(map_shows([&](const imaging::RgbImage& p) { return count_in_area(p, PIN_FILL) > pins_before + 40; },
                          "the saved pin after the restart"));
    // The restarted program writes its own pins back on a sync: the pin is still there only
    // when it was read at start.
    ASSERT_NO_FATAL_FAILURE(set_setting("sync_now", true));
    ASSERT_TRUE(test::wait_until([&] { return settings().value("sync_now", true) == false; }, CHANGE_TIMEOUT)) << log();
    EXPECT_EQ(pin_names(), std::vector<std::string>{PIN_NAME}) << test::read_text_file(state_ / "settings.json");
}

TEST_F(MapOverlayScenario, AMissingMapPictureShowsTheMessageWhileTheHeaderStillWorks) {
    // The installed layout again, in the test's folder, without the map picture.
    const fs::path install = dir_ / "install";
    const fs::path data = install / "_internal" / "map_overlay";
    fs::create_directories(data.parent_path());
    fs::copy(test::build_dir() / "pack" / "_internal" / "map_overlay", data, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(data / path_from_utf8(MAP_PICTURE)));
    fs::copy_file(map_exe(), install / "Vessik Map.exe");

    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_map_from(install / "Vessik Map.exe", map_options("map.log")));
    EXPECT_TRUE(map_shows(
        [&](const imaging::RgbImage& p) {
            return count_in_area(p, MESSAGE_BACKGROUND) > area_pixels(p) * 9 / 10 &&
                   count_in_area(p, MESSAGE_TITLE) > 30;
        },
        "the message screen"));
    EXPECT_NE(log().find("map not loaded"), std::string::npos) << log();

    // The collapse control sits second from the right, after the quit control and its gap.
    const HWND header = FindWindowExW(window_, nullptr, HEADER_CLASS, nullptr);
    ASSERT_NE(header, nullptr);
    RECT strip{};
    GetClientRect(header, &strip);
    const LPARAM at = MAKELPARAM(strip.right - 60, HEADER_H / 2);
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(header, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(test::wait_until(
        [&] {
            const HWND puck = window_of_class(map_.pid(), PUCK_CLASS);
            return puck != nullptr && IsWindowVisible(puck) && !IsWindowVisible(window_);
        },
        CHANGE_TIMEOUT))
        << log();
    EXPECT_TRUE(test::wait_until([&] { return settings().value("collapsed", false); }, CHANGE_TIMEOUT))
        << test::read_text_file(state_ / "settings.json");
}

TEST_F(MapOverlayScenario, NoLogFolderFoundOpensTheLogFolderWindowWithWhatWasTried) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    // The map looks in a profile where the game never ran.
    const fs::path empty_local = dir_ / "no_game";
    fs::create_directories(empty_local);
    test::ChildOptions options = map_options("map.log");
    options.environment = {{L"APPDATA", appdata_.native()}, {L"LOCALAPPDATA", empty_local.native()}};
    ASSERT_NO_FATAL_FAILURE(start_map_from(map_exe(), options));

    ASSERT_TRUE(choose_from_menu(area_centre(), UPS_TO_WHERE_ARE_MY_LOGS));
    const HWND dialog = wait_dialog(LOG_DIR_DIALOG_CLASS);
    ASSERT_NE(dialog, nullptr) << "\"Where are my logs?…\" opened no window\n" << log();
    EXPECT_EQ(text_of(dialog), "Where are my logs?");

    const std::vector<std::string> lines = static_texts(dialog);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "The overlay looked in these places:");
    int refused = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_FALSE(starts_with(lines[i], "   ✓  ")) << "a place was accepted: " << lines[i];
        if (!starts_with(lines[i], "   ✗  ")) continue;
        ++refused;
        // Under every refused place, why, indented by eight blanks.
        ASSERT_LT(i + 1, lines.size());
        EXPECT_TRUE(starts_with(lines[i + 1], std::string(8, ' ')) && lines[i + 1].size() > 8) << lines[i + 1];
    }
    EXPECT_GE(refused, 1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "Your logs are the files named 'Log <date> - <name>.txt'. Searching this PC for  Log 2  usually finds "
              "them.");
    EXPECT_EQ(lines.back(), "Found them? Pick the folder below and the overlay will remember it — no restart needed.");

    // Escape closes it and nothing is chosen: the map carries on, the folder still unset.
    // Escape reaches the dialog through its focused control, the Browse… button.
    post_key(GetDlgItem(dialog, LOG_DIR_BROWSE_ID), VK_ESCAPE);
    EXPECT_TRUE(test::wait_until([&] { return !IsWindow(dialog); }, CHANGE_TIMEOUT)) << log();
    EXPECT_TRUE(map_.running()) << log();
    EXPECT_EQ(settings().value("log_dir", std::string()), "");
}

TEST_F(MapOverlayScenario, SyncNowFromThePackIsAnsweredAndClearedInTheFile) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_map());
    const imaging::RgbImage before = on_screen(window_);

    ASSERT_NO_FATAL_FAILURE(set_setting("sync_now", true));
    EXPECT_TRUE(test::wait_until([&] { return settings().value("sync_now", true) == false; }, CHANGE_TIMEOUT))
        << test::read_text_file(state_ / "settings.json") << "\n" << log();
    EXPECT_TRUE(map_shows(
        [&](const imaging::RgbImage& p) { return changed_in_rows(before, p, HEADER_H, HEADER_H + TOAST_BAND_H) > 200; },
        "the sync's toast"));
    EXPECT_TRUE(map_.running()) << log();
}

TEST_F(MapOverlayScenario, CollapsedFromThePackSwapsTheMapForThePuckAndBack) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_map());

    ASSERT_NO_FATAL_FAILURE(set_setting("collapsed", true));
    HWND puck = nullptr;
    EXPECT_TRUE(test::wait_until(
        [&] {
            puck = window_of_class(map_.pid(), PUCK_CLASS);
            return puck != nullptr && IsWindowVisible(puck) && !IsWindowVisible(window_);
        },
        CHANGE_TIMEOUT))
        << log();

    ASSERT_NO_FATAL_FAILURE(set_setting("collapsed", false));
    EXPECT_TRUE(test::wait_until([&] { return IsWindowVisible(window_) && (puck == nullptr || !IsWindowVisible(puck)); },
                                 CHANGE_TIMEOUT))
        << log();
}

TEST_F(MapOverlayScenario, ASecondCopyLeavesTheFirstRunningAndExitsWithZero) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_map());

    second_ = test::ChildProcess::start(map_exe(), map_options("second.log"));
    ASSERT_TRUE(second_.started()) << second_.failure();
    EXPECT_EQ(second_.wait(START_TIMEOUT), std::optional<DWORD>(0));
    EXPECT_NE(test::read_text_file(dir_ / "second.log")
                  .find("another Map overlay instance is already running — exiting"),
              std::string::npos)
        << test::read_text_file(dir_ / "second.log");
    EXPECT_TRUE(map_.running());
    EXPECT_TRUE(IsWindowVisible(window_));
}

}  // namespace
}  // namespace vessik
