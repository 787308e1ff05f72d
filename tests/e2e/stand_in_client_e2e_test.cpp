// The stand-in game client as a program: what it shows is what the scene renderer draws,
// pixel for pixel, at UI scales 1.4, 1.2 and 1.0 switched by rewriting its scenario file
// while it runs, captured as the screen readers capture the game (PrintWindow, and a copy
// out of the window's device context); and it keeps the game's files in its LOCALAPPDATA.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "support/child_process.hpp"
#include "support/capture_target.hpp"
#include "support/window_search.hpp"
#include "imaging/png_io.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/game_config.hpp"
#include "base/whole_file.hpp"
#include "stand_in_client/scene/render_scene.hpp"
#include "stand_in_client/win32/stand_in_window.hpp"
#include "win32/handles.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* SCENARIO = R"({
  "ui_scale": %SCALE%,
  "client": {"width": 720, "height": 520, "screen_x": 20, "screen_y": 20},
  "character": "Corwen",
  "inventory": {
    "position": [12, 40],
    "lists": [
      {"width": 190, "rows": [
        {"name": "Greater Mana Potions", "count": 12, "marks": 2},
        {"name": "Greater Heal Potions", "count": 3, "marks": 1},
        {"name": "Lesser Mana Potion"},
        {"name": "Longsword", "plus": 2},
        {"name": "Arrows", "count": 140}]},
      {"width": 90, "rows": [{"name": "Ginseng", "count": 4}]}
    ]
  },
  "party": {
    "position": [330, 40], "width": 150,
    "members": [
      {"name": "Corwen", "tags": ["RA", "MR", "INT++"]},
      {"name": "Ilsabet", "tags": ["DEX+"]},
      {"name": "Mirela", "online": false}
    ],
    "cursor": {"row": 1, "x": 120}
  },
  "log": {"flush_period_s": 0.5, "lines": [
    {"message": "64 N by 1296 E", "stamp": "2024-05-01 10:00:00"},
    {"message": "(Corwen): * bol flas *", "stamp": "2024-05-01 10:00:03"}
  ]}
})";

std::string scenario_text(double scale) {
    std::string text = SCENARIO;
    const std::string key = "%SCALE%";
    text.replace(text.find(key), key.size(), fmt::format("{}", scale));
    return text;
}

HWND client_window_of(DWORD pid) {
    return test::find_top_level(pid, [](HWND window, const std::wstring& title, const std::wstring&) {
        return IsWindowVisible(window) && title == L"Vessik Client";
    });
}

struct ClientGeometry {
    int width = 0;
    int height = 0;
    int x_in_window = 0;  // the client area's corner inside the whole window
    int y_in_window = 0;
    int window_width = 0;
    int window_height = 0;
};

ClientGeometry client_geometry(HWND window) {
    RECT client{}, outer{};
    POINT origin{0, 0};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    ClientToScreen(window, &origin);
    return {client.right, client.bottom, origin.x - outer.left, origin.y - outer.top, outer.right - outer.left,
            outer.bottom - outer.top};
}

enum class Capture { print_client_only, print_whole_window, window_dc };

// The client area as the screen readers capture a window: PrintWindow (of the client area
// alone, or of the whole window then cut to the client area), or a copy out of the
// window's own device context. None when the capture drew nothing at all.
std::optional<imaging::RgbImage> capture(HWND window, Capture how) {
    const ClientGeometry g = client_geometry(window);
    if (how == Capture::print_whole_window) {
        test::CaptureTarget target(g.window_width, g.window_height);
        if (!target.ok() || !PrintWindow(window, target.dc(), 0) || target.untouched()) return std::nullopt;
        return imaging::crop(target.picture(),
                             imaging::Rect::from_size(g.x_in_window, g.y_in_window, g.width, g.height));
    }
    test::CaptureTarget target(g.width, g.height);
    if (!target.ok()) return std::nullopt;
    if (how == Capture::print_client_only) {
        if (!PrintWindow(window, target.dc(), PW_CLIENTONLY)) return std::nullopt;
    } else {
        win32::WindowDc source = win32::WindowDc::client(window);
        if (!source || !BitBlt(target.dc(), 0, 0, g.width, g.height, source.get(), 0, 0, SRCCOPY)) return std::nullopt;
    }
    if (target.untouched()) return std::nullopt;
    return target.picture();
}

const char* name_of(Capture how) {
    switch (how) {
    case Capture::print_client_only: return "PrintWindow of the client area";
    case Capture::print_whole_window: return "PrintWindow of the whole window";
    case Capture::window_dc: return "a copy from the window's device context";
    }
    return "?";
}

std::string describe_difference(const imaging::RgbImage& got, const imaging::RgbImage& want) {
    if (got.width() != want.width() || got.height() != want.height())
        return fmt::format("size {}x{} against {}x{}", got.width(), got.height(), want.width(), want.height());
    int count = 0;
    std::string first;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (!(got.at(x, y) == want.at(x, y)) && count++ == 0) {
                const auto g = got.at(x, y);
                const auto w = want.at(x, y);
                first = fmt::format("first at ({}, {}): ({}, {}, {}) against ({}, {}, {})", x, y, g.r, g.g, g.b, w.r,
                                    w.g, w.b);
            }
    return count == 0 ? std::string() : fmt::format("{} pixels differ, {}", count, first);
}

class StandInClient : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path bin = test::own_folder().parent_path() / "bin";
        program_ = bin / "Vessik Client Stand-in.exe";
        const fs::path font_file = bin / "fonts" / "DejaVuSans.ttf";
        ASSERT_TRUE(fs::exists(program_)) << program_;
        auto font = stand_in::load_ui_font(std::span<const fs::path>(&font_file, 1));
        ASSERT_TRUE(font) << font.error();
        font_ = std::move(font).value();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("stand_in_") + info->name();
        dir_ = test::fresh_temp_dir(std::wstring(name.begin(), name.end()));
        local_app_data_ = dir_ / "local";
        fs::create_directories(local_app_data_);
        scenario_file_ = dir_ / "scenario.json";
    }

    void TearDown() override {
        if (child_.running()) child_.terminate();
    }

    // Written whole, so the client never reads half a scenario.
    void write_scenario(double scale) { ASSERT_TRUE(write_whole_file(scenario_file_, scenario_text(scale)).ok()); }

    imaging::RgbImage expected(double scale) {
        auto scenario = stand_in::parse_scenario(scenario_text(scale));
        EXPECT_TRUE(scenario) << scenario.error();
        return stand_in::render_scene(*scenario, scale, *font_);
    }

    // Captures until the picture equals the renderer's (the client may still be catching up
    // with a rewritten scenario); on a timeout, says how it differs and keeps both pictures.
    void expect_capture_matches(HWND window, double scale, Capture how) {
        const imaging::RgbImage want = expected(scale);
        std::string difference = "the capture drew nothing";
        std::optional<imaging::RgbImage> last;
        const bool matched = test::wait_until(
            [&] {
                auto got = capture(window, how);
                if (!got) return false;
                difference = describe_difference(*got, want);
                last = std::move(got);
                return difference.empty();
            },
            10s);
        if (!matched && last) {
            (void)imaging::write_png(dir_ / fmt::format("captured_{}.png", scale), *last);
            (void)imaging::write_png(dir_ / fmt::format("expected_{}.png", scale), want);
        }
        EXPECT_TRUE(matched) << "UI scale " << scale << ", " << name_of(how) << ": " << difference << " (pictures in "
                             << path_to_utf8(dir_) << ")";
    }

    fs::path program_;
    std::optional<imaging::Font> font_;
    fs::path dir_;
    fs::path local_app_data_;
    fs::path scenario_file_;
    test::ChildProcess child_;
};

// The program, as the overlays see it from their own processes.
TEST_F(StandInClient, ProgramShowsTheSceneAtEveryScaleAndKeepsTheGameFiles) {
    write_scenario(1.4);
    test::ChildOptions options;
    options.arguments = {scenario_file_.wstring()};
    options.environment = {{L"LOCALAPPDATA", local_app_data_.wstring()}};
    options.stderr_file = dir_ / "client.log";
    child_ = test::ChildProcess::start(program_, options);
    ASSERT_TRUE(child_.started()) << child_.failure();
    HWND window = nullptr;
    ASSERT_TRUE(test::wait_until([&] { return (window = client_window_of(child_.pid())) != nullptr; }, 20s))
        << "no window titled \"Vessik Client\"; client log: " << test::read_text_file(dir_ / "client.log");
    const ClientGeometry g = client_geometry(window);
    EXPECT_EQ(g.width, 720);
    EXPECT_EQ(g.height, 520);

    const fs::path config = local_app_data_ / "Vessik_BE" / "config.cfg";
    for (double scale : {1.4, 1.2, 1.0}) {
        if (scale != 1.4) write_scenario(scale);
        expect_capture_matches(window, scale, Capture::window_dc);
        // From another process PrintWindow gives this very picture, or, under Wine (which
        // does not carry WM_PRINT across processes), draws nothing: never another picture.
        if (auto printed = capture(window, Capture::print_client_only)) {
            EXPECT_EQ(describe_difference(*printed, expected(scale)), "") << "at " << scale;
        }
        EXPECT_TRUE(test::wait_until([&] { return ui_scale(load_config(config)) == scale; }, 5s))
            << "config.cfg did not follow the scenario to " << scale;
    }
    EXPECT_EQ(party_window_position(load_config(config)), (std::pair{330, 40}));

    const fs::path log = local_app_data_ / "Vessik_BE" / "Logs" / "Log 2024-05-01 - Corwen.txt";
    EXPECT_TRUE(test::wait_until([&] { return fs::exists(log); }, 5s));
    EXPECT_EQ(test::read_text_file(log),
              "[2024-05-01 10:00:00]:  64 N by 1296 E\r\n[2024-05-01 10:00:03]:  (Corwen): * bol flas *\r\n");

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(child_.wait(10s), std::optional<DWORD>(0));
}

// PrintWindow, as a capture within the window's own process reaches it: through WM_PRINT
// and WM_PRINTCLIENT, of the client area alone and of the whole window.
TEST_F(StandInClient, PrintWindowCapturesTheSceneAtEveryScale) {
    write_scenario(1.4);
    auto scenario = stand_in::load_scenario(scenario_file_);
    ASSERT_TRUE(scenario) << scenario.error();
    stand_in::StandInWindow window(scenario_file_, std::move(scenario).value(), *font_, local_app_data_, false);
    ASSERT_EQ(window.open(), "");
    for (double scale : {1.4, 1.2, 1.0}) {
        if (scale != 1.4) write_scenario(scale);
        expect_capture_matches(window.handle(), scale, Capture::print_client_only);
        expect_capture_matches(window.handle(), scale, Capture::print_whole_window);
    }
}

TEST_F(StandInClient, BadScenarioIsRefusedWithItsReason) {
    ASSERT_TRUE(write_whole_file(scenario_file_, R"({"ui_scale": 9})").ok());
    test::ChildOptions options;
    options.arguments = {scenario_file_.wstring()};
    options.environment = {{L"LOCALAPPDATA", local_app_data_.wstring()}};
    options.stderr_file = dir_ / "client.log";
    child_ = test::ChildProcess::start(program_, options);
    ASSERT_TRUE(child_.started()) << child_.failure();
    EXPECT_EQ(child_.wait(20s), std::optional<DWORD>(2));
    EXPECT_NE(test::read_text_file(dir_ / "client.log").find("ui_scale: 9 is outside 0.5..2"), std::string::npos)
        << test::read_text_file(dir_ / "client.log");
}

}  // namespace
}  // namespace vessik
