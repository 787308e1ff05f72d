/*
 * Tests the reader of the game's hotkey dumps. parse_hotkey_text turns text into HotkeyBinding
 * values and logs one numbered warning for each line it cannot parse. parse_hotkey_file adds
 * reading the file, a size limit and the rule for an unterminated last line. parse_dump_name and
 * find_newest_dump choose which dump file belongs to a character, and normalize_key_label turns a
 * raw key into the form shown on a tile. A LogCapture in each test collects the log records so
 * warnings can be counted.
 */
#include "hotkey_overlay/hotkeys_dump.hpp"

#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "overlay_common/day_log.hpp"
#include "test_support.hpp"

namespace vessik::hotkey {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::LogCapture;
using test::ScratchDir;

// One dump line and the binding it should give, or nullopt when the line must be rejected with a
// warning.
struct LineCase {
    const char* line;
    std::optional<HotkeyBinding> expected;
};

// The cases show the accepted grammar. The type must be exactly ABILITY or TEXT, in upper case and
// in parentheses, followed by /bind and whitespace. The key may have at most one modifier. After
// the arrow comes a non-empty payload, trimmed of surrounding spaces.
TEST(HotkeyDumpText, LineShapes) {
    const LineCase cases[] = {
        {"(ABILITY) /bind F1 -> Action: Magic Arrow", HotkeyBinding{"F1", "ABILITY", "Magic Arrow"}},
        {"(TEXT) /bind CTRL 9 -> /Hiding", HotkeyBinding{"CTRL 9", "TEXT", "/Hiding"}},
        {"  (TEXT)/bind\tF2->  say hi  ", HotkeyBinding{"F2", "TEXT", "say hi"}},
        // Only an ABILITY loses the "Action:" prefix.
        {"(TEXT) /bind F3 -> Action: wave", HotkeyBinding{"F3", "TEXT", "Action: wave"}},
        {"(ABILITY) /bind F4 -> action: Poison", HotkeyBinding{"F4", "ABILITY", "action: Poison"}},
        // The first arrow after the key splits; the payload keeps the others.
        {"(TEXT) /bind F5 -> go -> there", HotkeyBinding{"F5", "TEXT", "go -> there"}},
        {"(TEXT) /bind ALT 1->x", HotkeyBinding{"ALT 1", "TEXT", "x"}},
        {"(ability) /bind F1 -> Action: Poison", std::nullopt},
        {"(ABILITY) /bind CTRL ALT 1 -> Action: Poison", std::nullopt},
        {"(ABILITY) /bindF1 -> Action: Poison", std::nullopt},
        {"(ABILITY) /bind F1 Action: Poison", std::nullopt},
        {"(ABILITY) /bind -> Action: Poison", std::nullopt},
        {"(ABILITY) /bind F1 ->", std::nullopt},
        {"(MACRO) /bind F1 -> x", std::nullopt},
        {"ABILITY /bind F1 -> x", std::nullopt},
    };
    // Each case gets a fresh LogCapture, so a rejected line must log exactly one warning and an
    // accepted line none.
    for (const LineCase& c : cases) {
        LogCapture log;
        const auto got = parse_hotkey_text(c.line);
        if (c.expected) {
            EXPECT_THAT(got, ElementsAre(*c.expected)) << c.line;
            EXPECT_TRUE(log.lines().empty()) << c.line;
        } else {
            EXPECT_TRUE(got.empty()) << c.line;
            ASSERT_EQ(log.lines().size(), 1u) << c.line;
            EXPECT_THAT(log.lines()[0], HasSubstr(" hotkey_overlay.parser WARNING hotkey dump line 1: "
                                                  "unparseable, skipped: '"))
                << c.line;
        }
    }
}

TEST(HotkeyDumpText, SkipsBlankAndCommentLinesSilentlyAndKeepsFileOrder) {
    LogCapture log;
    const auto got = parse_hotkey_text(
        "# mine\r\n\r\n(TEXT) /bind F2 -> b\r(TEXT) /bind F1 -> a\n  \n(TEXT) /bind F3 -> c\vjunk\f");
    EXPECT_THAT(got, ElementsAre(HotkeyBinding{"F2", "TEXT", "b"}, HotkeyBinding{"F1", "TEXT", "a"},
                                 HotkeyBinding{"F3", "TEXT", "c"}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], HasSubstr("hotkey dump line 7: unparseable, skipped: 'junk'"));
}

TEST(HotkeyDumpFile, UnterminatedLastLineIsDroppedWithWarning) {
    LogCapture log;
    const auto path = test::fixture("Hotkeys 2025-03-14 - Corwen.txt");
    const auto r = parse_hotkey_file(path);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 8u);
    EXPECT_EQ(r->front(), (HotkeyBinding{"F1", "ABILITY", "Magic Arrow"}));
    EXPECT_EQ(r->back(), (HotkeyBinding{"SHIFT F2", "TEXT", "say hello -> everyone"}));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_THAT(log.lines()[1], HasSubstr("hotkey dump line 9: unparseable, skipped: "
                                          "'(ability) /bind F5 -> Action: Poison'"));
    EXPECT_THAT(log.lines()[0],
                HasSubstr(path_to_utf8(path) +
                          ": last line has no line terminator (write in progress?), dropped: "
                          "'(ABILITY) /bind F7 -> Action: Ligh'"));
}

// A trailing CR or LF alone is enough for the last line to count. An empty file succeeds with no
// bindings; it is not an error.
TEST(HotkeyDumpFile, LineEndsDecideWhetherTheLastLineCounts) {
    LogCapture log;
    ScratchDir dir;
    struct Case {
        const char* bytes;
        size_t bindings;
    } cases[] = {
        {"(TEXT) /bind F1 -> a\r", 1},
        {"(TEXT) /bind F1 -> a\n", 1},
        {"(TEXT) /bind F1 -> a\r\n(TEXT) /bind F2 -> b", 1},
        {"(TEXT) /bind F1 -> a", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        const auto p = dir.write("Hotkeys 2025-01-01 - A.txt", c.bytes);
        const auto r = parse_hotkey_file(p);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->size(), c.bindings) << c.bytes;
    }
}

TEST(HotkeyDumpFile, BytesAboveAsciiBecomeReplacementCharacters) {
    ScratchDir dir;
    const auto p = dir.write("d.txt", "(TEXT) /bind F1 -> caf\xE9\r\n");
    const auto r = parse_hotkey_file(p);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 1u);
    // The single byte 0xE9 becomes U+FFFD, which is three bytes in UTF-8, so the payload grows
    // from four bytes to six.
    EXPECT_EQ((*r)[0].payload, "caf\xEF\xBF\xBD");
}

TEST(HotkeyDumpFile, UnreadableDumpIsAnErrorNotAnEmptyList) {
    ScratchDir dir;
    const auto huge = dir.write("Hotkeys 2025-01-01 - Big.txt", "(TEXT) /bind F1 -> a\r\n");
    std::filesystem::resize_file(huge, MAX_HOTKEYS_DUMP_BYTES + 1);  // sparse: refused unread
    // A missing file, a directory and an oversize file all give an error that names the path. A
    // caller can therefore tell a failed read from a dump with no bindings.
    for (const auto& p : {dir.path() / "missing.txt", dir.path(), huge}) {
        const auto r = parse_hotkey_file(p);
        ASSERT_FALSE(r.ok()) << p;
        EXPECT_THAT(r.error(), HasSubstr("cannot read " + path_to_utf8(p) + ": "));
    }
    EXPECT_THAT(parse_hotkey_file(huge).error(), HasSubstr(": the file is larger than 4 MiB"));
}

// The prefix and extension match without regard to case. The date is only checked for four, two
// and two digits, so an impossible month passes. The character is everything after the date's " -
// " up to ".txt", so it may itself contain " - ", but it must not be empty.
TEST(HotkeyDumpName, Grammar) {
    EXPECT_EQ(parse_dump_name("Hotkeys 2025-03-14 - Corwen.txt")->character, "Corwen");
    EXPECT_EQ(parse_dump_name("hotkeys 2025-03-14 - Corwen.TXT")->date, "2025-03-14");
    EXPECT_EQ(parse_dump_name("Hotkeys 2025-99-99 - a - b.txt")->character, "a - b");
    for (const char* bad : {"Hotkeys 2025-03-14 - .txt", "Hotkeys 2025-3-14 - Corwen.txt",
                            "Hotkeys  2025-03-14 - Corwen.txt", "Log 2025-03-14 - Corwen.txt",
                            "Hotkeys 2025-03-14 - Corwen.txt.bak", "Hotkeys 2025-03-14-Corwen.txt"})
        EXPECT_FALSE(parse_dump_name(bad).has_value()) << bad;
}

// Among names that parse and whose character matches the wanted one without regard to case,
// trailing space included, the greatest date wins. A directory with a valid dump name and a later
// date is skipped.
TEST(HotkeyDumpNewest, OnlyTheCharactersDumpsAndTheGreatestDate) {
    ScratchDir dir;
    dir.write("Hotkeys 2025-03-13 - Corwen.txt", "");
    dir.write("hotkeys 2025-03-14 - corwen .txt", "");
    dir.write("Hotkeys 2025-03-20 - Tamsin.txt", "");
    dir.write("Log 2025-03-21 - Corwen.txt", "");
    std::filesystem::create_directory(dir.path() / "Hotkeys 2025-03-22 - Corwen.txt");

    const NewestDump found = find_newest_dump(dir.path(), "Corwen ");
    EXPECT_TRUE(found.error.empty());
    ASSERT_TRUE(found.path.has_value());
    EXPECT_EQ(found.path->filename(), "hotkeys 2025-03-14 - corwen .txt");

    // An unknown character, an empty folder path and a missing folder all give no path. A missing
    // folder is not reported as an error.
    EXPECT_FALSE(find_newest_dump(dir.path(), "Nobody").path.has_value());
    EXPECT_FALSE(find_newest_dump({}, "Corwen").path.has_value());
    const NewestDump missing = find_newest_dump(dir.path() / "nope", "Corwen");
    EXPECT_FALSE(missing.path.has_value());
    EXPECT_TRUE(missing.error.empty());
}

// When dates are equal, the first entry in directory order wins. The expected name is therefore
// taken from the same directory_iterator order rather than fixed.
TEST(HotkeyDumpNewest, SameDateKeepsTheFirstListed) {
    ScratchDir dir;
    dir.write("Hotkeys 2025-03-14 - Corwen.txt", "");
    dir.write("Hotkeys 2025-03-14 - CORWEN.txt", "");
    std::optional<std::string> first;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (!first) first = e.path().filename().string();
    const NewestDump found = find_newest_dump(dir.path(), "corwen");
    ASSERT_TRUE(found.path.has_value());
    EXPECT_EQ(found.path->filename().string(), *first);
}

// Known modifiers in any case become capitalised words joined to the key with "+", and runs of
// spaces collapse. An unknown modifier, or a modifier standing alone, is left as written.
TEST(HotkeyKeyLabel, DisplayForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"CTRL 9", "Ctrl+9"}, {"shift F2", "Shift+F2"}, {"Alt  x", "Alt+x"},
        {"F1", "F1"},         {"CMD 9", "CMD 9"},      {"CTRL", "CTRL"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(normalize_key_label(raw), shown) << raw;
}

}  // namespace
}  // namespace vessik::hotkey
