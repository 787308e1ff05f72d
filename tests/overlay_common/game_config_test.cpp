/*
 * Checks how the game client's key=value config text is parsed, the helpers that read single
 * values from it (window position, UI scale, truthy flags), and how the readers follow a redirect
 * from the bootstrap config to an optional folder. GameFolders builds a fake local
 * application-data tree inside a scratch folder and passes it through an Environment map, not the
 * process environment, so every reader resolves paths inside that folder. The redirect tests show
 * that the path resolver, the map options reader and the report reader each use their own rule for
 * when the switch counts as on and how the folder name is cleaned.
 */
#include "overlay_common/game_config.hpp"

#include <atomic>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/utf8.hpp"

#include "scratch_folder.hpp"

namespace vessik {
namespace {

namespace fs = std::filesystem;

TEST(GameConfigParse, GrammarOfTheClientsFile) {
    // The input covers each grammar rule: comment lines start with "##" or ";" after optional
    // spaces, a line with no '=' is dropped, a lone CR ends a line, and the last line needs no
    // line end.
    const GameConfig cfg = parse_config(
        "## USE_OPTIONAL_PATH=1\r\n"
        "USE_OPTIONAL_PATH=0\r\n"
        "  ; OPTIONAL_PATH=C:\\old\r\n"
        "\r\n"
        "no equals sign here\r\n"
        "KEY = a=b \r\n"
        "SCALE=1.2\rSCALE=1.6\n"
        "lower=kept apart\n"
        "EMPTY=\n"
        "=nameless\n"
        "NAME=caf\xE9\n"
        "LAST=no line end");
    // Each line splits at its first '=' only, so KEY keeps "a=b", and both sides are trimmed. A
    // later duplicate overwrites an earlier one, so SCALE is 1.6. Key case is kept, empty keys and
    // values are kept, and a byte that is not valid UTF-8 becomes the three-byte UTF-8 replacement
    // character.
    const GameConfig expected{
        {"USE_OPTIONAL_PATH", "0"}, {"KEY", "a=b"},          {"SCALE", "1.6"},
        {"lower", "kept apart"},    {"EMPTY", ""},           {"", "nameless"},
        {"NAME", "caf\xEF\xBF\xBD"}, {"LAST", "no line end"},
    };
    EXPECT_EQ(cfg, expected);
    // The indented ';' line counts as a comment, so its key never reaches the map.
    EXPECT_FALSE(cfg.contains("OPTIONAL_PATH"));
}

TEST(GameConfigParse, ByteOrderMarkDoesNotHideTheFirstKey) {
    // Without stripping the byte order mark, the first key would start with the mark's three bytes
    // and a lookup of OPTION_UI_SCALE would miss it.
    EXPECT_EQ(parse_config("\xEF\xBB\xBFOPTION_UI_SCALE=1.2\r\n"),
              (GameConfig{{"OPTION_UI_SCALE", "1.2"}}));
}

TEST(GameConfigValues, PartyWindowPosition) {
    struct Case {
        const char* value;
        std::optional<std::pair<int, int>> expected;
    };
    // Exactly two integers separated by one comma, each with an optional sign and spaces around
    // it. A third field, a missing field, a decimal point, letters or a value outside int range
    // each give nullopt, never a partial pair.
    const Case cases[] = {
        {"22,353", std::pair{22, 353}},
        {"22 , 353", std::pair{22, 353}},
        {" -5,+7 ", std::pair{-5, 7}},
        {"22,353,0", std::nullopt},
        {"22", std::nullopt},
        {"22.5,353", std::nullopt},
        {"22,", std::nullopt},
        {"a,b", std::nullopt},
        {"99999999999,1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(party_window_position({{"PARTY_WINDOW_POSITION", c.value}}), c.expected) << c.value;
    EXPECT_EQ(party_window_position({}), std::nullopt);
}

TEST(GameConfigValues, UiScaleFallsBackWhenNotAUsableNumber) {
    struct Case {
        const char* value;
        double expected;
    };
    // Any value that is not a finite, strictly positive number with nothing after it falls back to
    // 1.4. For example, "0" and "-1.2" parse but are not positive, and "1.2x" fails because of the
    // trailing text.
    const Case cases[] = {
        {"1.2", 1.2}, {" 2 ", 2.0}, {"+1.0", 1.0}, {"abc", 1.4}, {"", 1.4},
        {"nan", 1.4}, {"inf", 1.4}, {"0", 1.4},    {"-1.2", 1.4}, {"1.2x", 1.4},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ui_scale({{"OPTION_UI_SCALE", c.value}}), c.expected) << c.value;
    // A missing key gives the named default rather than a parse failure.
    EXPECT_DOUBLE_EQ(ui_scale({}), DEFAULT_UI_SCALE);
}

TEST(GameConfigValues, PartyWindowOpenAndTruthyValues) {
    // The window counts as open only for the word open after trimming: " open " passes and
    // "OPENED" fails. is_truthy ignores case and outer spaces but accepts only whole words such as
    // "yes", never "y" or "2".
    EXPECT_TRUE(party_window_open({{"PARTY_WINDOW", " open "}}));
    EXPECT_FALSE(party_window_open({{"PARTY_WINDOW", "OPENED"}}));
    EXPECT_FALSE(party_window_open({}));
    for (const char* v : {"1", "yes ", "Open", "TRUE", " true"}) EXPECT_TRUE(is_truthy(v)) << v;
    for (const char* v : {"0", "2", "no", "", "y"}) EXPECT_FALSE(is_truthy(v)) << v;
}

// A sandboxed local application-data folder.
class GameFolders {
public:
    // root_ is built from scratch_, so scratch_ must stay declared before root_ to be constructed
    // first.
    GameFolders() : root_(scratch_.path()) {
        fs::create_directories(root_ / "local");
        // Only LOCALAPPDATA is set, so bootstrap() below must match the path the code under test
        // builds from it.
        env_ = {{"LOCALAPPDATA", path_to_utf8(root_ / "local")}};
    }
    const Environment& env() const { return env_; }
    const fs::path& root() const { return root_; }
    fs::path bootstrap() const { return root_ / "local" / "Vessik_BE" / "config.cfg"; }
    fs::path redirect() const { return root_ / "moved"; }

    void write(const fs::path& file, const std::string& text) const { testing::write_text(file, text); }
    // Bootstrap switching the redirect with `flag` to the "moved" folder, which holds its
    // own config.
    void redirect_with(const std::string& flag, const std::string& folder_text) const {
        // The two files hold different UI scale and log-text values, so each reader's result shows
        // which file it actually read.
        write(bootstrap(), "OPTION_UI_SCALE=1.4\r\nOPTION_LOG_TEXT=0\r\nUSE_OPTIONAL_PATH=" + flag +
                               "\r\nOPTIONAL_PATH=" + folder_text + "\r\n");
        write(redirect() / "config.cfg", "OPTION_UI_SCALE=1.8\r\nOPTION_LOG_TEXT=1\r\n");
    }

private:
    // Declaration order matters: the constructor reads scratch_ while initialising root_.
    testing::ScratchFolder scratch_;
    fs::path root_;
    Environment env_;
};

TEST(GameConfigRedirect, EachReaderHasItsOwnSwitchRule) {
    struct Case {
        const char* flag;
        bool quoted;
        bool party;
        bool map;
        bool report;
    };
    // Columns give the expected choice for each reader. The path resolver and the map reader
    // follow is_truthy, including trailing spaces and "open". Among these flags the report reader
    // switches only for "1", "true" and "True".
    const Case cases[] = {
        {"1", false, true, true, true},
        {"yes", false, true, true, false},
        {"yes ", false, true, true, false},
        {"true", false, true, true, true},
        {"True", false, true, true, true},
        {"TRUE", false, true, true, false},
        {"open", false, true, true, false},
        {"2", false, false, false, false},
        {"0", false, false, false, false},
        // A quoted folder: only the report strips the quotes; the others look for a folder
        // named with the quote characters, find none and keep the bootstrap.
        {"1", true, false, false, true},
    };
    for (const auto& c : cases) {
        GameFolders g;
        const std::string folder = path_to_utf8(g.redirect());
        // An unquoted folder name is padded with spaces, so every reader must trim it to find the
        // folder.
        g.redirect_with(c.flag, c.quoted ? "\"" + folder + "\"" : "  " + folder + "  ");
        const fs::path live = g.redirect() / "config.cfg";
        SCOPED_TRACE(std::string("flag '") + c.flag + (c.quoted ? "' quoted" : "'"));

        EXPECT_EQ(resolve_config_path(g.env()), c.party ? live : g.bootstrap());

        const MapGameOptions map = read_map_game_options(g.env());
        EXPECT_TRUE(map.bootstrap_read);
        EXPECT_EQ(map.options_config, c.map ? live : g.bootstrap());
        // The log-text flag comes from whichever options file was consulted: 1 in the redirect
        // folder, 0 in the bootstrap.
        EXPECT_EQ(map.log_text_on(), c.map);

        const ReportGameConfig report = read_report_game_config(g.env());
        EXPECT_EQ(report.path, c.report ? live : g.bootstrap());
        EXPECT_EQ(report.values.at("OPTION_UI_SCALE"), c.report ? "1.8" : "1.4");
    }
}

TEST(GameConfigRedirect, CommentedExampleAboveTheRealLineDoesNotRedirect) {
    GameFolders g;
    // The commented example says 1 but the real line says 0, so no reader may take its switch from
    // a "##" line.
    g.write(g.bootstrap(), "## USE_OPTIONAL_PATH=1\r\n## OPTIONAL_PATH=" + path_to_utf8(g.redirect()) +
                               "\r\nUSE_OPTIONAL_PATH=0\r\nOPTIONAL_PATH=" + path_to_utf8(g.redirect()) + "\r\n");
    g.write(g.redirect() / "config.cfg", "X=1\r\n");
    EXPECT_EQ(resolve_config_path(g.env()), g.bootstrap());
    EXPECT_FALSE(read_map_game_options(g.env()).redirect_on);
    EXPECT_EQ(read_report_game_config(g.env()).path, g.bootstrap());
}

TEST(GameConfigRedirect, MissingFilesAndMissingFolderNames) {
    GameFolders g;
    // No bootstrap at all.
    EXPECT_EQ(resolve_config_path(g.env()), g.bootstrap());
    // A missing bootstrap still resolves to its path, and loading that path gives an empty map
    // instead of an error.
    EXPECT_TRUE(load_config(resolve_config_path(g.env())).empty());
    const MapGameOptions none = read_map_game_options(g.env());
    // An unread bootstrap leaves log_text_on as nullopt, which keeps "unknown" apart from "off".
    EXPECT_FALSE(none.bootstrap_read);
    EXPECT_EQ(none.log_text_on(), std::nullopt);
    const ReportGameConfig report = read_report_game_config(g.env());
    // With no file, the report reader reports no path at all rather than the bootstrap path.
    EXPECT_EQ(report.path, std::nullopt);
    EXPECT_TRUE(report.values.empty());

    // Switch on, no folder named: the bootstrap serves every reader.
    g.write(g.bootstrap(), "USE_OPTIONAL_PATH=1\r\nOPTIONAL_PATH=  \r\nOPTION_LOG_TEXT=yes\r\n");
    EXPECT_EQ(resolve_config_path(g.env()), g.bootstrap());
    const MapGameOptions map = read_map_game_options(g.env());
    EXPECT_TRUE(map.redirect_on);
    EXPECT_EQ(map.redirect_folder, "");
    EXPECT_EQ(map.log_text_on(), true);
    EXPECT_EQ(read_report_game_config(g.env()).path, g.bootstrap());

    // Switch on, the folder exists but holds no config: bootstrap values stay.
    fs::create_directories(g.redirect());
    g.write(g.bootstrap(), "USE_OPTIONAL_PATH=1\r\nOPTIONAL_PATH=" + path_to_utf8(g.redirect()) + "\r\n");
    EXPECT_EQ(resolve_config_path(g.env()), g.bootstrap());
    // The folder exists but has no config.cfg, so every reader keeps the bootstrap instead of
    // following the switch.
    const MapGameOptions stale = read_map_game_options(g.env());
    EXPECT_EQ(stale.options_config, g.bootstrap());
    EXPECT_EQ(stale.log_text_on(), std::nullopt);  // the key is not in the consulted options
    EXPECT_EQ(load_config(g.bootstrap()).at("USE_OPTIONAL_PATH"), "1");
}

TEST(GameConfigRead, AFileTooBigOrMissingIsARefusalWithAReason) {
    testing::ScratchFolder dir;
    const fs::path file = dir / "config.cfg";
    testing::write_text(file, "UI_SCALE=1.2\r\n");
    auto read = read_config(file);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->at("UI_SCALE"), "1.2");

    // One byte over the limit, created as a sparse file, so the refusal must come from the file
    // size before any content is read.
    fs::resize_file(file, MAX_CONFIG_BYTES + 1);  // sparse: refused from its size alone
    EXPECT_EQ(read_config(file).error(), "the file is larger than 4 MiB");
    // load_config turns the refusal into an empty map, with no error text.
    EXPECT_TRUE(load_config(file).empty());
    EXPECT_FALSE(read_config(dir / "missing.cfg").error().empty());
    EXPECT_FALSE(read_config(dir.path()).ok());  // a folder
}

TEST(GameConfigLocation, HomeFolderWhenLocalAppDataIsUnsetOrEmpty) {
    // Both home variables point to the same folder, so the expected path holds whichever of the
    // two the code reads.
    const Environment home{{"HOME", "/users/ana"}, {"USERPROFILE", "/users/ana"}};
    const fs::path expected = fs::path("/users/ana") / "AppData" / "Local" / "Vessik_BE" / "config.cfg";
    EXPECT_EQ(bootstrap_config_path(home), expected);
    Environment empty_local = home;
    empty_local["LOCALAPPDATA"] = "";
    EXPECT_EQ(bootstrap_config_path(empty_local), expected);
    Environment local = home;
    local["LOCALAPPDATA"] = "/elsewhere";
    EXPECT_EQ(bootstrap_config_path(local), fs::path("/elsewhere") / "Vessik_BE" / "config.cfg");
}

}  // namespace
}  // namespace vessik
