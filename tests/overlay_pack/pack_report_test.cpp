/*
 * Checks write_report, which gathers logs, settings, status files, learned images, a game frame,
 * crash dumps and a machine description into one zip. The fixture lays out a pack's state on disk.
 * Every outside source is injected as a callable on ReportInput: frame grab, game config, machine
 * facts and clocks. The zip is read back with Python's zipfile, so entries are judged as a
 * standard reader sees them. Pieces that can't be gathered are listed in could_not_collect and
 * info.json, and only failing to write the zip itself is an error.
 */
#include "overlay_pack/pack_report.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "local_times.hpp"
#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;
using testing::at;

// The archive read back by Python's own zip reader: name -> content, one pair per entry, in
// archive order, so the test sees what any unzip tool would.
std::vector<std::pair<std::string, std::string>> unzip(const fs::path& zip) {
    // The script checks every entry's CRC. Then, per entry, it prints the name, a newline, the
    // byte length, a newline and the raw bytes. Content that itself holds newlines is therefore
    // split by length, not by line.
    const std::string script =
        "import sys,zipfile\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "  d=z.read(i)\n"
        "  sys.stdout.buffer.write(b'%s\\n%d\\n' % (i.filename.encode(), len(d)) + d)\n";
    const fs::path script_file = zip.parent_path() / "read_zip.py";
    testing::write_text(script_file, script);
    // python3 is run by name through the shell, so it must be on the PATH.
    const std::string command = "python3 '" + script_file.string() + "' '" + zip.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    // Reads until end of file. A failed popen leaves the pipe null and the output empty, which
    // gives no entries.
    for (std::size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    std::vector<std::pair<std::string, std::string>> entries;
    // Each record is a name up to the first newline, a length up to the next, then that many
    // bytes. For example, "a\n3\nabc" gives entry a with content abc and moves on past the c.
    // Parsing stops at an incomplete header.
    for (std::size_t pos = 0; pos < out.size();) {
        const std::size_t name_end = out.find('\n', pos);
        const std::size_t size_end = out.find('\n', name_end + 1);
        if (name_end == std::string::npos || size_end == std::string::npos) break;
        const std::size_t size = std::stoul(out.substr(name_end + 1, size_end - name_end - 1));
        entries.emplace_back(out.substr(pos, name_end - pos), out.substr(size_end + 1, size));
        pos = size_end + 1 + size;
    }
    return entries;
}

std::vector<std::string> names_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.first);
    return names;
}

// If no entry has the name, it records a failure and returns empty text, so the test goes on
// checking.
std::string entry(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view name) {
    for (const auto& e : entries)
        if (e.first == name) return e.second;
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// A pack's state on disk: two overlays' folders, the launcher's logs, the pack's settings.
struct ReportFixture : ::testing::Test {
    testing::ScratchFolder dir;
    ReportInput input;

    // Some files and folders should be left out of the zip: notes.txt among the logs, readme.txt
    // among the learned images, and the empty heal_row folder. No map_overlay folder exists, so
    // the map's settings are missing.
    void SetUp() override {
        testing::write_text(dir / "logs/hotkey.log", "hotkey line\n");
        testing::write_text(dir / "logs/buff.log", "buff line\n");
        testing::write_text(dir / "logs/notes.txt", "not a log");
        testing::write_text(dir / "hotkey_overlay/settings.json", R"({"columns": 6})");
        testing::write_text(dir / "buff_tracker/settings.json", R"({"character": "Ilsa"})");
        testing::write_text(dir / "buff_tracker/status.txt", "potions: penalty (--)");
        testing::write_text(dir / "buff_tracker/own_row/b.png", "PNG-b");
        testing::write_text(dir / "buff_tracker/own_row/a.png", "PNG-a");
        testing::write_text(dir / "buff_tracker/own_row/readme.txt", "skip me");
        fs::create_directories(dir / "buff_tracker/heal_row");  // learned nothing yet
        testing::write_text(dir / "overlay_pack/settings.json", R"({"cog_x": 48})");

        // The fields, in order, are id, display name, version, settings file, optional status
        // file, running flag and reason text; info.json echoes id, name, version, running and
        // reason.
        AppInput hotkey{"hotkey", "Hotkey bar", "1.3.0", dir / "hotkey_overlay/settings.json", std::nullopt, true, ""};
        AppInput buff{"buff", "Your own buffs", "v?", dir / "buff_tracker/settings.json",
                      dir / "buff_tracker/status.txt", false, "exited with code 1 — boom"};
        AppInput map{"map", "World map", "2.0.0", dir / "map_overlay/settings.json", std::nullopt, false, ""};
        input.apps = {hotkey, buff, map};
        input.pack_version = "1.0.7";
        input.log_dir = dir / "logs";
        input.pack_settings_file = dir / "overlay_pack/settings.json";
        // A value holding bytes becomes frame.png. nullopt means no window was found, and a
        // failure carries its reason; the later tests cover both.
        input.grab_frame = [] { return Result<std::optional<std::string>>(std::string("\x89PNG frame")); };
        input.read_client_config = [this] {
            return ReportGameConfig{dir / "Vessik_BE/config.cfg",
                                    {{"OPTION_UI_SCALE", "1.4"}, {"ACCOUNT_NAME", "secret"}, {"UI_FONT", "Verdana"}}};
        };
        input.describe_machine = [] {
            MachineInfo m;
            m.windows = "Windows 10.0.19045";
            // Rects are left, top, right and bottom. The second monitor at 144 dpi should come out
            // at 150%.
            m.monitors = {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 4480, 1440}, 144}};
            m.client_rect = Rect{10, 20, 1290, 740};
            return m;
        };
        input.extra_info = Json::object({{"dpi_awareness", 2}});
        input.now = [] { return at("2024-05-15 21:07:09"); };
    }
};

// The output folder is created as needed, and the missing map settings are the only item listed.
TEST_F(ReportFixture, HoldsEveryPieceInOrder) {
    const auto out = dir / "reports/deeper/report.zip";  // the folder is created
    const Result<ReportWritten> written = write_report(input, out);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->path, out);
    EXPECT_EQ(written->could_not_collect, std::vector<std::string>{"settings/map.json: not found"});

    const auto entries = unzip(out);
    // Logs come first, sorted by name. Then come app settings, status and learned images, which
    // are sorted; then the pack's own settings, frame.png, info.json and crashes.txt.
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{
                                     "logs/buff.log",
                                     "logs/hotkey.log",
                                     "settings/hotkey.json",
                                     "settings/buff.json",
                                     "status/buff.txt",
                                     "learned/buff/own_row/a.png",
                                     "learned/buff/own_row/b.png",
                                     "settings/overlay_pack.json",
                                     "frame.png",
                                     "info.json",
                                     "crashes.txt",
                                 }));
    EXPECT_EQ(entry(entries, "settings/buff.json"), R"({"character": "Ilsa"})");
    EXPECT_EQ(entry(entries, "status/buff.txt"), "potions: penalty (--)");
    EXPECT_EQ(entry(entries, "frame.png"), "\x89PNG frame");

    const JsonParse info = parse_json_text(entry(entries, "info.json"));
    ASSERT_TRUE(info.ok()) << info.error;
    std::vector<std::string> keys;
    for (const auto& [k, v] : info.value.items()) keys.push_back(k);
    // Keys stay in insertion order, with extra_info's keys added after the standard ones.
    EXPECT_EQ(keys, (std::vector<std::string>{"when", "pack_version", "vazurodo", "windows", "runtime", "monitors",
                                              "client_rect", "client_config", "client_config_path",
                                              "could_not_collect", "dpi_awareness"}));
    EXPECT_EQ(info.value["when"], "2024-05-15 21:07:09");
    EXPECT_EQ(info.value["pack_version"], "1.0.7");
    EXPECT_EQ(info.value["vazurodo"][1],
              Json::parse(R"({"id": "buff", "name": "Your own buffs", "version": "v?", "running": false,
                              "reason": "exited with code 1 — boom"})"));
    // 144 dpi over the base 96 gives 150.
    EXPECT_EQ(info.value["monitors"][1], Json::parse(R"({"rect": [1920, 0, 4480, 1440], "dpi": 144, "scale_pct": 150})"));
    EXPECT_EQ(info.value["client_rect"], Json::parse("[10, 20, 1290, 740]"));
    // Only whitelisted keys leave the game's config.
    EXPECT_EQ(info.value["client_config"], Json::parse(R"({"OPTION_UI_SCALE": "1.4", "UI_FONT": "Verdana"})"));
    EXPECT_EQ(info.value["client_config_path"], (dir / "Vessik_BE/config.cfg").string());
    EXPECT_EQ(info.value["could_not_collect"], Json::parse(R"(["settings/map.json: not found"])"));
    EXPECT_EQ(info.value["dpi_awareness"], 2);
}

// Per program, the newest of its dumps comes along (one too big is named, not taken) and its
// crashes of the last 7 days are counted, all after the entries the report always had.
TEST_F(ReportFixture, EachProgramsNewestDumpAndCrashCountComeLast) {
    // Now is 2024-05-15 21:00 UTC: the May 1st dump is too old to count.
    input.utc_now = [] { return std::chrono::sys_days{std::chrono::year{2024} / 5 / 15} + std::chrono::hours{21}; };
    testing::write_text(dir / "buff_tracker/crashes/buff_tracker-20240501-080000.dmp", "MDMP oldest");
    testing::write_text(dir / "buff_tracker/crashes/buff_tracker-20240514-120000.dmp", "MDMP older");
    testing::write_text(dir / "buff_tracker/crashes/buff_tracker-20240515-200000.dmp", "MDMP newest");
    testing::write_text(dir / "buff_tracker/crashes/notes.txt", "not a dump");
    // At 9 MiB this dump is over the 8 MiB cap, so crashes.txt names it but the zip leaves it out;
    // its crash is still counted.
    testing::write_text(dir / "hotkey_overlay/crashes/hotkey_overlay-20240515-190000.dmp",
                        std::string(9u * 1024u * 1024u, 'M'));
    testing::write_text(dir / "overlay_pack/crashes/overlay_pack-20240515-203000.dmp", "MDMP pack");

    const auto out = dir / "reports/report.zip";
    const Result<ReportWritten> written = write_report(input, out);
    ASSERT_TRUE(written.ok()) << written.error();
    const auto entries = unzip(out);
    const std::vector<std::string> names = names_of(entries);
    const auto info = std::find(names.begin(), names.end(), "info.json");
    ASSERT_NE(info, names.end());
    EXPECT_EQ(std::vector<std::string>(info + 1, names.end()),
              (std::vector<std::string>{"crashes/buff_tracker-20240515-200000.dmp",
                                        "crashes/overlay_pack-20240515-203000.dmp", "crashes.txt"}));
    EXPECT_EQ(entry(entries, "crashes/buff_tracker-20240515-200000.dmp"), "MDMP newest");
    // Lines come per program: the apps in input order, then the pack itself. Dumps from the last 7
    // days are counted. The buff tracker counts 2 because its May 1st dump is too old. Only the
    // newest dump is taken, and a file that is not a dump is ignored.
    EXPECT_EQ(entry(entries, "crashes.txt"),
              "Hotkey bar: crashes: 1 in the last 7 days\n"
              "Hotkey bar: newest dump hotkey_overlay-20240515-190000.dmp left out: 9.0 MiB, over the 8 MiB a "
              "report takes\n"
              "Your own buffs: crashes: 2 in the last 7 days\n"
              "Your own buffs: newest dump crashes/buff_tracker-20240515-200000.dmp\n"
              "World map: crashes: 0 in the last 7 days\n"
              "Vessik Vazurodo: crashes: 1 in the last 7 days\n"
              "Vessik Vazurodo: newest dump crashes/overlay_pack-20240515-203000.dmp\n");
    // The whole archive is below the dump cap, which shows the big dump was not stored.
    EXPECT_LT(fs::file_size(out), REPORT_DUMP_MAX_BYTES) << "the big dump stayed out";
}

TEST_F(ReportFixture, MissingPiecesAreListedNotFatal) {
    fs::remove_all(dir / "logs");
    fs::remove(dir / "buff_tracker/status.txt");
    fs::remove(dir / "overlay_pack/settings.json");
    input.grab_frame = [] { return Result<std::optional<std::string>>(std::nullopt); };
    input.read_client_config = [] { return ReportGameConfig{}; };
    input.describe_machine = [] { return MachineInfo{}; };
    const auto out = dir / "report.zip";
    const Result<ReportWritten> written = write_report(input, out);
    ASSERT_TRUE(written.ok()) << written.error();
    const std::vector<std::string> want = {
        "logs/: folder not found (" + (dir / "logs").string() + ")",
        "settings/map.json: not found",
        "status/buff.txt: not found",
        "settings/overlay_pack.json: not found",
        "frame.png: no game window, or the grab failed",
        "client_config: the game's config.cfg was not found or held none of the keys",
    };
    EXPECT_EQ(written->could_not_collect, want);
    const auto entries = unzip(out);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"settings/hotkey.json", "settings/buff.json",
                                                           "learned/buff/own_row/a.png",
                                                           "learned/buff/own_row/b.png", "info.json",
                                                           "crashes.txt"}));
    const JsonParse info = parse_json_text(entry(entries, "info.json"));
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info.value["client_rect"].is_null());
    EXPECT_TRUE(info.value["client_config_path"].is_null());
    EXPECT_EQ(info.value["client_config"], Json::object());
    EXPECT_EQ(info.value["could_not_collect"].size(), want.size());
}

TEST_F(ReportFixture, AGrabThatBreaksSaysWhy) {
    input.grab_frame = [] { return Result<std::optional<std::string>>::failure("PrintWindow failed"); };
    const Result<ReportWritten> written = write_report(input, dir / "r.zip");
    ASSERT_TRUE(written.ok());
    EXPECT_NE(std::find(written->could_not_collect.begin(), written->could_not_collect.end(),
                        "frame.png: PrintWindow failed"),
              written->could_not_collect.end());
}

// A file standing where the output's folder should be makes folder creation fail. The error comes
// back and no zip is left at the path.
TEST_F(ReportFixture, OnlyTheZipItselfFailsOutward) {
    testing::write_text(dir / "blocker", "a file where the folder should be");
    const Result<ReportWritten> written = write_report(input, dir / "blocker/report.zip");
    EXPECT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
    EXPECT_FALSE(fs::exists(dir / "blocker/report.zip"));
}

// default_name stamps local time to the minute as YYYYMMDD-HHMM. scale_pct rounds dpi*100/96 to
// the nearest whole percent.
TEST(PackReportNames, DefaultNameAndScale) {
    EXPECT_EQ(default_name(at("2024-05-03 09:04:59")), "VessikVazurodo-report-20240503-0904.zip");
    EXPECT_EQ(scale_pct(96), 100);
    EXPECT_EQ(scale_pct(120), 125);
    EXPECT_EQ(scale_pct(144), 150);
    EXPECT_EQ(scale_pct(97), 101);  // 101.04
    EXPECT_EQ(scale_pct(100), 104); // 104.17
}

}  // namespace
}  // namespace vessik::pack
