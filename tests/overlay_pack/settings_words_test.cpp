/*
 * Tests the helpers that turn overlay, update and report state into the words and text styles the
 * settings window shows, along with the theme's DPI scaling and colour blending. Most tests are
 * tables of inputs against the exact expected text, separators and dashes included. reach_note
 * depends on the app table's order. row_state and update_view return small structs whose kind,
 * style and flags are checked alongside the text.
 */
#include "overlay_pack/settings_words.hpp"

#include <gtest/gtest.h>

#include "overlay_pack/app_table.hpp"
#include "overlay_pack/settings_theme.hpp"

namespace vessik::pack {
namespace {

// A failed version shows as v?. In a tab title the failure's message follows in parentheses, while
// version_text alone drops it.
TEST(SettingsWords, VersionTextAndTabTitle) {
    EXPECT_EQ(version_text(std::string("1.2.3")), "v1.2.3");
    EXPECT_EQ(version_text(Result<std::string>::failure("map: no VERSION in version.txt")), "v?");
    EXPECT_EQ(tab_title("World map", std::string("2.0")), "World map  ·  v2.0");
    EXPECT_EQ(tab_title("World map", Result<std::string>::failure("map: version.txt is unreadable (gone)")),
              "World map  ·  v? (map: version.txt is unreadable (gone))");
}

// Carrier names follow the app table's order. For unlocked an explanatory note follows the single
// carrier, and a key that no app carries gives 'none'.
TEST(SettingsWords, ReachNoteNamesTheCarriersInTableOrder) {
    EXPECT_EQ(reach_note("log_dir"), "reaches: Hotkey bar, World map");
    EXPECT_EQ(reach_note("character"), "reaches: Hotkey bar, Your own buffs");
    EXPECT_EQ(reach_note("unlocked"),
              "reaches: Hotkey bar — the others are always draggable, or moved from their own cog");
    EXPECT_EQ(reach_note("nobody_has_this"), "reaches: none");
}

// The shared sentence ends with a full stop when the argument is false. When it is true, the
// sentence instead continues with a request to pick the log folder.
TEST(SettingsWords, NoCharactersNoteAsksForTheFolderOnlyWhenEmpty) {
    const std::string base =
        "No characters found yet. In the game, type  /display hotkeys  once on each character — that writes "
        "the file this list is built from. Then come back here";
    EXPECT_EQ(no_characters_note(false), base + ".");
    EXPECT_EQ(no_characters_note(true), base + " and pick the game's log folder above.");
}

// Each case builds a child state for the map and checks the row it yields. A running child is
// good. One that ended without the pack stopping it, or failed to start, is stopped in error
// style. One the pack stopped, or that never started, is off, dimmed and in note style. The
// version appears only when no exit detail is known.
TEST(SettingsWords, RowStateTable) {
    auto state = [](bool has, bool running, bool by_pack, std::optional<std::uint32_t> code, std::string line,
                    std::string start_error) {
        ChildState s;
        s.app_id = "map";
        s.has_process = has;
        s.running = running;
        s.stopped_by_pack = by_pack;
        s.exit_code = code;
        s.last_line = std::move(line);
        s.start_error = std::move(start_error);
        return s;
    };
    // After an unexpected end: running again, between ends, or kept stopped.
    auto crashed = [&](bool running, bool gave_up) {
        // A crashed child is either running again with no exit code, or stopped with exit code
        // 0xC0000005 and a last line. The row text shows that code in decimal.
        ChildState s = state(true, running, false, running ? std::nullopt : std::optional<std::uint32_t>(0xC0000005u),
                             running ? "" : "boom", "");
        s.gave_up = gave_up;
        // The notice and its time are appended only on a running row. A stopped row shows its exit
        // instead, or the crash count once the pack gave up.
        s.notice = crash_notice("World map", gave_up ? RestartDecision::Kind::give_up : RestartDecision::Kind::restart);
        s.notice_time = "14:03";
        return s;
    };
    struct Case {
        const char* what;
        ChildState state;
        RowKind kind;
        std::string text;
        TextStyle style;
        bool dimmed;
    };
    const Case cases[] = {
        {"running", state(true, true, false, {}, "", ""), RowKind::running, "running · v1.0", TextStyle::good, false},
        {"crashed", state(true, false, false, 3u, "boom", ""), RowKind::stopped, "stopped · exited with code 3 — boom",
         TextStyle::error, false},
        {"exited cleanly", state(true, false, false, 0u, "", ""), RowKind::stopped, "stopped · exited",
         TextStyle::error, false},
        {"ended, exit not seen yet", state(true, false, false, {}, "", ""), RowKind::stopped, "stopped · v1.0",
         TextStyle::error, false},
        {"could not start", state(false, false, false, {}, "", "file not found"), RowKind::stopped,
         "stopped · could not start — file not found", TextStyle::error, false},
        {"stopped by the pack", state(true, false, true, 1u, "x", ""), RowKind::off, "off · v1.0", TextStyle::note,
         true},
        {"never started", state(false, false, false, {}, "", ""), RowKind::off, "off · v1.0", TextStyle::note, true},
        {"restarted after a crash", crashed(true, false), RowKind::running,
         "running · v1.0 · 14:03 World map stopped unexpectedly and was restarted", TextStyle::good, false},
        {"waiting out the back-off", crashed(false, false), RowKind::stopped,
         "stopped · exited with code 3221225477 — boom", TextStyle::error, false},
        {"given up on", crashed(false, true), RowKind::stopped, "stopped · crashed 3 times — see the report",
         TextStyle::error, false},
    };
    for (const Case& c : cases) {
        const RowState row = row_state(c.state, "v1.0");
        EXPECT_EQ(row.kind, c.kind) << c.what;
        EXPECT_EQ(row.text, c.text) << c.what;
        EXPECT_EQ(row.style, c.style) << c.what;
        EXPECT_EQ(row.dimmed, c.dimmed) << c.what;
    }
}

// guard_note is empty when no app is outside the guard. Otherwise it names the apps and appends
// the reason in parentheses. pill_text falls back to 'pick character' when the name is only
// spaces.
TEST(SettingsWords, GuardNoteHeaderAndPill) {
    EXPECT_EQ(guard_note({}, "whatever"), "");
    EXPECT_EQ(guard_note({"Hotkey bar", "World map"}, "AssignProcessToJobObject failed (5)"),
              "Not under the pack's kill-guard: Hotkey bar, World map — they would stay open if the pack were "
              "killed hard. (AssignProcessToJobObject failed (5))");
    EXPECT_EQ(header_subtitle("Vessik Vazurodo v1.0.7", 3, 4), "Vessik Vazurodo v1.0.7  ·  3 of 4 overlays running");
    EXPECT_EQ(pill_text("Ann"), "Ann    switch");
    EXPECT_EQ(pill_text("  "), "pick character    switch");
}

// The saved note keeps only the label's words before its parenthesis, as the unlock label shows.
TEST(SettingsWords, SharedAndAutostartWords) {
    EXPECT_EQ(shared_saved_words("Unlock to move (drag things, then turn it off)", {"Hotkey bar"}),
              "Unlock to move saved for: Hotkey bar — restarted the ones that were running.");
    EXPECT_EQ(shared_saved_words("Game log folder", {"Hotkey bar", "World map"}),
              "Game log folder saved for: Hotkey bar, World map — restarted the ones that were running.");
    EXPECT_EQ(autostart_failed_words("Access is denied."),
              "Could not change the Windows startup entry: Access is denied.");
}

// Overlays that watch their file get no restart note. The mode flag appends the set-up sentence,
// and when nothing was written that sentence alone replaces 'Nothing changed.'.
TEST(SettingsWords, TabNoteAndSaveSummary) {
    EXPECT_EQ(tab_note(true), "Changes are picked up within a second — no restart needed.");
    EXPECT_EQ(tab_note(false),
              "This overlay reads its settings when it starts — press Restart to apply after saving.");
    EXPECT_EQ(layout_heading("Ilsa"), "Layout for Ilsa");
    EXPECT_EQ(layout_heading(""), "Layout for (no character chosen)") << "never a dangling \"Layout for \"";
    struct Case {
        std::size_t written;
        bool watches;
        bool mode;
        std::string want;
    };
    const Case cases[] = {
        {0, true, false, "Nothing changed."},
        {0, false, false, "Nothing changed."},
        {2, true, false, "Saved 2 change(s)."},
        {1, false, false, "Saved 1 change(s). Restart to apply."},
        {0, true, true, "Set up ended — the overlay is learning your rows."},
        {3, false, true, "Saved 3 change(s). Restart to apply. Set up ended — the overlay is learning your rows."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(save_summary(c.written, c.watches, c.mode), c.want) << c.written << c.watches << c.mode;
}

// app_status_text trims spaces and line endings, and empty status reads as not yet given. When the
// second argument is false, it instead asks whether the overlay is running. hint_style gives good
// for both 'row found' texts and error for 'row not found' and for empty text.
TEST(SettingsWords, AppStatusAndHints) {
    EXPECT_EQ(app_status_text("  potions: no penalty \r\n", true), "potions: no penalty");
    EXPECT_EQ(app_status_text(" \n", true), "(no status yet)");
    EXPECT_EQ(app_status_text("", false), "(no status yet — is it running?)");
    EXPECT_EQ(hint_style("row found"), TextStyle::good);
    EXPECT_EQ(hint_style("row found · penalty running"), TextStyle::good);
    EXPECT_EQ(hint_style("row not found — run Set up"), TextStyle::error);
    EXPECT_EQ(hint_style(""), TextStyle::error);
}

TEST(SettingsWords, ReportWords) {
    EXPECT_EQ(report_saved_words("C:\\x\\r.zip", 0), "Saved: C:\\x\\r.zip");
    EXPECT_EQ(report_saved_words("C:\\x\\r.zip", 2),
              "Saved: C:\\x\\r.zip (2 thing(s) could not be collected — listed inside)");
    EXPECT_EQ(report_failed_words("disk full"), "Could not save the report: disk full");
}

// Builds an update-check outcome. newer and current carry a latest version and two links; every
// other kind carries only an error message.
Outcome outcome(OutcomeKind kind) {
    Outcome o;
    o.kind = kind;
    if (kind == OutcomeKind::newer || kind == OutcomeKind::current) {
        o.latest.version = kind == OutcomeKind::newer ? "2.0.0" : "1.0.7";
        o.latest.notes = "https://example.org/notes";
        o.latest.download = "https://example.org/get";
    } else {
        o.error = "no route";
    }
    return o;
}

// Automatic checks stay silent unless a newer version is found, while manual ones report every
// outcome. Links are shown only for a newer version. Timeout and malformed share one failure text,
// and with no outcome yet the view is empty.
TEST(SettingsWords, UpdateViewByOutcomeAndTrigger) {
    struct Case {
        const char* what;
        std::optional<Outcome> outcome;
        bool manual;
        std::string words;
        TextStyle style;
        bool links;
    };
    const Case cases[] = {
        {"nothing yet", std::nullopt, true, "", TextStyle::normal, false},
        {"automatic, same version", outcome(OutcomeKind::current), false, "", TextStyle::normal, false},
        {"automatic, unreachable", outcome(OutcomeKind::unreachable), false, "", TextStyle::normal, false},
        {"automatic, newer", outcome(OutcomeKind::newer), false, "2.0.0 is out —", TextStyle::good, true},
        {"manual, newer", outcome(OutcomeKind::newer), true, "2.0.0 is out —", TextStyle::good, true},
        {"manual, current", outcome(OutcomeKind::current), true, "You're on the latest (1.0.7)", TextStyle::good,
         false},
        {"manual, timeout", outcome(OutcomeKind::timeout), true, "Couldn't reach the page — try later",
         TextStyle::error, false},
        {"manual, malformed", outcome(OutcomeKind::malformed), true, "Couldn't reach the page — try later",
         TextStyle::error, false},
    };
    for (const Case& c : cases) {
        const UpdateView view = update_view(c.outcome, c.manual, "1.0.7");
        EXPECT_EQ(view.words, c.words) << c.what;
        EXPECT_EQ(view.style, c.style) << c.what;
        EXPECT_EQ(view.show_links, c.links) << c.what;
        if (c.links) {
            EXPECT_EQ(view.notes_link, "https://example.org/notes");
            EXPECT_EQ(view.download_link, "https://example.org/get");
        }
    }
}

// A link opens only with the same scheme, host and port as the page. A longer host beginning with
// the page's host, an explicit port, plain http and file links are all refused, and an empty page
// allows nothing.
TEST(SettingsWords, LinksOpenOnlyOnThePagesOwnHost) {
    EXPECT_TRUE(link_allowed("https://example.org/notes", "https://example.org"));
    EXPECT_TRUE(link_allowed("https://example.org", "https://example.org"));
    EXPECT_FALSE(link_allowed("https://example.org.evil.com/x", "https://example.org"));
    EXPECT_FALSE(link_allowed("https://example.org:8443/x", "https://example.org"));
    EXPECT_FALSE(link_allowed("http://example.org/notes", "https://example.org"));
    EXPECT_FALSE(link_allowed("file:///C:/x", "https://example.org"));
    EXPECT_FALSE(link_allowed("", ""));
}

TEST(SettingsTheme, ScalingAndColours) {
    EXPECT_EQ(theme::scaled(34, 96), 34);
    EXPECT_EQ(theme::scaled(34, 120), 43);  // 42.5 rounds up
    EXPECT_EQ(theme::scaled(34, 144), 51);
    EXPECT_EQ(theme::scaled(theme::CHECK_PX, 144), 21);
    EXPECT_EQ(theme::colorref(theme::WINE), 0x241c4au);
    EXPECT_EQ(theme::blend(theme::PARCH, theme::INK_HEX, 0.0), theme::PARCH);
    EXPECT_EQ(theme::blend(theme::PARCH, theme::INK_HEX, 1.0), theme::INK_HEX);
    const imaging::Rgb half = theme::blend({0, 0, 0}, {255, 100, 10}, 0.35);
    EXPECT_EQ(half, (imaging::Rgb{89, 35, 4}));
}

}  // namespace
}  // namespace vessik::pack
