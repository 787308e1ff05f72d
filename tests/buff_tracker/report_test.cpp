/*
 * Tests that save_report writes a zip into a reports folder under the given directory, and that
 * take_report_frame picks the frame that goes in it. Each TrackerReport test gets its own empty
 * temporary folder and a silenced log. It reads the result back through the unzip command, run in
 * a shell via popen, so these tests are skipped when unzip is absent. The checks cover entry
 * order, byte-exact contents, the info.json manifest's keys and values, the reasons listed under
 * missing, replacement within the same second, and the error when the folder cannot be made.
 */
#include "buff_tracker/report.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buff_tracker/learned_rows.hpp"
#include "imaging/png_io.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;

// Exit code and merged output of one shell command; code stays -1 when the command could not be
// started or did not exit normally.
struct CommandRun {
    int code = -1;
    std::string out;
};

CommandRun run(const std::string& command) {
    CommandRun result;
    // Appending 2>&1 folds stderr into the captured text, so unzip's complaints appear in failure
    // messages; pclose as deleter closes the pipe on the early return too.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) return result;
    char buffer[4096];
    // Reads 4096-byte chunks until fread returns 0, so all output is taken before pclose waits for
    // the child.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) result.out.append(buffer, n);
    // release hands the FILE to this explicit pclose, whose status is needed, so the unique_ptr
    // does not close it a second time.
    const int status = pclose(pipe.release());
    // WEXITSTATUS means something only after a normal exit; a command ended by a signal reports
    // -1.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// command -v exits 0 only when unzip is found on PATH.
bool have_unzip() { return run("command -v unzip").code == 0; }

// Single quotes keep spaces in temporary paths and entry names from splitting into separate shell
// words.
std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }
std::string shell_quoted(const fs::path& p) { return shell_quoted(p.string()); }

// getline drops each newline and a trailing one adds no empty line, so "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Builds a LocalTime from calendar fields, so each test fixes the time that names the zip and
// fills written.
LocalTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    return make_local_time(year{y} / month{mo} / day{d}, h, mi, s);
}

class TrackerReport : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp skips the test body, since every check here reads the zip through
        // unzip.
        if (!have_unzip()) GTEST_SKIP() << "unzip is not installed";
        // Naming the folder after the test keeps tests apart; remove_all first clears anything an
        // earlier run left.
        dir_ = fs::path(::testing::TempDir()) /
               ("vessik_bt_report_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A sink that drops every message keeps save_report's logging out of test output; TearDown
        // restores the default with an empty function.
        set_log_sink([](const std::string&) {});
    }
    void TearDown() override {
        set_log_sink({});
        fs::remove_all(dir_);
    }
    // Checks the archive with unzip and returns its entry names in order.
    std::vector<std::string> entries(const fs::path& zip) {
        // unzip -t exits non-zero on a damaged archive; EXPECT rather than ASSERT still returns
        // the names, so the order check runs as well.
        const CommandRun test = run("unzip -t " + shell_quoted(zip));
        EXPECT_EQ(test.code, 0) << test.out;
        // -Z1 lists one bare entry name per line, in stored order.
        return lines_of(run("unzip -Z1 " + shell_quoted(zip)).out);
    }
    // unzip -p writes the entry's bytes to stdout; any error text unzip prints is merged into the
    // result.
    std::string entry(const fs::path& zip, const std::string& name) {
        return run("unzip -p " + shell_quoted(zip) + " " + shell_quoted(name)).out;
    }
    Json manifest(const fs::path& zip) { return parse_json_text(entry(zip, "info.json")).value; }

    fs::path dir_;
};

TEST_F(TrackerReport, WholeReportWithOnlyTheOwnRowLearned) {
    // Written with its own spacing, so the byte-for-byte check below would catch any rewriting of
    // the file.
    const std::string settings_text = "{\n  \"character\": \"Ann Lee\",\n  \"ui_scale\": 1.2\n}";
    std::ofstream(dir_ / "settings.json", std::ios::binary) << settings_text;
    imaging::RgbImage own(9, 4, {10, 20, 30});
    // The own-row picture for this character is the one row picture expected in the zip.
    ASSERT_TRUE(save_picture(dir_, OWN_ROW_PICTURES, "Ann Lee", own));
    // Another character's pictures never go into Ann's report.
    ASSERT_TRUE(save_picture(dir_, MANA_ROW_PICTURES, "Bo", own));

    Settings settings;
    settings.character = "Ann Lee";
    settings.ui_scale = 1.2;
    imaging::RgbImage frame(64, 48, {200, 100, 50});
    // After the frame come the client rect, capture backend, display scale, status text and the
    // time; each reappears in the manifest below.
    auto zip = save_report(dir_, settings, &frame, std::array<int, 4>{100, 50, 64, 48}, "print_window", 1.25,
                           "potions: penalty (--)", at(2026, 3, 7, 9, 5, 2));
    ASSERT_TRUE(zip.ok()) << zip.error();
    // The name is report_ followed by the time as YYYY-MM-DD_HHMMSS, so 9:05:02 becomes 090502.
    EXPECT_EQ(zip.value(), dir_ / "reports" / "report_2026-03-07_090502.zip");

    // Order is frame, settings, status, learned row pictures, manifest last; the space in the
    // character name becomes an underscore.
    EXPECT_EQ(entries(zip.value()), (std::vector<std::string>{"frame.png", "settings.json", "status.txt",
                                                             "own_row/Ann_Lee~a36e143c.png", "info.json"}));
    EXPECT_EQ(entry(zip.value(), "settings.json"), settings_text);  // byte for byte
    // The status text is stored with one newline appended.
    EXPECT_EQ(entry(zip.value(), "status.txt"), "potions: penalty (--)\n");
    auto png = imaging::decode_image_rgb(
        [&] { const std::string s = entry(zip.value(), "frame.png"); return std::vector<std::uint8_t>(s.begin(), s.end()); }());
    ASSERT_TRUE(png.ok()) << png.error();
    EXPECT_EQ(png.value(), frame);

    const Json info = manifest(zip.value());
    std::vector<std::string> keys;
    // The expected key list is not alphabetical, so this also checks that the manifest keeps the
    // order its keys were written in.
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "character", "stored_ui_scale", "client_rect", "capture_backend",
                                              "written", "windows_display_scale", "frame_size", "frame_source",
                                              "missing"}));
    EXPECT_EQ(info["app"], "Buff Tracker v3.8.0");
    EXPECT_EQ(info["character"], "Ann Lee");
    EXPECT_EQ(info["stored_ui_scale"], 1.2);
    EXPECT_EQ(info["client_rect"], Json::parse("[100, 50, 64, 48]"));
    EXPECT_EQ(info["capture_backend"], "print_window");
    EXPECT_EQ(info["written"], "2026-03-07_090502");
    EXPECT_EQ(info["windows_display_scale"], 1.25);
    EXPECT_EQ(info["frame_size"], Json::parse("[64, 48]"));
    EXPECT_EQ(info["frame_source"], "print_window");
    // Unlearned rows are listed under the file name they would have had; the other character's
    // mana-row picture shows up neither here nor among the entries.
    EXPECT_EQ(info["missing"], Json::parse(R"j(["potion_row/Ann_Lee~a36e143c.png (not learned)",
                                              "heal_row/Ann_Lee~a36e143c.png (not learned)"])j"));
    // Nothing but the zip is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "reports"), fs::directory_iterator{}), 1);
}

TEST_F(TrackerReport, NoGameWindowNoSettingsNothingLearned) {
    Settings settings;  // unnamed set, never measured
    // With no frame, rect or display scale, the manifest holds nulls for client_rect and
    // windows_display_scale and drops frame_size and frame_source.
    auto zip = save_report(dir_, settings, nullptr, std::nullopt, "window_dc", std::nullopt, "", at(2026, 12, 31, 23, 59, 59));
    ASSERT_TRUE(zip.ok()) << zip.error();
    EXPECT_EQ(zip.value().filename(), "report_2026-12-31_235959.zip");
    EXPECT_EQ(entries(zip.value()), (std::vector<std::string>{"status.txt", "info.json"}));
    // Empty status text still gets its newline.
    EXPECT_EQ(entry(zip.value(), "status.txt"), "\n");

    const Json info = manifest(zip.value());
    EXPECT_FALSE(info.contains("frame_size"));
    EXPECT_FALSE(info.contains("frame_source"));
    EXPECT_TRUE(info["client_rect"].is_null());
    EXPECT_TRUE(info["windows_display_scale"].is_null());
    EXPECT_EQ(info["character"], "");
    EXPECT_EQ(info["stored_ui_scale"], 0.0);
    EXPECT_EQ(info["capture_backend"], "window_dc");
    // With no character, the row picture names fall back to own.png, potion.png and heal.png; an
    // absent settings.json is listed without any reason.
    EXPECT_EQ(info["missing"], Json::parse(R"j(["frame.png (couldn't see the Vessik window)", "settings.json",
                                              "own_row/own.png (not learned)", "potion_row/potion.png (not learned)",
                                              "heal_row/heal.png (not learned)"])j"));
}

TEST_F(TrackerReport, SameSecondReplacesTheEarlierReport) {
    const LocalTime when = at(2026, 1, 2, 3, 4, 5);
    Settings settings;
    // Both calls use the same time, so they aim at the same file name.
    ASSERT_TRUE(save_report(dir_, settings, nullptr, std::nullopt, "print_window", 1.0, "first", when).ok());
    auto second = save_report(dir_, settings, nullptr, std::nullopt, "print_window", 1.0, "second", when);
    ASSERT_TRUE(second.ok()) << second.error();
    // Only the second status survives, in a single file, so the earlier zip was overwritten.
    EXPECT_EQ(entry(second.value(), "status.txt"), "second\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "reports"), fs::directory_iterator{}), 1);
}

TEST_F(TrackerReport, UnreadablePieceIsListedWithItsReason) {
    // A folder where the settings file should be cannot be stored, but it is not "missing".
    fs::create_directories(dir_ / "settings.json");
    auto zip = save_report(dir_, Settings{}, nullptr, std::nullopt, "print_window", 1.0, "x", at(2026, 1, 2, 3, 4, 5));
    ASSERT_TRUE(zip.ok()) << zip.error();
    // Index 1 because, with no frame given, the frame.png reason comes first.
    const std::string first_missing_settings = manifest(zip.value())["missing"][1].get<std::string>();
    // rfind at position 0 returning 0 is a starts-with test: the entry must carry a reason in
    // parentheses, whatever its wording.
    EXPECT_EQ(first_missing_settings.rfind("settings.json (", 0), 0u) << first_missing_settings;
}

TEST_F(TrackerReport, UnwritableFolderIsAReasonNotAZip) {
    // A regular file occupies the path where the reports folder must be created.
    std::ofstream(dir_ / "reports") << "a file holds the folder's name";
    auto zip = save_report(dir_, Settings{}, nullptr, std::nullopt, "print_window", 1.0, "x", at(2026, 1, 2, 3, 4, 5));
    ASSERT_FALSE(zip.ok());
    // Only the zip's name is required in the error text; the rest of its wording is free.
    EXPECT_NE(zip.error().find("report_2026-01-02_030405.zip"), std::string::npos) << zip.error();
}

TEST_F(TrackerReport, AFrameFromTheFastPathSaysSoInTheManifest) {
    // This overload takes the frame together with the backend that produced it.
    ReportFrame frame{imaging::RgbImage(32, 24, {1, 2, 3}), "window_dc"};
    auto zip = save_report(dir_, Settings{}, frame, std::array<int, 4>{0, 0, 32, 24}, "window_dc", 1.0, "x",
                           at(2026, 1, 2, 3, 4, 5));
    ASSERT_TRUE(zip.ok()) << zip.error();
    EXPECT_EQ(entries(zip.value()).front(), "frame.png");
    const Json info = manifest(zip.value());
    EXPECT_EQ(info["frame_size"], Json::parse("[32, 24]"));
    // frame_source comes from the ReportFrame's own source.
    EXPECT_EQ(info["frame_source"], "window_dc");
}

// The game window as the capture port sees it: a render and a window-context copy each
// scripted separately, so every way PrintWindow fails can be tried.
class ScriptedCapture : public screen::CapturePort {
public:
    bool visible = true;
    // nullopt scripts a render that produced no image.
    std::optional<imaging::RgbImage> render;
    std::optional<imaging::RgbImage> blit;
    std::optional<screen::ClientWindow> find_client() override {
        if (!visible) return std::nullopt;
        return screen::ClientWindow{7, 10, 20, 16, 12};
    }
    std::optional<imaging::RgbImage> print_window(screen::WindowHandle, int, int) override { return render; }
    std::optional<imaging::RgbImage> blit_window_rect(screen::WindowHandle, int x, int y, int w, int h) override {
        // Answers only a request for a 16 by 12 rectangle at the origin; any other rectangle
        // fails.
        if (x != 0 || y != 0 || w != 16 || h != 12) return std::nullopt;  // only the whole window is asked for
        return blit;
    }
    // Screen copies always fail, so a frame can come only from the render or the window copy.
    std::optional<imaging::RgbImage> blit_screen_rect(int, int, int, int) override { return std::nullopt; }
};

TEST(ReportFrame, TheRenderWhenUsableElseTheBackendInForce) {
    const imaging::RgbImage game(16, 12, {90, 60, 30});
    const imaging::RgbImage black(16, 12, {0, 0, 0});
    const imaging::RgbImage fast(16, 12, {91, 61, 31});
    imaging::RgbImage one_lit = black;
    // One channel of one pixel raised by 1 is the smallest step away from all black.
    one_lit.at(15, 11) = {0, 0, 1};
    struct Case {
        const char* what;
        bool visible;
        std::optional<imaging::RgbImage> render;
        std::optional<imaging::RgbImage> blit;
        std::string_view backend;
        std::optional<imaging::RgbImage> expected;
        std::string source;
    };
    // Each row reads: description, window visible, render, window copy, backend in force, expected
    // image, expected source. A render that exists and is not all black wins with source
    // print_window on either backend. Otherwise only the window_dc backend falls back to a window
    // copy of the right size.
    const std::vector<Case> cases{
        {"a usable render wins on either backend", true, game, fast, "window_dc", game, "print_window"},
        {"a usable render on the slow path", true, game, std::nullopt, "print_window", game, "print_window"},
        {"one lit pixel is a usable render", true, one_lit, fast, "window_dc", one_lit, "print_window"},
        {"untouched render (Wine): the fast path's frame", true, std::nullopt, fast, "window_dc", fast, "window_dc"},
        {"black render: the fast path's frame", true, black, fast, "window_dc", fast, "window_dc"},
        {"untouched render on the slow path: nothing else to take", true, std::nullopt, fast, "print_window",
         std::nullopt, ""},
        {"black render on the slow path is no frame", true, black, fast, "print_window", std::nullopt, ""},
        {"the fast path fails too", true, std::nullopt, std::nullopt, "window_dc", std::nullopt, ""},
        {"the fast path gives the wrong size", true, black, imaging::RgbImage(8, 12, {5, 5, 5}), "window_dc",
         std::nullopt, ""},
        {"no game window", false, game, fast, "window_dc", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Tags any failure in this iteration with the row's description.
        SCOPED_TRACE(c.what);
        // A fresh port per row keeps one row's script out of the next.
        ScriptedCapture port;
        port.visible = c.visible;
        port.render = c.render;
        port.blit = c.blit;
        const ReportFrame frame = take_report_frame(port, c.backend);
        EXPECT_EQ(frame.image, c.expected);
        EXPECT_EQ(frame.source, c.source);
    }
}

}  // namespace
}  // namespace vessik::buff_tracker
