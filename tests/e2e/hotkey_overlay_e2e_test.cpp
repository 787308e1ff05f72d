// Vessik Hotkey Bar as installed, beside the stand-in game client: the grid follows the
// hotkeys dump the client writes (tiles for a dump, the note without one, a changed tile
// size drawn from the bindings in memory), both windows take clicks only while unlocked,
// the cast panel counts the incantations and fizzles the client appends to today's log,
// `reset_session` from the pack restarts the session column, and a character switch
// follows the other character's dump and log. Everything is awaited by polling the
// windows, the screen and the files the program keeps; nothing sends input.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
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
// Every change below is answered within a tick or two of a settings watch or a log poll.
constexpr auto CHANGE_TIMEOUT = 15s;

constexpr const wchar_t* GRID_TITLE = L"VessikHotkeyOverlay";
constexpr const wchar_t* PANEL_TITLE = L"VessikHotkeyOverlayCasts";
// The grey bar under each tile that holds its key; the panel's text.
constexpr imaging::Rgb KEY_BAR{222, 222, 222};
constexpr imaging::Rgb PANEL_TEXT{255, 255, 255};
// The panel's header line and the table's heading.
constexpr imaging::Rgb PANEL_HEADER{206, 206, 206};

using test::client_exe;
using test::work_area;
using test::on_screen;
using test::count_of;
using test::helper_exe;
fs::path bar_exe() { return test::installed_exe(L"Vessik Hotkey Bar.exe"); }

// Spells and skills only: no potion, so the slots are the bindings in dump order.
const std::vector<std::string> CORWEN_BINDS = {"Magic Arrow", "Lightning Bolt", "Fireball", "Poison",
                                               "Explosion",   "Weaken",         "Clumsy",   "Paralyze"};
const std::vector<std::string> ILSABET_BINDS = {"Greater Heal", "Smite"};

json dump_of(const std::string& character, const std::vector<std::string>& spells) {
    json bindings = json::array();
    for (std::size_t i = 0; i < spells.size(); ++i)
        bindings.push_back({{"type", "ABILITY"}, {"key", "F" + std::to_string(i + 1)}, {"payload", "Action: " + spells[i]}});
    return {{"character", character}, {"bindings", bindings}};
}

// What the client does: whose dumps it has written and which log lines it has appended
// (lines are appended once each, by place, so the list only grows).
struct Scene {
    std::vector<json> dumps;
    std::vector<json> lines = {json{{"message", "Welcome to Vessik."}}};

    void say(const std::string& message, const std::string& character = "Corwen") {
        lines.push_back({{"message", message}, {"character", character}});
    }
};

std::string scenario_text(const Scene& scene) {
    const json scenario = {
        {"ui_scale", 1.4},
        {"client", {{"width", 640}, {"height", 480}, {"screen_x", 300}, {"screen_y", 150}}},
        {"character", "Corwen"},
        {"config", {{"text_logging", true}}},
        {"log", {{"flush_period_s", 0}, {"lines", scene.lines}}},
        {"hotkey_dumps", scene.dumps},
    };
    return scenario.dump(2);
}

// The grid's size for `tiles` tiles in the given layout: a tile is T wide and T + (T − I)
// tall with I = floor(0.72 T); the grid is always `columns` wide.
SIZE grid_size(int tiles, int tile, int gap, int columns) {
    const int height = tile + (tile - tile * 72 / 100);
    const int rows = (tiles + columns - 1) / columns;
    return SIZE{columns * tile + (columns - 1) * gap, rows * height + (rows - 1) * gap};
}

SIZE size_of(HWND window) {
    const RECT r = test::rect_of(window);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

bool click_through(HWND window) {
    return (static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_TRANSPARENT) != 0;
}

class HotkeyOverlayScenario : public test::ScenarioTest {
protected:
    void SetUp() override {
        make_folders("hotkey_overlay", {bar_exe(), client_exe(), helper_exe()});
        logs_ = local_ / "Vessik_BE" / "Logs";
        // As the pack leaves the file: the log folder and the character chosen, the cast
        // tracker on; a short tick keeps the waits short, and no fade under a still pointer.
        const json values = {
            {"settings_version", 4},
            {"log_dir", path_to_utf8(logs_)},
            {"character", "Corwen"},
            {"poll_interval_s", 0.1},
            {"hover_fade_alpha", 1.0},
            {"overlay_unlocked", false},
            {"reset_session", false},
            {"characters",
             {{"Corwen", {{"tile_size_px", 64}, {"tile_gap_px", 4}, {"columns", 6}, {"cast_tracker_enabled", true}}},
              {"Ilsabet", {{"tile_size_px", 64}, {"tile_gap_px", 4}, {"columns", 6}, {"cast_tracker_enabled", true}}}}},
        };
        ASSERT_TRUE(write_whole_file(state_ / "settings.json", values.dump(2)).ok());
    }
    void TearDown() override { end_test({&bar_}); }

    void write_scene(const Scene& scene) {
        scene_ = scene;
        write_scenario(scenario_text(scene));
    }

    void start_client(const Scene& scene) {
        write_scene(scene);
        start_client_on_scenario();
    }

    // Starts the bar and waits for its grid, shown over the client in front.
    void start_bar() {
        test::ChildOptions options;
        options.environment = {{L"APPDATA", appdata_.native()}, {L"LOCALAPPDATA", local_.native()}};
        options.stderr_file = dir_ / "bar.log";
        options.working_dir = dir_;
        bar_ = test::ChildProcess::start(bar_exe(), options);
        ASSERT_TRUE(bar_.started()) << bar_.failure();
        ASSERT_TRUE(test::wait_until(
            [&] {
                grid_ = test::find_top_level(bar_.pid(), GRID_TITLE);
                panel_ = test::find_top_level(bar_.pid(), PANEL_TITLE);
                return (grid_ != nullptr && panel_ != nullptr) || !bar_.running();
            },
            START_TIMEOUT));
        ASSERT_TRUE(grid_ != nullptr && panel_ != nullptr) << "the program ended early:\n" << log();
        ASSERT_NO_FATAL_FAILURE(bring_client_to_front());
        ASSERT_TRUE(test::wait_until([&] { return IsWindowVisible(grid_) && IsWindowVisible(panel_); }, START_TIMEOUT))
            << "the windows never showed over the client: " << test::front_window() << "\n" << log();
    }

    std::string log() const { return test::read_text_file(dir_ / "bar.log"); }

    json settings() const {
        try {
            return json::parse(test::read_text_file(state_ / "settings.json"));
        } catch (const std::exception&) {
            return json::object();
        }
    }

    // The settings as the program keeps them with one change, written whole as the pack
    // writes them. `character` names the block of a per-character key.
    void set_setting(const std::string& key, const json& value, const std::string& character = "") {
        json values = settings();
        ASSERT_TRUE(values.is_object());
        if (character.empty())
            values[key] = value;
        else
            values["characters"][character][key] = value;
        ASSERT_TRUE(write_whole_file(state_ / "settings.json", values.dump(2)).ok());
    }

    // Waits until `window` is shown and what the screen shows of it satisfies `ok`.
    ::testing::AssertionResult shows(HWND window, const std::function<bool(const imaging::RgbImage&)>& ok,
                                     const std::string& what) {
        imaging::RgbImage last;
        if (test::wait_until(
                [&] {
                    if (!IsWindowVisible(window)) return false;
                    last = on_screen(window);
                    return ok(last);
                },
                CHANGE_TIMEOUT))
            return ::testing::AssertionSuccess();
        const fs::path shot = dir_ / (window == grid_ ? "grid.png" : "panel.png");
        if (!last.empty()) (void)imaging::write_png(shot, last);
        return ::testing::AssertionFailure() << "never showed " << what << " (last look: " << path_to_utf8(shot)
                                             << ", size " << last.width() << " x " << last.height() << ")\nlog:\n"
                                             << log();
    }

    // The grid shows `tiles` tiles of side `tile` in 6 columns: sized for them, anchored at
    // the work area's bottom-right, and every tile's key bar on screen.
    ::testing::AssertionResult grid_shows_tiles(int tiles, int tile) {
        const SIZE want = grid_size(tiles, tile, 4, 6);
        const int bar_inside = (tile - 2) * (tile - tile * 72 / 100 - 2);
        return shows(
            grid_,
            [&](const imaging::RgbImage& p) {
                const int bars = count_of(p, KEY_BAR);
                return p.width() == want.cx && p.height() == want.cy && bars > tiles * bar_inside / 2 &&
                       bars <= tiles * bar_inside;
            },
            std::to_string(tiles) + " tiles of " + std::to_string(tile) + " px (" + std::to_string(want.cx) + " x " +
                std::to_string(want.cy) + ")");
    }

    Scene scene_;
    fs::path logs_;
    test::ChildProcess bar_;
    HWND grid_ = nullptr;
    HWND panel_ = nullptr;
};

TEST_F(HotkeyOverlayScenario, ADumpAppearingTurnsTheNoteIntoItsTilesAtTheBottomRight) {
    ASSERT_NO_FATAL_FAILURE(start_client(Scene{}));
    ASSERT_NO_FATAL_FAILURE(start_bar());
    ASSERT_TRUE(shows(grid_, [](const imaging::RgbImage& p) { return p.width() > 0 && count_of(p, KEY_BAR) == 0; },
                      "the note"));

    Scene scene = scene_;
    scene.dumps.push_back(dump_of("Corwen", CORWEN_BINDS));
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    ASSERT_TRUE(grid_shows_tiles(8, 64));
    const RECT area = work_area();
    const RECT grid = test::rect_of(grid_);
    EXPECT_EQ(grid.right, area.right - 50);
    EXPECT_EQ(grid.bottom, area.bottom - 80);
    // Grained parchment, icons, captions and key labels: many colours, not a flat fill.
    const imaging::RgbImage seen = on_screen(grid_);
    std::set<std::uint32_t> colours;
    for (const imaging::Rgb p : seen.pixels()) colours.insert((p.r << 16) | (p.g << 8) | p.b);
    EXPECT_GT(colours.size(), 200u);
    EXPECT_TRUE(click_through(grid_)) << "locked: the clicks go to the game";
}

// Many players' Windows user names, and so the folders the game keeps its logs in, hold
// letters outside ASCII. The settings carry the folder as UTF-8; read as the ANSI code page it
// would name another folder, and the grid would stay a note.
TEST_F(HotkeyOverlayScenario, ALogFolderWithLettersOutsideAsciiIsFoundAndItsDumpShown) {
    local_ = dir_ / L"Dane Łukasza Zoë 山田";
    ASSERT_TRUE(fs::create_directories(local_));
    logs_ = local_ / "Vessik_BE" / "Logs";
    ASSERT_NO_FATAL_FAILURE(set_setting("log_dir", path_to_utf8(logs_)));

    Scene scene;
    scene.dumps.push_back(dump_of("Corwen", CORWEN_BINDS));
    ASSERT_NO_FATAL_FAILURE(start_client(scene));
    ASSERT_NO_FATAL_FAILURE(start_bar());
    EXPECT_TRUE(grid_shows_tiles(8, 64));
}

TEST_F(HotkeyOverlayScenario, AChangedTileSizeRedrawsFromTheBindingsInMemory) {
    Scene scene;
    scene.dumps.push_back(dump_of("Corwen", CORWEN_BINDS));
    ASSERT_NO_FATAL_FAILURE(start_client(scene));
    ASSERT_NO_FATAL_FAILURE(start_bar());
    ASSERT_TRUE(grid_shows_tiles(8, 64));

    // The dump now holds two bindings but keeps its size and time, as a dump the program
    // has no reason to read again; were it read, the grid would lose its second row.
    const fs::path dump = [&] {
        for (const auto& entry : fs::directory_iterator(logs_))
            if (path_to_utf8(entry.path().filename()).starts_with("Hotkeys ")) return entry.path();
        return fs::path();
    }();
    ASSERT_FALSE(dump.empty());
    const std::string old_text = test::read_text_file(dump);
    const fs::file_time_type old_time = fs::last_write_time(dump);
    std::string new_text = "(ABILITY) /bind F1 -> Action: Magic Arrow\r\n(ABILITY) /bind F2 -> Action: Poison\r\n#";
    ASSERT_LT(new_text.size() + 2, old_text.size());
    new_text += std::string(old_text.size() - new_text.size() - 2, 'x') + "\r\n";
    // Swapped in whole with the old time already on it, so no tick sees a new time.
    const fs::path swap = dump.parent_path() / "swap.tmp";
    ASSERT_TRUE(write_whole_file(swap, new_text).ok());
    fs::last_write_time(swap, old_time);
    ASSERT_TRUE(MoveFileExW(swap.c_str(), dump.c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_EQ(fs::last_write_time(dump), old_time);

    ASSERT_NO_FATAL_FAILURE(set_setting("tile_size_px", 48, "Corwen"));
    EXPECT_TRUE(grid_shows_tiles(8, 48));

    // A new time: now it is read, and shows its two tiles.
    fs::last_write_time(dump, old_time + 5s);
    EXPECT_TRUE(grid_shows_tiles(2, 48));
}

TEST_F(HotkeyOverlayScenario, UnlockingMakesBothWindowsGrabbableAndLockingClickThroughAgain) {
    Scene scene;
    scene.dumps.push_back(dump_of("Corwen", CORWEN_BINDS));
    ASSERT_NO_FATAL_FAILURE(start_client(scene));
    ASSERT_NO_FATAL_FAILURE(start_bar());
    ASSERT_TRUE(grid_shows_tiles(8, 64));
    EXPECT_TRUE(click_through(grid_));
    EXPECT_TRUE(click_through(panel_));
    const imaging::RgbImage locked_panel = on_screen(panel_);

    ASSERT_NO_FATAL_FAILURE(set_setting("overlay_unlocked", true));
    EXPECT_TRUE(test::wait_until([&] { return !click_through(grid_) && !click_through(panel_); }, CHANGE_TIMEOUT))
        << log();
    EXPECT_TRUE(IsWindowVisible(grid_) && IsWindowVisible(panel_));
    // The panel takes a solid backing so there is something to press on.
    EXPECT_TRUE(shows(panel_, [&](const imaging::RgbImage& p) { return count_of(p, {46, 44, 40}) > p.width() * p.height() / 2; },
                      "the unlocked backing"));

    ASSERT_NO_FATAL_FAILURE(set_setting("overlay_unlocked", false));
    EXPECT_TRUE(test::wait_until([&] { return click_through(grid_) && click_through(panel_); }, CHANGE_TIMEOUT))
        << log();
    EXPECT_TRUE(shows(panel_, [&](const imaging::RgbImage& p) { return count_of(p, {46, 44, 40}) == 0; },
                      "the bare text again"));
    EXPECT_EQ(size_of(panel_).cx, locked_panel.width());
}

TEST_F(HotkeyOverlayScenario, IncantationsAndFizzlesInTodaysLogAreCountedInThePanel) {
    Scene scene;
    scene.dumps.push_back(dump_of("Corwen", CORWEN_BINDS));
    ASSERT_NO_FATAL_FAILURE(start_client(scene));
    ASSERT_NO_FATAL_FAILURE(start_bar());
    // The header, and the table's heading with no rows.
    ASSERT_TRUE(shows(
        panel_, [](const imaging::RgbImage& p) { return count_of(p, PANEL_HEADER) > 0 && count_of(p, PANEL_TEXT) == 0; },
        "the header alone"));
    const LONG empty_height = size_of(panel_).cy;

    // Two Lightning Bolts: one row.
    scene.say("(Corwen): * bol flas *");
    scene.say("(Corwen): * bol flas *");
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    ASSERT_TRUE(test::wait_until([&] { return size_of(panel_).cy > empty_height; }, CHANGE_TIMEOUT)) << log();
    const LONG row = size_of(panel_).cy - empty_height;
    const imaging::RgbImage one_row = on_screen(panel_);

    // A fizzle pairs with the cast before it: the same row, its counts drawn anew.
    scene.say("The spell fizzles.");
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    EXPECT_TRUE(shows(
        panel_,
        [&](const imaging::RgbImage& p) {
            return p.height() == one_row.height() && count_of(p, PANEL_TEXT) > count_of(one_row, PANEL_TEXT);
        },
        "the fizzle beside the casts"));

    // Someone else's incantation is not counted; a Fireball of Corwen's is a second row.
    scene.say("(Ilsabet): * pur rel flas *", "Corwen");
    scene.say("(Corwen): * flas bur des *");
    ASSERT_NO_FATAL_FAILURE(write_scene(scene));
    EXPECT_TRUE(test::wait_until([&] { return size_of(panel_).cy == empty_height + 2 * row; }, CHANGE_TIMEOUT))
        << size_of(panel_).cy << " vs " << empty_height << " + 2 x " << row << "\n" << log();
}

TEST_F(HotkeyOverlayScenario, ResetSessionFromThePackRestartsTheSessionColumnAndIsClearedInTheFile) {
    Scene scene;
    scene.dumps.push_back(dump_of("Corwen", CORWEN_BINDS));
    // Each fizzle pairs with the cast just before it.
    for (int i = 0; i < 12; ++i) {
        scene.say("(Corwen): * bol flas *");
        if (i < 11) scene.say("The spell fizzles.");
    }
    ASSERT_NO_FATAL_FAILURE(start_client(scene));
    ASSERT_NO_FATAL_FAILURE(start_bar());
    // "12 (11)" in both columns once the lines are in: the picture stays the same a second.
    imaging::RgbImage counted;
    ASSERT_TRUE(test::wait_until(
        [&] {
            const imaging::RgbImage first = on_screen(panel_);
            std::this_thread::sleep_for(1s);
            counted = on_screen(panel_);
            return IsWindowVisible(panel_) && count_of(counted, PANEL_TEXT) > 0 &&
                   counted.height() == first.height() && count_of(counted, PANEL_TEXT) == count_of(first, PANEL_TEXT);
        },
        CHANGE_TIMEOUT));
    const int text_before = count_of(counted, PANEL_TEXT);

    ASSERT_NO_FATAL_FAILURE(set_setting("reset_session", true));
    EXPECT_TRUE(test::wait_until([&] { return settings().value("reset_session", true) == false; }, CHANGE_TIMEOUT))
        << test::read_text_file(state_ / "settings.json") << "\n" << log();
    EXPECT_NE(log().find("session counts reset"), std::string::npos) << log();
    // The row stays for today's counts; its session column reads 0.
    EXPECT_TRUE(shows(
        panel_,
        [&](const imaging::RgbImage& p) {
            return p.height() == counted.height() && count_of(p, PANEL_TEXT) < text_before - 20;
        },
        "the session column at 0"));
    EXPECT_EQ(settings()["characters"]["Corwen"].value("cast_tracker_enabled", false), true)
        << "the write-back keeps the rest of the file";
}

TEST_F(HotkeyOverlayScenario, WithoutADumpTheNoteSaysWhatToDo) {
    ASSERT_NO_FATAL_FAILURE(start_client(Scene{}));
    ASSERT_NO_FATAL_FAILURE(start_bar());
    ASSERT_TRUE(shows(grid_, [](const imaging::RgbImage& p) { return p.width() > 0 && count_of(p, KEY_BAR) == 0; },
                      "the note"));
    EXPECT_TRUE(test::wait_until(
        [&] { return log().find("no hotkeys dump for character \"Corwen\"") != std::string::npos; }, CHANGE_TIMEOUT))
        << log();
    const SIZE corwen = size_of(grid_);
    const RECT area = work_area();
    EXPECT_EQ(test::rect_of(grid_).right, area.right - 50);

    // The note names the character: a longer name, a wider note.
    ASSERT_NO_FATAL_FAILURE(set_setting("character", "Thorn Aldric of the Long Road"));
    EXPECT_TRUE(test::wait_until([&] { return size_of(grid_).cx > corwen.cx && size_of(grid_).cy == corwen.cy; },
                                 CHANGE_TIMEOUT))
        << log();

    // No log folder: one line more asks for it.
    ASSERT_NO_FATAL_FAILURE(set_setting("log_dir", ""));
    EXPECT_TRUE(test::wait_until([&] { return size_of(grid_).cy > corwen.cy; }, CHANGE_TIMEOUT)) << log();
    EXPECT_TRUE(IsWindowVisible(grid_));
}

TEST_F(HotkeyOverlayScenario, ACharacterSwitchFollowsTheOtherCharactersDumpAndLog) {
    Scene scene;
    scene.dumps.push_back(dump_of("Corwen", CORWEN_BINDS));
    scene.dumps.push_back(dump_of("Ilsabet", ILSABET_BINDS));
    scene.say("(Corwen): * bol flas *");
    scene.say("(Ilsabet): * pur clar *", "Ilsabet");
    scene.say("(Ilsabet): * pur rel flas *", "Ilsabet");
    ASSERT_NO_FATAL_FAILURE(start_client(scene));
    ASSERT_NO_FATAL_FAILURE(start_bar());
    ASSERT_TRUE(grid_shows_tiles(8, 64));
    ASSERT_TRUE(shows(panel_, [](const imaging::RgbImage& p) { return count_of(p, PANEL_TEXT) > 0; },
                      "Corwen's Lightning Bolt"));
    const SIZE corwen_panel = size_of(panel_);

    ASSERT_NO_FATAL_FAILURE(set_setting("character", "Ilsabet"));
    EXPECT_TRUE(grid_shows_tiles(2, 64));
    // Two spell rows (Greater Heal, Smite) against Corwen's one.
    EXPECT_TRUE(test::wait_until([&] { return size_of(panel_).cy > corwen_panel.cy; }, CHANGE_TIMEOUT))
        << size_of(panel_).cy << " vs " << corwen_panel.cy << "\n" << log();

    ASSERT_NO_FATAL_FAILURE(set_setting("character", "Corwen"));
    EXPECT_TRUE(grid_shows_tiles(8, 64));
    EXPECT_TRUE(test::wait_until([&] { return size_of(panel_).cy == corwen_panel.cy; }, CHANGE_TIMEOUT)) << log();
}

}  // namespace
}  // namespace vessik
