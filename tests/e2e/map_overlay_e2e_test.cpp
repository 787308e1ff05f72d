// Vessik Map as installed, beside the stand-in game client: a sextant reading the client
// writes to its day log puts the marker on the map, the pack's `sync_now` is consumed and
// answered, a `collapsed` written to the settings swaps the map window for the puck, and a
// second copy leaves at once. Everything is awaited by polling the windows, the screen and
// the files the program keeps; nothing sends input to the client or the map.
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

#include "base/whole_file.hpp"
#include "imaging/image.hpp"
#include "imaging/png_io.hpp"
#include "stand_in_session.hpp"
#include "support/capture_target.hpp"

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
// The header strip above the map area; toasts are drawn at the top of the area.
constexpr int HEADER_H = 26;
constexpr int TOAST_BAND_H = 60;

constexpr const wchar_t* MAP_WINDOW_CLASS = L"VessikMapWindow";
constexpr const wchar_t* PUCK_CLASS = L"VessikMapPuck";
constexpr const char* SEXTANT_LINE = "64 N by 1296 E";

using test::client_exe;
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

// What the screen shows inside the window's rectangle: what the player sees.
imaging::RgbImage on_screen(HWND window) {
    const RECT r = test::rect_of(window);
    test::CaptureTarget target(std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top));
    if (!target.ok()) return {};
    const HDC screen = GetDC(nullptr);
    BitBlt(target.dc(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return target.picture();
}

int count_near(const imaging::RgbImage& picture, imaging::Rgb colour) {
    const auto close_to = [](int a, int b) { return a - b <= 6 && b - a <= 6; };
    return static_cast<int>(std::count_if(picture.pixels().begin(), picture.pixels().end(), [&](imaging::Rgb p) {
        return close_to(p.r, colour.r) && close_to(p.g, colour.g) && close_to(p.b, colour.b);
    }));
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
    void start_map() {
        map_ = test::ChildProcess::start(map_exe(), map_options("map.log"));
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
        return ::testing::AssertionFailure() << "the map never showed " << what << " (last look: " << shot.string()
                                             << ")\nlog:\n" << log();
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
