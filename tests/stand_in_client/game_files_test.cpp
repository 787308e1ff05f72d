// The game's files as the stand-in client writes them, read back through the system's own
// parsers of those files.
#include "stand_in_client/scene/game_files.hpp"

#include <atomic>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "hotkey_overlay/hotkeys_dump.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/game_config.hpp"
#include "base/whole_file.hpp"

#include "scratch_folder.hpp"

namespace vessik::stand_in {
namespace {

namespace fs = std::filesystem;

using Scratch = vessik::testing::ScratchFolder;

// Returns the file's text, or a marker holding the read error, so a failed read shows up as a
// mismatched string in EXPECT_EQ rather than stopping the test.
std::string read(const fs::path& p) {
    const auto r = read_whole_file(p);
    return r.ok() ? *r : std::string("<unreadable: ") + r.error() + ">";
}

// Base scenario that the tests copy and then change: UI scale 1.2, character "Corwen", an open
// party window at (22, 353) and one inventory list.
Scenario party_scenario() {
    Scenario s;
    s.ui_scale = 1.2;
    s.character = "Corwen";
    s.party = PartyWindow{};
    s.party->position = {22, 353};
    s.inventory = InventoryWindow{};
    s.inventory->lists = {InventoryList{}};
    return s;
}

// Fixed local time passed to every apply; the "2024-05-01" in the expected file names and the
// 12:00:00 stamp on lines without a stamp of their own both come from it.
const LocalTime NOON = make_local_time(LocalDate{std::chrono::year{2024}, std::chrono::May, std::chrono::day{1}}, 12, 0, 0);

// An extra key wins over the value the writer would put there. The commented-out "##
// USE_OPTIONAL_PATH=1" line must not count, so the key keeps its written "0".
TEST(ConfigText, ReadsBackThroughTheClientsGrammar) {
    Scenario s = party_scenario();
    s.config.extra = {{"OPTION_UI_SCALE", "abc"}, {"NEW_KEY", "a=b"}};
    s.config.extra_lines = {"## USE_OPTIONAL_PATH=1"};
    const std::string text = config_text(s, "");
    const GameConfig cfg = parse_config(text);
    EXPECT_EQ(cfg.at("PARTY_WINDOW"), "OPEN");
    EXPECT_EQ(party_window_position(cfg), (std::pair{22, 353}));
    EXPECT_EQ(cfg.at("OPTION_UI_SCALE"), "abc") << "an extra key replaces the written one";
    EXPECT_EQ(cfg.at("NEW_KEY"), "a=b");
    EXPECT_EQ(cfg.at("USE_OPTIONAL_PATH"), "0");
    EXPECT_EQ(cfg.at("OPTION_LOG_TEXT"), "1");
    EXPECT_EQ(cfg.at("UI_FONT"), "DejaVu Sans");
    // Walks every '\n' in the text and checks that the character before it is '\r'.
    for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
        ASSERT_EQ(text[i - 1], '\r') << "every line ends in CR LF";
}

// Each check writes the config again and parses it. A config_position replaces the window
// position, and config_position_saved = false leaves no position for party_window_position to read
// back.
TEST(ConfigText, PartyWindowStates) {
    Scenario s = party_scenario();
    EXPECT_DOUBLE_EQ(ui_scale(parse_config(config_text(s, ""))), 1.2);
    s.party->open = false;
    EXPECT_FALSE(party_window_open(parse_config(config_text(s, ""))));
    s.party->open = true;
    s.party->config_position = UnitPoint{5, 3};
    EXPECT_EQ(party_window_position(parse_config(config_text(s, ""))), (std::pair{5, 3}));
    s.party->config_position_saved = false;
    EXPECT_FALSE(party_window_position(parse_config(config_text(s, ""))));
}

// A hotkeys dump name must not parse as a day log name, so the log reader passes over dump files
// kept in the same folder.
TEST(GameFileNames, MatchTheReadersNames) {
    const auto log = parse_day_log_name(day_log_file_name("2024-05-01", "Ann Lee"));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->date, "2024-05-01");
    EXPECT_EQ(log->character, "Ann Lee");
    const auto dump = hotkey::parse_dump_name(hotkeys_dump_file_name("2024-05-01", "Ann Lee"));
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->character, "Ann Lee");
    EXPECT_FALSE(parse_day_log_name(hotkeys_dump_file_name("2024-05-01", "Ann Lee")));
}

// Round trip: the stamp is parsed and then formatted back to the same text, and the message comes
// back unchanged.
TEST(DayLogLine, ReadsBack) {
    const auto line = parse_day_log_line(day_log_line("2024-05-01 23:59:50", "(Corwen): * bol flas *"));
    ASSERT_TRUE(line);
    EXPECT_EQ(format_date_time(line->stamp), "2024-05-01 23:59:50");
    EXPECT_EQ(line->message, "(Corwen): * bol flas *");
}

// The dump reader drops the "Action: " prefix from the ABILITY line and splits only at the first "
// -> ", so "/Hiding -> now" keeps its inner arrow. The raw "# comment" line yields no binding.
TEST(HotkeysDump, ReadsBackAndCanBeCaughtMidWrite) {
    HotkeyDumpSettings dump;
    dump.bindings = {{"ABILITY", "F1", "Action: Magic Arrow"}, {"TEXT", "CTRL 9", "/Hiding -> now"}};
    dump.raw_lines = {"# comment"};
    const std::string text = hotkeys_dump_text(dump);
    EXPECT_EQ(text, "(ABILITY) /bind F1 -> Action: Magic Arrow\r\n(TEXT) /bind CTRL 9 -> /Hiding -> now\r\n# comment\r\n");
    // HotkeyBinding is built as {key, kind, text}, while the dump settings above are built as
    // {kind, key, text}.
    const std::vector<hotkey::HotkeyBinding> expected{{"F1", "ABILITY", "Magic Arrow"}, {"CTRL 9", "TEXT", "/Hiding -> now"}};
    EXPECT_EQ(hotkey::parse_hotkey_text(text), expected);
    dump.unterminated_last_line = true;
    // The terminated text ends in "# comment\r\n", which is 11 characters. Without the CR LF the
    // output is 2 characters shorter, so the tail from text.size() - 11 is exactly "# comment".
    EXPECT_EQ(hotkeys_dump_text(dump).substr(text.size() - 11), "# comment") << "no line end after the last line";
}

TEST(GameFileWriter, WritesConfigAndDumpsIntoTheGameFolder) {
    Scratch scratch;
    Scenario s = party_scenario();
    s.hotkey_dumps = {HotkeyDumpSettings{}};
    s.hotkey_dumps[0].bindings = {{"ABILITY", "F1", "Action: Magic Arrow"}};
    GameFileWriter writer(scratch.path());
    // apply returns an empty collection on success. Its last argument is the test's clock in
    // seconds.
    EXPECT_TRUE(writer.apply(s, NOON, 0.0).empty());
    const fs::path config = scratch.path() / "Vessik_BE" / "config.cfg";
    EXPECT_EQ(party_window_position(parse_config(read(config))), (std::pair{22, 353}));
    const fs::path dump = scratch.path() / "Vessik_BE" / "Logs" / "Hotkeys 2024-05-01 - Corwen.txt";
    EXPECT_EQ(hotkey::parse_hotkey_file(dump).value().size(), 1u);

    // A changed scenario rewrites the config; the environment's own lookup finds it.
    s.party->position = {40, 50};
    EXPECT_TRUE(writer.apply(s, NOON, 1.0).empty());
    // With LOCALAPPDATA pointing at the scratch root, the reader's own path lookup must land on
    // the file the writer just rewrote.
    const Environment env{{"LOCALAPPDATA", scratch.path().string()}};
    EXPECT_EQ(resolve_config_path(env), config);
    EXPECT_EQ(party_window_position(load_config(resolve_config_path(env))), (std::pair{40, 50}));
}

// With a redirect set, the first apply writes a bootstrap config whose OPTIONAL_PATH points at
// "Moved". Later writes go to the moved config, so the bootstrap keeps the first position, (22,
// 353), while the moved file and the logs folder follow the redirect.
TEST(GameFileWriter, RedirectLeavesTheBootstrapStale) {
    Scratch scratch;
    Scenario s = party_scenario();
    s.config.redirect = ConfigRedirect{"Moved", "1"};
    GameFileWriter writer(scratch.path());
    EXPECT_TRUE(writer.apply(s, NOON, 0.0).empty());
    s.party->position = {7, 8};
    EXPECT_TRUE(writer.apply(s, NOON, 1.0).empty());

    const GameConfig bootstrap = parse_config(read(scratch.path() / "Vessik_BE" / "config.cfg"));
    EXPECT_EQ(party_window_position(bootstrap), (std::pair{22, 353}));
    EXPECT_EQ(fs::path(bootstrap.at("OPTIONAL_PATH")), scratch.path() / "Moved");
    const Environment env{{"LOCALAPPDATA", scratch.path().string()}};
    EXPECT_EQ(resolve_config_path(env), scratch.path() / "Moved" / "config.cfg");
    EXPECT_EQ(party_window_position(load_config(resolve_config_path(env))), (std::pair{7, 8}));
    EXPECT_EQ(writer.folders().logs_dir, scratch.path() / "Moved" / "Logs");
}

// With a period of 2 s and apply at t = 10, nothing is written until the tick at t = 12. The line
// has no stamp, so it takes NOON and is written as "[stamp]:  text" with two spaces and CR LF.
TEST(GameFileWriter, LogLinesReachTheDiskAtTheFlushAndOnlyOnce) {
    Scratch scratch;
    Scenario s = party_scenario();
    s.log.flush_period_s = 2.0;
    s.log.lines = {LogLine{"64 N by 1296 E", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    GameFileWriter writer(scratch.path());
    ASSERT_TRUE(writer.apply(s, NOON, 10.0).empty());
    const fs::path log = scratch.path() / "Vessik_BE" / "Logs" / "Log 2024-05-01 - Corwen.txt";
    EXPECT_FALSE(fs::exists(log)) << "nothing before the first flush";
    EXPECT_TRUE(writer.tick(11.0).empty());
    EXPECT_FALSE(fs::exists(log));
    EXPECT_TRUE(writer.tick(12.0).empty());
    EXPECT_EQ(read(log), "[2024-05-01 12:00:00]:  64 N by 1296 E\r\n");

    // The same scenario again appends nothing; a grown one appends its new lines.
    ASSERT_TRUE(writer.apply(s, NOON, 12.5).empty());
    // Applying an unchanged scenario again must not queue its lines a second time; only this added
    // line is new. The tick at 14 is one period after the flush at 12.
    s.log.lines.push_back(LogLine{"The spell fizzles.", "2024-05-01 12:00:05", std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt});
    ASSERT_TRUE(writer.apply(s, NOON, 13.0).empty());
    writer.tick(14.0);
    EXPECT_EQ(read(log), "[2024-05-01 12:00:00]:  64 N by 1296 E\r\n[2024-05-01 12:00:05]:  The spell fizzles.\r\n");
}

// split_at cuts a line's bytes: the first flush writes only that many and stops there, even though
// another line is waiting. The rest goes out at the next flush. At 5 bytes the file holds "[2024";
// at the line's length it holds the line without CR LF; one more byte adds the '\r'.
TEST(GameFileWriter, SplitLineEndsAFlushInsideIt) {
    struct Case {
        int split_at;
        const char* after_first_flush;
    };
    const std::string line = "[2024-05-01 12:00:00]:  Critical Hit!";
    const Case cases[] = {
        {5, "[2024"},
        {static_cast<int>(line.size()), "[2024-05-01 12:00:00]:  Critical Hit!"},
        {static_cast<int>(line.size()) + 1, "[2024-05-01 12:00:00]:  Critical Hit!\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.split_at);
        Scratch scratch;
        Scenario s = party_scenario();
        s.log.flush_period_s = 1.0;
        s.log.lines = {LogLine{"Critical Hit!", "2024-05-01 12:00:00", std::nullopt, std::nullopt, std::nullopt, c.split_at},
                       LogLine{"Backstab!", "2024-05-01 12:00:00", std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
        GameFileWriter writer(scratch.path());
        ASSERT_TRUE(writer.apply(s, NOON, 0.0).empty());
        writer.tick(1.0);
        const fs::path log = scratch.path() / "Vessik_BE" / "Logs" / "Log 2024-05-01 - Corwen.txt";
        EXPECT_EQ(read(log), c.after_first_flush);
        writer.tick(2.0);
        EXPECT_EQ(read(log), line + "\r\n[2024-05-01 12:00:00]:  Backstab!\r\n");
    }
}

// A flush period of 0 writes at apply time. The fourth field sends a line to another day's file.
// The third field is used as written, even its impossible 2024-02-30 stamp. The fifth field names
// another character, and that file's date still comes from NOON.
TEST(GameFileWriter, LinesGoToTheirDaysFileAndNowhereWithLoggingOff) {
    Scratch scratch;
    Scenario s = party_scenario();
    s.log.flush_period_s = 0.0;
    s.log.lines = {LogLine{"late", "2024-05-01 23:59:50", std::nullopt, "2024-05-02", std::nullopt, std::nullopt},
                   LogLine{"", std::nullopt, "[2024-02-30 10:00:00]:  x", std::nullopt, "Bo", std::nullopt}};
    GameFileWriter writer(scratch.path());
    ASSERT_TRUE(writer.apply(s, NOON, 0.0).empty());
    const fs::path logs = scratch.path() / "Vessik_BE" / "Logs";
    EXPECT_EQ(read(logs / "Log 2024-05-02 - Corwen.txt"), "[2024-05-01 23:59:50]:  late\r\n");
    EXPECT_EQ(read(logs / "Log 2024-05-01 - Bo.txt"), "[2024-02-30 10:00:00]:  x\r\n");

    // With text logging off, no Logs folder is made at all, and the config records OPTION_LOG_TEXT
    // as "0".
    Scratch quiet;
    s.config.text_logging = false;
    GameFileWriter silent(quiet.path());
    ASSERT_TRUE(silent.apply(s, NOON, 0.0).empty());
    EXPECT_FALSE(fs::exists(quiet.path() / "Vessik_BE" / "Logs"));
    EXPECT_EQ(parse_config(read(quiet.path() / "Vessik_BE" / "config.cfg")).at("OPTION_LOG_TEXT"), "0");
}

// A failed append reports an error from tick and leaves the segment queued. Once the blocking
// folder is gone, the next tick writes the line, and writes it only once.
TEST(GameFileWriter, AFailedAppendKeepsItsLine) {
    Scratch scratch;
    Scenario s = party_scenario();
    s.log.flush_period_s = 1.0;
    s.log.lines = {LogLine{"kept", "2024-05-01 12:00:00", std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    GameFileWriter writer(scratch.path());
    ASSERT_TRUE(writer.apply(s, NOON, 0.0).empty());
    // A folder where the log file should be makes the append fail.
    const fs::path log = scratch.path() / "Vessik_BE" / "Logs" / "Log 2024-05-01 - Corwen.txt";
    fs::create_directories(log);
    EXPECT_FALSE(writer.tick(1.0).empty());
    EXPECT_EQ(writer.queued_segments(), 1u);
    fs::remove(log);
    EXPECT_TRUE(writer.tick(2.0).empty());
    EXPECT_EQ(read(log), "[2024-05-01 12:00:00]:  kept\r\n");
}

}  // namespace
}  // namespace vessik::stand_in
