// Vessik Party Buffs as installed, beside the stand-in game client: the panel appears at
// the top-right with the party the client draws and follows it (tags gained, members going
// offline, the party window closed, the client moved), keeps who is who across a restart,
// honours the member choice written to its settings, and hides behind other programs.
// Everything is awaited by polling the windows, the screen and the files the program
// keeps; nothing sends input to the client.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "imaging/image.hpp"
#include "imaging/png_io.hpp"
#include "stand_in_session.hpp"
#include "screen_pictures.hpp"
#include "win32/text.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto START_TIMEOUT = 60s;
constexpr auto READ_TIMEOUT = 60s;

constexpr imaging::Rgb DOT_ONLINE{220, 40, 45};
constexpr imaging::Rgb COLOR_RA{110, 200, 110};
constexpr imaging::Rgb COLOR_MISSING{225, 70, 70};
constexpr imaging::Rgb NOT_VISIBLE_COLOR{200, 120, 90};
constexpr imaging::Rgb BACKGROUND{10, 8, 7};

using test::client_exe;
using test::work_area;
using test::on_screen;
using test::count_of;
using test::helper_exe;
fs::path party_exe() { return test::installed_exe(L"Vessik Party Buffs.exe"); }

struct Member {
    std::string name;
    bool online = true;
    std::vector<std::string> tags;
};

struct Scene {
    std::vector<Member> members = {{"Corwen", true, {"RA", "MR", "INT++"}},
                                   {"Ilsabet", true, {"DEX+"}},
                                   {"Thorn Aldric", true, {"STR++", "RA"}},
                                   {"Mirela", false, {}}};
    bool party_open = true;
    int screen_x = 20;
};

std::string scenario_text(const Scene& scene) {
    json members = json::array();
    for (const Member& m : scene.members) members.push_back({{"name", m.name}, {"online", m.online}, {"tags", m.tags}});
    const json scenario = {
        {"ui_scale", 1.4},
        {"client", {{"width", 720}, {"height", 520}, {"screen_x", scene.screen_x}, {"screen_y", 20}}},
        {"party", {{"open", scene.party_open}, {"position", {200, 40}}, {"width", 170}, {"members", members}}},
    };
    return scenario.dump(2);
}

class PartyOverlayScenario : public test::ScenarioTest {
protected:
    void SetUp() override { make_folders("party_overlay", {party_exe(), client_exe(), helper_exe()}); }
    void TearDown() override {
        end_test({&party_, &other_});
    }

    void write_scene(const Scene& scene) {
        scene_ = scene;
        write_scenario(scenario_text(scene));
    }

    void start_client() {
        write_scene(scene_);
        start_client_on_scenario();
    }

    void start_party() {
        test::ChildOptions options;
        options.environment = {{L"APPDATA", appdata_.native()}, {L"LOCALAPPDATA", local_.native()}};
        options.stdout_file = dir_ / "party.out";
        options.stderr_file = dir_ / "party.log";
        options.working_dir = dir_;
        party_ = test::ChildProcess::start(party_exe(), options);
        ASSERT_TRUE(party_.started()) << party_.failure();
        ASSERT_TRUE(test::wait_until(
            [&] { return (panel_ = test::find_top_level(party_.pid(), L"VessikPartyOverlay")) != nullptr || !party_.running(); },
            START_TIMEOUT));
        ASSERT_NE(panel_, nullptr) << "the program ended early:\n" << log();
        // The self-test's probe sits over the game for a moment; the game is in front again
        // once it is gone.
        ASSERT_TRUE(test::wait_until([&] { return log().find("capture self-test: ") != std::string::npos; }, START_TIMEOUT))
            << log();
        if (client_window_ != nullptr) bring_client_to_front();
    }

    void stop_party() {
        PostMessageW(panel_, WM_CLOSE, 0, 0);
        EXPECT_EQ(party_.wait(START_TIMEOUT), std::optional<DWORD>(0));
    }

    std::string log() const { return test::read_text_file(dir_ / "party.log"); }

    std::set<std::string> member_files() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(state_ / "party_members", error))
            names.insert(path_to_utf8(entry.path().filename()));
        return names;
    }

    json settings() const {
        try {
            return json::parse(test::read_text_file(state_ / "settings.json"));
        } catch (const std::exception&) {
            return json::object();
        }
    }

    // Waits until the panel is shown and what the screen shows of it satisfies `ok`.
    ::testing::AssertionResult panel_shows(const std::function<bool(const imaging::RgbImage&)>& ok,
                                           const std::string& what) {
        imaging::RgbImage last;
        if (test::wait_until(
                [&] {
                    if (!IsWindowVisible(panel_)) return false;
                    last = on_screen(panel_);
                    return ok(last);
                },
                READ_TIMEOUT))
            return ::testing::AssertionSuccess();
        const fs::path shot = dir_ / "panel.png";
        if (!last.empty()) (void)imaging::write_png(shot, last);
        return ::testing::AssertionFailure() << "the panel never showed " << what << " (last look: "
                                             << path_to_utf8(shot) << ")\nlog:\n" << log();
    }

    Scene scene_;
    test::ChildProcess party_, other_;
    HWND panel_ = nullptr;
};

TEST_F(PartyOverlayScenario, ThePanelFollowsThePartyTheClientDraws) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_party());

    ASSERT_TRUE(panel_shows([](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) > 0; }, "members"));
    const RECT area = work_area();
    const RECT panel = test::rect_of(panel_);
    EXPECT_EQ(panel.right, area.right - 40);
    EXPECT_EQ(panel.top, area.top + 40);
    const DWORD styles = static_cast<DWORD>(GetWindowLongW(panel_, GWL_EXSTYLE));
    EXPECT_EQ(styles & (WS_EX_TOPMOST | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT),
              DWORD{WS_EX_TOPMOST | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE})
        << "grabbable anywhere, never activated";
    EXPECT_TRUE(test::wait_until([&] { return member_files().size() == 4; }, READ_TIMEOUT));
    const std::set<std::string> members = member_files();

    // Ilsabet gains reflective armor: a green badge appears, a red one goes.
    const imaging::RgbImage before = on_screen(panel_);
    const int ra_before = count_of(before, COLOR_RA);
    const int missing_before = count_of(before, COLOR_MISSING);
    Scene scene = scene_;
    scene.members[1].tags.push_back("RA");
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    EXPECT_TRUE(panel_shows(
        [&](const imaging::RgbImage& p) {
            return count_of(p, COLOR_RA) > ra_before && count_of(p, COLOR_MISSING) < missing_before;
        },
        "Ilsabet's RA badge"));

    // Ilsabet goes offline: one red dot fewer.
    const int dots_before = count_of(on_screen(panel_), DOT_ONLINE);
    scene.members[1].online = false;
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    EXPECT_TRUE(panel_shows([&](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) < dots_before; },
                            "Ilsabet offline"));

    // The client moves: the same members, read from the new place.
    scene.screen_x = 60;
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    EXPECT_TRUE(test::wait_until([&] { return test::rect_of(client_window_).left >= 60; }, READ_TIMEOUT));
    EXPECT_TRUE(panel_shows([&](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) > 0; }, "members"));
    EXPECT_EQ(member_files(), members);

    // The party window closed: the config says so, the panel says why.
    const LONG members_height = test::height_of(panel_);
    scene.party_open = false;
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    EXPECT_TRUE(panel_shows(
        [&](const imaging::RgbImage& p) {
            return count_of(p, DOT_ONLINE) == 0 && count_of(p, NOT_VISIBLE_COLOR) > 0 && p.height() < members_height;
        },
        "\"Party frame: party window closed\""));

    // Reopened: the full path finds the panel again, and nobody new was registered.
    scene.party_open = true;
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    EXPECT_TRUE(panel_shows([&](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) > 0; }, "members"));
    EXPECT_EQ(member_files(), members);

    // Minimised: Windows puts another window in front and the panel hides; Wine may leave
    // the minimised client in front, and then the panel says it cannot read it. Restored,
    // it reads again.
    ShowWindow(client_window_, SW_MINIMIZE);
    EXPECT_TRUE(test::wait_until(
        [&] {
            if (!IsWindowVisible(panel_)) return true;
            const imaging::RgbImage seen = on_screen(panel_);
            return count_of(seen, DOT_ONLINE) == 0 && count_of(seen, NOT_VISIBLE_COLOR) > 0;
        },
        READ_TIMEOUT));
    ShowWindow(client_window_, SW_RESTORE);
    ASSERT_NO_FATAL_FAILURE(bring_client_to_front());
    EXPECT_TRUE(panel_shows([&](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) > 0; }, "members"));
    EXPECT_EQ(member_files(), members);

    ASSERT_NO_FATAL_FAILURE(stop_party());
    EXPECT_NE(log().find("capture cost this session: "), std::string::npos) << log();
}

TEST_F(PartyOverlayScenario, WhoIsWhoAndTheChoiceOfMembersOutliveARestart) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_party());
    ASSERT_TRUE(test::wait_until([&] { return member_files().size() == 4; }, READ_TIMEOUT)) << log();
    ASSERT_TRUE(panel_shows([](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) > 0; }, "members"));
    const std::set<std::string> members = member_files();
    const LONG all_height = test::height_of(panel_);

    // The rows change order: nobody is registered again.
    Scene scene = scene_;
    std::reverse(scene.members.begin(), scene.members.end());
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(member_files(), members);

    // The member choice as the picker writes it: everyone but one.
    json values = settings();
    ASSERT_TRUE(values.is_object()) << "the settings file was created at start";
    json ticked = json::object();
    for (const std::string& file : members) ticked[path_to_utf8(path_from_utf8(file).stem())] = true;
    ticked[path_to_utf8(path_from_utf8(*members.begin()).stem())] = false;
    values["ticked_members"] = ticked;
    ASSERT_TRUE(write_whole_file(state_ / "settings.json", values.dump(2)).ok());
    EXPECT_TRUE(test::wait_until([&] { return test::height_of(panel_) < all_height; },
                                 READ_TIMEOUT));
    const LONG fewer_height = test::height_of(panel_);

    ASSERT_NO_FATAL_FAILURE(stop_party());
    ASSERT_NO_FATAL_FAILURE(start_party());
    ASSERT_TRUE(panel_shows([](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) > 0; }, "members"));
    EXPECT_EQ(test::height_of(panel_), fewer_height);
    EXPECT_EQ(member_files(), members) << "the same pictures, the same ids";
    EXPECT_EQ(settings().value("ticked_members", json::object()), ticked);
}

TEST_F(PartyOverlayScenario, AnotherProgramInFrontHidesThePanelAndABrokenFileIsSaidUnderIt) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_NO_FATAL_FAILURE(start_party());
    ASSERT_TRUE(panel_shows([](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) > 0; }, "members"));
    const LONG height = test::height_of(panel_);

    test::ChildOptions options;
    options.arguments = {L"window", L"Another program"};
    options.pipe_stdin = true;
    options.pipe_stdout = true;
    other_ = test::ChildProcess::start(test::helper_exe(), options);
    ASSERT_TRUE(other_.started()) << other_.failure();
    ASSERT_TRUE(other_.read_line(START_TIMEOUT).value_or("").starts_with("ready"));
    ASSERT_TRUE(other_.write_line("front"));
    ASSERT_EQ(other_.read_line(START_TIMEOUT).value_or(""), "ok");
    EXPECT_TRUE(test::wait_until([&] { return !IsWindowVisible(panel_); }, READ_TIMEOUT));
    ASSERT_TRUE(other_.write_line("quit"));
    ASSERT_TRUE(other_.wait(START_TIMEOUT));
    ASSERT_NO_FATAL_FAILURE(bring_client_to_front());
    ASSERT_TRUE(panel_shows([](const imaging::RgbImage& p) { return count_of(p, DOT_ONLINE) > 0; }, "members"));

    // A settings file broken while running: the last values stay, the reason shows under
    // the rows until the file reads again.
    ASSERT_TRUE(write_whole_file(state_ / "settings.json", "[1, 2, 3]").ok());
    EXPECT_TRUE(panel_shows(
        [&](const imaging::RgbImage& p) {
            // The notice line drawn in the rows added under the members.
            if (p.height() <= height) return false;
            for (int y = static_cast<int>(height); y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x)
                    if (p.at(x, y) != BACKGROUND) return true;
            return false;
        },
        "the notice under the rows"));
    ASSERT_TRUE(write_whole_file(state_ / "settings.json", "{}").ok());
    EXPECT_TRUE(test::wait_until([&] { return test::height_of(panel_) == height; }, READ_TIMEOUT))
        << log();
}

}  // namespace
}  // namespace vessik
