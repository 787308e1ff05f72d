/*
 * Tests the map overlay's settings file. load_map_settings on a folder reads or creates the
 * settings file there and returns a LoadedSettings, which holds a store and an optional load
 * error. The store's edit writes every known key back in a fixed order, and reload_if_changed
 * picks up writes made by other processes. The usable_* helpers apply minimums where values are
 * used, while the file keeps what it was given. The fixture collects log lines through
 * set_log_sink, and each of its writes bumps the file time so a change is always seen.
 */
#include "map_overlay/settings.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_common/logging.hpp"
#include "scratch_folder.hpp"

namespace vessik::map {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScratchFolder;

// This is the key order of every save and of the shipped example. keys_of lists keys in the order
// the Json object iterates them, so comparing the two checks that order.
const std::vector<std::string> FILE_ORDER = {
    "settings_version", "log_dir",   "window_x",    "window_y",        "window_w",
    "window_h",         "center_x",  "center_y",    "zoom",            "collapsed",
    "puck_x",           "puck_y",    "pins",        "show_marker",     "show_pin_labels",
    "stale_after_minutes", "poll_interval_s", "sync_now"};

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

bool has_line(const std::vector<std::string>& log, const std::string& text) {
    for (const auto& line : log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class MapSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is installed per test so each test sees only its own log lines. TearDown puts
        // back an empty sink so that no later logging writes into a destroyed fixture's vector.
        set_log_sink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override { set_log_sink({}); }

    // Written as another process would; the time moves on so a coarse clock cannot hide it.
    void write(const std::string& text) {
        testing::write_text(path_, text);
        // Each write adds one more second than the previous one, so two writes in the same test
        // always get different modification times.
        fs::last_write_time(path_, fs::last_write_time(path_) + std::chrono::seconds(++writes_));
    }
    LoadedSettings loaded() { return load_map_settings(scratch_.path()); }
    Json on_disk() const { return parse_json_text(read_text(path_)).value; }

    ScratchFolder scratch_;
    // Members initialise in declaration order, so scratch_ must come before path_, which is built
    // from it.
    fs::path path_ = scratch_ / SETTINGS_FILE_NAME;
    std::vector<std::string> log_;
    int writes_ = 0;
};

TEST(MapSettingsExample, ShippedFileIsWhatTheSchemaWrites) {
    // The pack takes its defaults from the shipped example; it must never drift from the code.
    const fs::path shipped = fs::path(VESSIK_DATA_DIR) / "map_overlay" / SETTINGS_EXAMPLE_FILE_NAME;
    ASSERT_TRUE(fs::exists(shipped)) << shipped;
    EXPECT_EQ(read_text(shipped), example_settings_text());
    // The example's keys must also come out in FILE_ORDER.
    EXPECT_EQ(keys_of(parse_json_text(example_settings_text()).value), FILE_ORDER);
}

TEST_F(MapSettingsFile, MissingFileIsCreatedWithTheDefaults) {
    ASSERT_FALSE(fs::exists(path_));
    const LoadedSettings s = loaded();
    EXPECT_EQ(s.load_error, std::nullopt);
    EXPECT_EQ(s.store.values(), Settings{});
    ASSERT_TRUE(fs::exists(path_));
    EXPECT_EQ(keys_of(on_disk()), FILE_ORDER);
    // The defaults written to a new file: the centre of 2643.0 is half of MAP_SIDE_PX, as the last
    // check shows, and a zoom of 0.0 means "not set yet", which the view's clamp turns into the
    // fit zoom.
    EXPECT_EQ(on_disk(), Json::parse(R"({"settings_version": 1, "log_dir": "", "window_x": 120, "window_y": 120,
        "window_w": 900, "window_h": 680, "center_x": 2643.0, "center_y": 2643.0, "zoom": 0.0,
        "collapsed": false, "puck_x": 40, "puck_y": 300, "pins": [], "show_marker": true,
        "show_pin_labels": true, "stale_after_minutes": 15.0, "poll_interval_s": 3.0, "sync_now": false})"));
    // Opens fitted, on the picture's middle.
    EXPECT_LE(s.store->zoom, 0.0);
    EXPECT_EQ(s.store->center_x, MAP_SIDE_PX / 2.0);
}

// A non-object and truncated JSON both give default values, a load error kept for the whole run,
// and a log line. The broken text stays on disk until the next save.
TEST_F(MapSettingsFile, BrokenFileAtStartUpGivesDefaultsAndAnErrorHeldForTheRun) {
    const struct {
        const char* name;
        const char* text;
        const char* error;  // part of the held error
        const char* log;
    } cases[] = {
        {"a list", "[1, 2, 3]", "the file is not a JSON object", "settings.json is not an object, using defaults"},
        {"cut short", R"({"log_dir": "C:\\Logs", )", "", "settings.json unreadable ("},
    };
    for (const auto& c : cases) {
        log_.clear();
        write(c.text);
        LoadedSettings s = loaded();
        EXPECT_EQ(s.store.values(), Settings{}) << c.name;
        ASSERT_TRUE(s.load_error.has_value()) << c.name;
        EXPECT_FALSE(s.load_error->empty()) << c.name;
        EXPECT_NE(s.load_error->find(c.error), std::string::npos) << c.name << ": " << *s.load_error;
        EXPECT_TRUE(has_line(log_, c.log)) << c.name;
        EXPECT_EQ(read_text(path_), c.text) << c.name << ": a broken file is left until the overlay saves";

        // Mended on disk: the values come in, the start-up error stays for the log folder window.
        write(R"({"log_dir": "D:\\Vessik\\logs"})");
        // An empty string from reload_if_changed means the reload succeeded. The mended value is
        // read in, but the start-up load_error is not cleared.
        EXPECT_EQ(s.store.reload_if_changed(), "") << c.name;
        EXPECT_EQ(s.store->log_dir, "D:\\Vessik\\logs") << c.name;
        EXPECT_TRUE(s.load_error.has_value()) << c.name;
        EXPECT_TRUE(has_line(log_, "settings: reloaded from disk")) << c.name;
    }
}

// The minimums (width 360, height 280, poll 1.0 s) apply only through the usable_* helpers. Saving
// an unrelated change writes the stored 100, 90 and 0.2 back as they were.
TEST_F(MapSettingsFile, MinimumsApplyWhereUsedAndTheFileKeepsItsValue) {
    write(R"({"window_w": 100, "window_h": 90, "poll_interval_s": 0.2})");
    LoadedSettings s = loaded();
    EXPECT_EQ(s.load_error, std::nullopt);
    EXPECT_EQ(s.store->window_w, 100);
    EXPECT_EQ(usable_window_w(s.store->window_w), 360);
    EXPECT_EQ(usable_window_h(s.store->window_h), 280);
    EXPECT_EQ(usable_poll_s(s.store->poll_interval_s), 1.0);

    // A save of something else (a pan) leaves the small window in the file.
    ASSERT_TRUE(s.store.edit([](Settings& v) { v.center_x = 1000.5; }));
    EXPECT_EQ(on_disk()["window_w"], 100);
    EXPECT_EQ(on_disk()["poll_interval_s"], 0.2);
    EXPECT_EQ(on_disk()["center_x"], 1000.5);
}

TEST(MapSettingsMinimums, AtAndAroundTheirBounds) {
    const struct {
        int w, h;
        int used_w, used_h;
    } windows[] = {{100, 100, 360, 280}, {359, 279, 360, 280}, {360, 280, 360, 280},
                   {900, 680, 900, 680}, {-5, 0, 360, 280}};
    for (const auto& c : windows) {
        EXPECT_EQ(usable_window_w(c.w), c.used_w) << c.w;
        EXPECT_EQ(usable_window_h(c.h), c.used_h) << c.h;
    }
    const struct {
        double poll, used;
    } polls[] = {{0.2, 1.0}, {0.0, 1.0}, {-3.0, 1.0}, {1.0, 1.0}, {1.5, 1.5}, {3.0, 3.0}};
    for (const auto& c : polls) EXPECT_EQ(usable_poll_s(c.poll), c.used) << c.poll;
    Settings s;
    s.stale_after_minutes = 2.5;
    // stale_after_s converts minutes to seconds: 2.5 × 60 = 150, and the default 15 gives 900.
    EXPECT_EQ(stale_after_s(s), 150.0);
    EXPECT_EQ(stale_after_s(Settings{}), 900.0);
}

// Loading alone never rewrites the file, so an unknown key survives until the first edit. That
// save writes only the keys in FILE_ORDER, which drops it.
TEST_F(MapSettingsFile, UnknownKeyIsGoneAfterTheNextSave) {
    write(R"({"zoom": 0.5, "legacy_theme": "dark"})");
    LoadedSettings s = loaded();
    EXPECT_EQ(s.store->zoom, 0.5);
    EXPECT_TRUE(on_disk().contains("legacy_theme")) << "loading alone does not rewrite the file";
    ASSERT_TRUE(s.store.edit([](Settings& v) { v.collapsed = true; }));
    EXPECT_FALSE(on_disk().contains("legacy_theme"));
    EXPECT_EQ(keys_of(on_disk()), FILE_ORDER);
}

// Pins are kept as the raw JSON list, with broken entries included. Only a value that is not a
// list is replaced by an empty list, and the other keys are still read either way.
TEST_F(MapSettingsFile, PinsAreKeptAsTheListTheFileHolds) {
    const struct {
        const char* name;
        const char* pins;
        const char* kept;
    } cases[] = {
        {"pins in order",
         R"([{"pin_id": "pin1", "name": "Harbour", "map_x": 10.5, "map_y": 20.0},
             {"pin_id": "pin3", "name": "", "map_x": 1, "map_y": 2}])",
         R"([{"pin_id": "pin1", "name": "Harbour", "map_x": 10.5, "map_y": 20.0},
             {"pin_id": "pin3", "name": "", "map_x": 1, "map_y": 2}])"},
        // Sorting out broken entries is the pin store's job; the settings lose nothing.
        {"a broken entry stays for the pin store",
         R"([{"pin_id": "pin1", "map_y": 2}, 7, {"pin_id": "pin2", "map_x": "5", "map_y": 6}])",
         R"([{"pin_id": "pin1", "map_y": 2}, 7, {"pin_id": "pin2", "map_x": "5", "map_y": 6}])"},
        {"not a list", R"({"pin_id": "pin1"})", "[]"},
        {"empty", "[]", "[]"},
    };
    for (const auto& c : cases) {
        write(std::string(R"({"zoom": 2.0, "pins": )") + c.pins + "}");
        LoadedSettings s = loaded();
        EXPECT_EQ(s.load_error, std::nullopt) << c.name;
        EXPECT_EQ(s.store->pins, Json::parse(c.kept)) << c.name;
        EXPECT_EQ(s.store->zoom, 2.0) << c.name << ": the other keys are read";
    }
}

TEST_F(MapSettingsFile, SavedPinsWriteTheirMembersInOrder) {
    LoadedSettings s = loaded();
    ASSERT_TRUE(s.store.edit([](Settings& v) {
        Json pin = Json::object();
        pin[PIN_ID_KEY] = "pin1";
        pin[PIN_NAME_KEY] = "Mill";
        pin[PIN_MAP_X_KEY] = 12.25;
        pin[PIN_MAP_Y_KEY] = 40.0;
        v.pins.push_back(pin);
    }));
    const std::string text = read_text(path_);
    // Pins are written with two-space indents and their members in the order id, name, x, y. 40.0
    // keeps its ".0", and reading the file back gives the same list.
    EXPECT_NE(text.find("\"pins\": [\n    {\n      \"pin_id\": \"pin1\",\n      \"name\": \"Mill\",\n"
                        "      \"map_x\": 12.25,\n      \"map_y\": 40.0\n    }\n  ]"),
              std::string::npos)
        << text;
    EXPECT_EQ(loaded().store->pins, s.store->pins);
}

// The overlay clears sync_now by saving through edit, and the other values in the file, such as
// log_dir, are written back unchanged.
TEST_F(MapSettingsFile, SyncNowIsReadAndClearedByTheOverlay) {
    write(R"({"sync_now": true, "log_dir": "E:\\logs"})");
    LoadedSettings s = loaded();
    EXPECT_TRUE(s.store->sync_now);
    ASSERT_TRUE(s.store.edit([](Settings& v) { v.sync_now = false; }));
    EXPECT_EQ(on_disk()["sync_now"], false);
    EXPECT_EQ(on_disk()["log_dir"], "E:\\logs");
}

TEST(MapShippedFiles, ResolvedInsideTheDataFolder) {
    const fs::path data = fs::path("portable") / "map_overlay";
    // Each shipped file is found under a fixed subfolder of the data folder passed in.
    const ShippedPaths p = shipped_paths(data);
    EXPECT_EQ(p.map_picture, data / "map" / "vessik_world_map_orvane_v1_5.png");
    EXPECT_EQ(p.registration, data / "map" / "world_map_registration.json");
    EXPECT_EQ(p.font, data / "fonts" / "DejaVuSans.ttf");
    EXPECT_EQ(p.window_icon, data / "icons" / "app" / "map.ico");
    EXPECT_EQ(p.app_picture, data / "icons" / "app" / "map.png");
}

TEST(MapVersionAndCredits, MenuLines) {
    EXPECT_EQ(version(), "2.3.0");
    EXPECT_EQ(version_line(), "Map overlay v2.3.0");
    // The menu line orders the parts attribution, edition, byline, while credit_parts returns them
    // as attribution, byline, edition.
    EXPECT_EQ(menu_credit_line(), std::string(CREDIT_ATTRIBUTION) + " — " + std::string(CREDIT_EDITION) + " · " +
                                      std::string(CREDIT_BYLINE));
    const auto parts = credit_parts();
    EXPECT_EQ(parts[0], CREDIT_ATTRIBUTION);
    EXPECT_EQ(parts[1], CREDIT_BYLINE);
    EXPECT_EQ(parts[2], CREDIT_EDITION);
    EXPECT_TRUE(CREDIT_ATTRIBUTION.starts_with("Map by "));
    EXPECT_TRUE(CREDIT_BYLINE.starts_with("Built by "));
}

}  // namespace
}  // namespace vessik::map
