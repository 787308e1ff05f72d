// The Buff Tracker as installed, beside the stand-in game client: Set up through the
// settings file (as the pack drives it) and through the Done button, the readings
// following the marks and tags the client draws, the readout's styles and its foreground
// rule, a broken settings file, and the report. Everything is awaited by polling the
// files and windows the program keeps; nothing sends input to the client.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "stand_in_client/scene/render_scene.hpp"
#include "stand_in_session.hpp"
#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto START_TIMEOUT = 60s;
constexpr auto READ_TIMEOUT = 60s;
constexpr double UI_SCALE = 1.4;
constexpr int ROW_BOX_H = 22;  // one row and room to grab at 1.4
constexpr int CAPTION_H = 18;  // the strip a box window carries above its rectangle
constexpr const char* SEPARATOR = "   \u00b7   ";
constexpr const char* CHARACTER = "Corwen";

using test::build_dir;
using test::client_exe;
using test::helper_exe;
using test::rect_of;
fs::path tracker_exe() { return test::installed_exe(L"Vessik Buff Tracker.exe"); }

// What the client draws that the tracker reads.
struct Scene {
    int mana_marks = 0;
    int heal_marks = 0;
    std::vector<std::string> own_tags = {"RA", "MR"};
};

std::string scenario_text(const Scene& scene) {
    auto row = [](const char* name, int count, int marks) {
        json r = {{"name", name}, {"count", count}};
        if (marks > 0) r["marks"] = marks;
        return r;
    };
    const json scenario = {
        {"ui_scale", UI_SCALE},
        {"client", {{"width", 720}, {"height", 520}, {"screen_x", 20}, {"screen_y", 20}}},
        {"character", CHARACTER},
        {"inventory",
         {{"position", {12, 40}},
          {"lists",
           {{{"width", 190},
             {"rows",
              {row("Greater Mana Potions", 12, scene.mana_marks), row("Greater Heal Potions", 3, scene.heal_marks),
               json{{"name", "Lesser Mana Potion"}}, json{{"name", "Longsword"}, {"plus", 2}},
               row("Arrows", 140, 0)}}}}}}},
        {"party",
         {{"position", {330, 40}},
          {"width", 150},
          {"members",
           {{{"name", CHARACTER}, {"tags", scene.own_tags}},
            {{"name", "Ilsabet"}, {"tags", {"DEX+"}}},
            {{"name", "Mirela"}, {"online", false}}}}}},
    };
    return scenario.dump(2);
}

// A user's box in game-window coordinates.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    json to_json() const { return {{"x", x}, {"y", y}, {"w", w}, {"h", h}}; }
};

struct Boxes {
    Box mana, heal, party;
};

// Where the tracker must look, from the picture the client draws: one row tall over the
// mana row, the healing row and the own party row, moved from the client area to the
// game window's corner (frame included).
Boxes boxes_over_rows(const Scene& scene, POINT client_in_window) {
    const fs::path font_file = build_dir() / "bin" / "fonts" / "DejaVuSans.ttf";
    auto font = stand_in::load_ui_font(std::span<const fs::path>(&font_file, 1));
    EXPECT_TRUE(font) << font.error();
    auto scenario = stand_in::parse_scenario(scenario_text(scene));
    EXPECT_TRUE(scenario) << scenario.error();
    if (!font || !scenario) return {};
    const stand_in::SceneLayout layout = stand_in::render_scene_with_layout(*scenario, UI_SCALE, *font).layout;
    auto over = [&](const imaging::Rect& panel, int row_top) {
        return Box{panel.left + client_in_window.x, row_top - 2 + client_in_window.y, panel.width(), ROW_BOX_H};
    };
    Boxes boxes;
    for (const auto& row : layout.inventory_rows) {
        const imaging::Rect& list = layout.lists.at(static_cast<std::size_t>(row.list));
        if (row.name.text == "Greater Mana Potions") boxes.mana = over(list, row.top);
        if (row.name.text == "Greater Heal Potions") boxes.heal = over(list, row.top);
    }
    EXPECT_FALSE(layout.party_rows.empty());
    if (!layout.party_rows.empty()) boxes.party = over(layout.party, layout.party_rows[0].top);
    return boxes;
}

std::vector<HWND> windows_of_class(DWORD pid, const std::wstring& want) {
    std::vector<HWND> found;
    test::find_top_level(pid, [&](HWND window, const std::wstring&, const std::wstring& cls) {
        if (cls == want) found.push_back(window);
        return false;
    });
    return found;
}

DWORD ex_style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)); }

std::string text_of(const fs::path& file) { return test::read_text_file(file); }

// Ends the processes a program started (the folder window a report opens): under Wine
// they share the program's standard streams, and the test runner waits for those to close.
void end_children_of(DWORD pid) {
    win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != pid || entry.th32ProcessID == pid) continue;
        win32::UniqueHandle child(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (!child) continue;
        TerminateProcess(child.get(), 1);
        WaitForSingleObject(child.get(), 5000);
    }
}

std::vector<std::string> zip_entry_names(const std::string& zip) {
    // The central directory's file headers: signature, 42 bytes of fields, then the name.
    std::vector<std::string> names;
    const std::string signature("PK\x01\x02", 4);
    for (std::size_t at = zip.find(signature); at != std::string::npos && at + 46 <= zip.size();
         at = zip.find(signature, at + 4)) {
        const auto u16 = [&](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(zip[i])) |
                   static_cast<std::size_t>(static_cast<unsigned char>(zip[i + 1])) << 8;
        };
        const std::size_t length = u16(at + 28);
        if (at + 46 + length > zip.size()) break;
        names.push_back(zip.substr(at + 46, length));
    }
    return names;
}

class BuffTrackerScenario : public test::ScenarioTest {
protected:
    void SetUp() override { make_folders("buff_tracker", {tracker_exe(), client_exe(), helper_exe()}); }
    void TearDown() override {
        if (tracker_.started()) end_children_of(tracker_.pid());
        end_test({&tracker_, &other_});
    }

    void write_scene(const Scene& scene) {
        scene_ = scene;
        write_scenario(scenario_text(scene));
    }

    void start_client() {
        write_scene(scene_);
        start_client_on_scenario();
    }

    // The client area's corner inside the game window (the box origin includes the frame).
    POINT client_in_window() const {
        POINT origin{0, 0};
        ClientToScreen(client_window_, &origin);
        const RECT outer = rect_of(client_window_);
        return {origin.x - outer.left, origin.y - outer.top};
    }

    Boxes boxes() { return boxes_over_rows(scene_, client_in_window()); }

    // The settings file written whole, as the pack writes it.
    void write_settings(const json& values) {
        ASSERT_TRUE(write_whole_file(state_ / "settings.json", values.dump(2)).ok());
    }

    json settings() const {
        try {
            return json::parse(text_of(state_ / "settings.json"));
        } catch (const std::exception&) {
            return json::object();  // being replaced this very moment, or broken on purpose
        }
    }

    // A writer beside the program (the pack's Save): the file as it is, a few keys changed.
    void edit_settings(const std::function<void(json&)>& change) {
        json values = settings();
        change(values);
        write_settings(values);
    }

    static void place_boxes(json& values, const Boxes& b) {
        values["potion_region"] = b.mana.to_json();
        values["heal_region"] = b.heal.to_json();
        values["party_region"] = b.party.to_json();
    }

    void start_tracker() {
        test::ChildOptions options;
        options.environment = {{L"APPDATA", appdata_.native()}, {L"LOCALAPPDATA", local_.native()}};
        options.stdout_file = dir_ / "tracker.out";
        options.stderr_file = dir_ / "tracker.log";
        options.working_dir = dir_;
        tracker_ = test::ChildProcess::start(tracker_exe(), options);
        ASSERT_TRUE(tracker_.started()) << tracker_.failure();
        ASSERT_TRUE(test::wait_until(
            [&] { return (readout_ = test::find_top_level(tracker_.pid(), L"VessikBuffTracker")) != nullptr || !tracker_.running(); },
            START_TIMEOUT));
        ASSERT_NE(readout_, nullptr) << "the tracker ended early:\n" << log();
        // The self-test's probe sits over the game for a moment; the player's game is in
        // front again once it is gone.
        ASSERT_TRUE(test::wait_until([&] { return log_count(" capture backend: ") == 1; }, START_TIMEOUT)) << log();
        if (client_window_ != nullptr) bring_client_to_front();
    }

    std::string diagnostics() const {
        return fmt::format("{}, client {}\nstatus: {}\nlog:\n{}", test::front_window(), fmt::ptr(client_window_), status(),
                           log());
    }

    std::string status() const {
        std::string line = text_of(state_ / "status.txt");
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

    std::string log() const { return text_of(dir_ / "tracker.log"); }

    int log_count(const std::string& text) const {
        const std::string all = log();
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
        return n;
    }

    // Waits for the status line to satisfy `ok`; on a timeout, says what the line and the
    // log were.
    ::testing::AssertionResult status_becomes(const std::function<bool(const std::string&)>& ok,
                                              const std::string& what, std::chrono::milliseconds timeout = READ_TIMEOUT) {
        if (test::wait_until([&] { return ok(status()); }, timeout)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "status never showed " << what << "\n" << diagnostics();
    }
    ::testing::AssertionResult status_shows(std::vector<std::string> parts) {
        std::string what;
        for (const auto& p : parts) what += "\"" + p + "\" ";
        return status_becomes(
            [&](const std::string& line) {
                return std::all_of(parts.begin(), parts.end(),
                                   [&](const std::string& p) { return line.find(p) != std::string::npos; });
            },
            what);
    }

    bool learned_all() const {
        const std::string file = std::string(CHARACTER) + ".png";
        return fs::exists(state_ / "potion_row" / file) && fs::exists(state_ / "heal_row" / file) &&
               fs::exists(state_ / "own_row" / file);
    }

    HWND done_button() const { return test::find_top_level(tracker_.pid(), L"VessikBuffTrackerDone"); }
    std::vector<HWND> visible_boxes() const {
        std::vector<HWND> shown;
        for (HWND box : windows_of_class(tracker_.pid(), L"VessikBuffTrackerSetupBox"))
            if (IsWindowVisible(box)) shown.push_back(box);
        return shown;
    }
    bool setup_windows_shown() const {
        const HWND done = done_button();
        return done != nullptr && IsWindowVisible(done) && visible_boxes().size() == 3;
    }
    bool setup_windows_hidden() const {
        const HWND done = done_button();
        return done != nullptr && !IsWindowVisible(done) && visible_boxes().empty();
    }

    Scene scene_;
    test::ChildProcess tracker_, other_;
    HWND readout_ = nullptr;
};

// The pack's road: it sets setup_mode, the user places the boxes, the pack's Save clears
// it. The rows are learned once, the scale measured, and the readings follow the client.
TEST_F(BuffTrackerScenario, SetUpFromTheSettingsFileLearnsTheRowsAndTheReadingsFollowTheClient) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    write_settings({{"character", CHARACTER}});
    ASSERT_NO_FATAL_FAILURE(start_tracker());
    ASSERT_TRUE(status_shows({"Set up needed for Corwen", "scale: 1.40 (assumed — run Set up for Corwen)"}));

    const Boxes placed = boxes();
    edit_settings([&](json& s) {
        s["setup_mode"] = true;
        place_boxes(s, placed);
    });
    ASSERT_TRUE(test::wait_until([&] { return setup_windows_shown(); }, READ_TIMEOUT)) << diagnostics();
    EXPECT_EQ(ex_style(done_button()) & (WS_EX_TRANSPARENT | WS_EX_NOACTIVATE), DWORD{WS_EX_NOACTIVATE});
    // Each box's window carries its caption strip above the stored rectangle.
    const RECT game = rect_of(client_window_);
    const HWND mana_box = test::find_top_level(tracker_.pid(), L"VessikBuffTracker mana box");
    ASSERT_NE(mana_box, nullptr);
    const RECT shown = rect_of(mana_box);
    EXPECT_EQ(shown.left, game.left + placed.mana.x);
    EXPECT_EQ(shown.top, game.top + placed.mana.y - CAPTION_H);
    EXPECT_EQ(shown.bottom - shown.top, placed.mana.h + CAPTION_H);
    EXPECT_EQ(ex_style(mana_box) & (WS_EX_TRANSPARENT | WS_EX_LAYERED), DWORD{WS_EX_LAYERED});

    edit_settings([](json& s) { s["setup_mode"] = false; });
    ASSERT_TRUE(test::wait_until([&] { return learned_all() && setup_windows_hidden(); }, READ_TIMEOUT))
        << diagnostics();
    ASSERT_TRUE(test::wait_until([&] { return settings().value("ui_scale", 0.0) > 0.0; }, READ_TIMEOUT));
    EXPECT_NEAR(settings().value("ui_scale", 0.0), UI_SCALE, 0.05);
    EXPECT_FALSE(settings().value("setup_mode", true));
    ASSERT_TRUE(status_shows({"potions: no penalty", "healing: no penalty", "buffs: RA, MR", "(measured)"}));
    EXPECT_EQ(status().find("Set up needed"), std::string::npos) << status();

    struct Step {
        Scene scene;
        std::vector<std::string> shows;
    };
    const Step steps[] = {
        {{1, 2, {"RA"}}, {"potions: penalty (-)", "healing: penalty (--)", "buffs: RA   "}},
        {{2, 1, {"MR", "INT++"}}, {"potions: penalty (--)", "healing: penalty (-)", "buffs: MR, INT_greater   "}},
        {{0, 0, {}}, {"potions: no penalty", "healing: no penalty", "buffs: none active"}},
    };
    for (const Step& step : steps) {
        ASSERT_NO_FATAL_FAILURE(write_scene(step.scene));
        EXPECT_TRUE(status_shows(step.shows)) << "marks " << step.scene.mana_marks << "/" << step.scene.heal_marks;
    }
    EXPECT_EQ(log_count(" Set up (Corwen): "), 1) << log();
}

// Done ends Set up once; then the readout is a click-through, colour-keyed window that
// shows only while the game is in front, the readings go on while it is hidden, and a
// report carries the learned rows.
TEST_F(BuffTrackerScenario, DoneLearnsOnceAndTheReadoutFollowsTheForeground) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    json values = {{"character", CHARACTER}, {"setup_mode", true}};
    place_boxes(values, boxes());
    write_settings(values);
    ASSERT_NO_FATAL_FAILURE(start_tracker());

    ASSERT_TRUE(test::wait_until([&] { return setup_windows_shown() && IsWindowVisible(readout_); }, READ_TIMEOUT))
        << diagnostics();
    EXPECT_EQ(ex_style(readout_) & WS_EX_TRANSPARENT, 0u) << "the readout is dragged during Set up";

    const HWND done = done_button();
    PostMessageW(done, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(done, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(test::wait_until(
        [&] { return learned_all() && setup_windows_hidden() && !settings().value("setup_mode", true); },
        READ_TIMEOUT))
        << diagnostics();
    ASSERT_TRUE(status_shows({"potions: no penalty", "buffs: RA, MR"}));

    ASSERT_TRUE(test::wait_until([&] { return IsWindowVisible(readout_) && (ex_style(readout_) & WS_EX_TRANSPARENT); },
                                 READ_TIMEOUT));
    const DWORD click_through = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST;
    EXPECT_EQ(ex_style(readout_) & click_through, click_through);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(readout_, &key, &alpha, &flags));
    EXPECT_TRUE(flags & LWA_COLORKEY);
    EXPECT_EQ(key, RGB(0xff, 0x00, 0xff));

    // Another program in front: everything hides, the status line keeps up.
    test::ChildOptions options;
    options.arguments = {L"window", L"Another program"};
    options.pipe_stdin = true;
    options.pipe_stdout = true;
    other_ = test::ChildProcess::start(helper_exe(), options);
    ASSERT_TRUE(other_.started()) << other_.failure();
    ASSERT_TRUE(other_.read_line(START_TIMEOUT).value_or("").starts_with("ready"));
    ASSERT_TRUE(other_.write_line("front"));
    ASSERT_EQ(other_.read_line(START_TIMEOUT).value_or(""), "ok");
    ASSERT_TRUE(test::wait_until([&] { return !IsWindowVisible(readout_); }, READ_TIMEOUT));
    ASSERT_NO_FATAL_FAILURE(write_scene({1, 0, {"RA", "MR"}}));
    EXPECT_TRUE(status_shows({"potions: penalty (-)"}));
    EXPECT_FALSE(IsWindowVisible(readout_));

    // The other program ends first: its thread sits reading its input, not its messages,
    // and taking the front from it would wait on it.
    ASSERT_TRUE(other_.write_line("quit"));
    ASSERT_TRUE(other_.wait(START_TIMEOUT));
    ASSERT_NO_FATAL_FAILURE(bring_client_to_front());
    EXPECT_TRUE(test::wait_until([&] { return IsWindowVisible(readout_); }, READ_TIMEOUT));
    EXPECT_EQ(log_count(" Set up (Corwen): "), 1) << log();

    // The report carries what was learned. The game's picture comes from PrintWindow,
    // which Wine does not carry across processes: there it is listed as missing instead.
    edit_settings([](json& s) { s["save_report"] = true; });
    ASSERT_TRUE(status_shows({"Set up: report saved — "}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(state_ / "reports")) names = zip_entry_names(text_of(entry.path()));
    if (!names.empty() && names.front() == "frame.png") names.erase(names.begin());
    EXPECT_EQ(names, (std::vector<std::string>{"settings.json", "status.txt", "own_row/Corwen.png",
                                               "potion_row/Corwen.png", "heal_row/Corwen.png", "info.json"}));

    // Closing the main window ends the program cleanly.
    PostMessageW(readout_, WM_CLOSE, 0, 0);
    EXPECT_EQ(tracker_.wait(START_TIMEOUT), std::optional<DWORD>(0));
}

// A press, one motion and a release on one of the tracker's own windows, in its client
// coordinates, as the mouse would deliver them (input to our window, never to the game).
void drag_on(HWND window, POINT from, int dx, int dy) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + dx, from.y + dy));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(from.x + dx, from.y + dy));
}

// During Set up the readout and the boxes are dragged; each release is saved at once.
TEST_F(BuffTrackerScenario, DragsDuringSetUpMoveTheWindowsAndAreSaved) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    const Boxes placed = boxes();
    json values = {{"character", CHARACTER}, {"setup_mode", true}, {"cluster_x", 400}, {"cluster_y", 300}};
    place_boxes(values, placed);
    write_settings(values);
    ASSERT_NO_FATAL_FAILURE(start_tracker());
    ASSERT_TRUE(test::wait_until([&] { return setup_windows_shown() && IsWindowVisible(readout_); }, READ_TIMEOUT))
        << diagnostics();

    const RECT readout_before = rect_of(readout_);
    drag_on(readout_, {5, 5}, 30, 20);
    EXPECT_TRUE(test::wait_until(
        [&] { return settings().value("cluster_x", 0) == 430 && settings().value("cluster_y", 0) == 320; },
        READ_TIMEOUT))
        << settings().dump(2);
    EXPECT_TRUE(test::wait_until([&] { return rect_of(readout_).left == readout_before.left + 30; }, READ_TIMEOUT));
    EXPECT_EQ(rect_of(readout_).top, readout_before.top + 20);

    // In the caption the box moves; in the bottom-right grip it grows.
    const HWND mana_box = test::find_top_level(tracker_.pid(), L"VessikBuffTracker mana box");
    ASSERT_NE(mana_box, nullptr);
    drag_on(mana_box, {40, 5}, 15, 10);
    const auto mana = [&] { return settings().value("potion_region", json::object()); };
    EXPECT_TRUE(test::wait_until(
        [&] { return mana().value("x", 0) == placed.mana.x + 15 && mana().value("y", 0) == placed.mana.y + 10; },
        READ_TIMEOUT))
        << mana().dump();
    const RECT box = rect_of(mana_box);
    drag_on(mana_box, {box.right - box.left - 4, box.bottom - box.top - 4}, 40, 0);
    EXPECT_TRUE(test::wait_until([&] { return mana().value("w", 0) == placed.mana.w + 40; }, READ_TIMEOUT))
        << mana().dump();
    EXPECT_TRUE(test::wait_until([&] { return rect_of(mana_box).right - rect_of(mana_box).left == placed.mana.w + 40; },
                                 READ_TIMEOUT));
    EXPECT_TRUE(settings().value("setup_mode", false)) << "dragging does not end Set up";
}

TEST_F(BuffTrackerScenario, BrokenSettingsFileLeadsTheStatusLineAndTheLastValuesStay) {
    ASSERT_NO_FATAL_FAILURE(start_client());
    write_settings({{"character", CHARACTER}});
    ASSERT_NO_FATAL_FAILURE(start_tracker());
    ASSERT_TRUE(status_shows({"Set up needed for Corwen", "capture: fast"}));
    const std::string before = status();

    ASSERT_TRUE(write_whole_file(state_ / "settings.json", "{\"character\": \"Corwen\", ").ok());
    ASSERT_TRUE(status_becomes(
        [&](const std::string& line) { return line.size() > before.size() && line.ends_with(SEPARATOR + before); },
        "the error in front of the old line"));

    write_settings({{"character", CHARACTER}});
    EXPECT_TRUE(status_becomes([&](const std::string& line) { return line == before; }, "the line without the error"));
}

// Without the game: every read says so, the readout stays hidden, and a report is still
// written, without the game's picture.
TEST_F(BuffTrackerScenario, WithoutTheGameTheReadsSaySoAndTheReportIsStillSaved) {
    json values = {{"character", CHARACTER}};
    place_boxes(values, {{10, 60, 200, 22}, {10, 80, 200, 22}, {460, 130, 200, 22}});
    write_settings(values);
    ASSERT_NO_FATAL_FAILURE(start_tracker());
    ASSERT_TRUE(status_shows({"potions: can't read — can't see the Vessik window", "buffs: can't read — "}));
    EXPECT_FALSE(IsWindowVisible(readout_));

    edit_settings([](json& s) { s["save_report"] = true; });
    const fs::path reports = state_ / "reports";
    fs::path zip;
    ASSERT_TRUE(test::wait_until(
        [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(reports, error))
                if (entry.path().extension() == ".zip") zip = entry.path();
            return !zip.empty();
        },
        READ_TIMEOUT))
        << log();
    ASSERT_TRUE(status_shows({"Set up: report saved — " + path_to_utf8(zip.filename()) + " in "}));
    EXPECT_FALSE(settings().value("save_report", true));

    const std::string bytes = text_of(zip);
    ASSERT_TRUE(bytes.starts_with(std::string("PK\x03\x04", 4)));
    const std::vector<std::string> names = zip_entry_names(bytes);
    EXPECT_EQ(names, (std::vector<std::string>{"settings.json", "status.txt", "info.json"}));
}

}  // namespace
}  // namespace vessik
