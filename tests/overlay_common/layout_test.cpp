/*
 * Checks where each overlay program reads its bundled data and writes its state. With no _internal
 * folder beside the executable, the run is portable and both folders are the program's own. When
 * _internal is present, data comes from _internal/<app id> and state goes under the roaming
 * application-data root. In the tests, start_layout resolves the layout, then for installed runs
 * tests the state folder for writability and moves state items once from a legacy folder. Failures
 * become report lines rather than exceptions, which startup_lines and write_startup_lines expose.
 */
#include "overlay_common/layout.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik {
namespace {

using testing::read_text;
using testing::ScratchFolder;
using testing::write_text;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(AppdataRoot, UsesAppdataElseTheHomeFoldersRoamingFolder) {
    // A non-empty APPDATA is used directly. Otherwise the path is the home folder's
    // AppData/Roaming; the app folder name is appended either way.
    EXPECT_EQ(appdata_root({{"APPDATA", "/r/Roaming"}, {"HOME", "/home/u"}}), fs::path("/r/Roaming/Vessik Vazurodo"));
    for (const Environment& env : {Environment{{"HOME", "/home/u"}}, Environment{{"APPDATA", ""}, {"HOME", "/home/u"}}})
        EXPECT_EQ(appdata_root(env), fs::path("/home/u/AppData/Roaming/Vessik Vazurodo"));
}

TEST(ResolveFor, PortableUsesTheOwnFolderForBoth) {
    // No internal folder means portable, so the state root passed in is ignored.
    const Layout layout = resolve_for("party_overlay", "/pack/party_overlay", std::nullopt, fs::path("/unused"));
    EXPECT_EQ(layout.app_id, "party_overlay");
    EXPECT_EQ(layout.data_dir, fs::path("/pack/party_overlay"));
    EXPECT_EQ(layout.state_dir, fs::path("/pack/party_overlay"));
    EXPECT_FALSE(layout.installed);
    EXPECT_TRUE(layout.moved.empty());
    EXPECT_TRUE(layout.state_error.empty());
}

TEST(ResolveFor, InstalledReadsTheBundleAndWritesTheStateRoot) {
    // Installed: data is internal folder / app id, and state is state root / app id.
    const Layout layout =
        resolve_for("map_overlay", "/Programs/Vessik", fs::path("/Programs/Vessik/_internal"), fs::path("/r/Vessik Vazurodo"));
    EXPECT_EQ(layout.data_dir, fs::path("/Programs/Vessik/_internal/map_overlay"));
    EXPECT_EQ(layout.state_dir, fs::path("/r/Vessik Vazurodo/map_overlay"));
    EXPECT_TRUE(layout.installed);
}

TEST(Resolve, InstalledWhenInternalSitsBesideTheExecutable) {
    ScratchFolder dir;
    const Environment env{{"APPDATA", (dir / "Roaming").string()}};
    // No _internal folder exists yet, so the first call must be portable; creating it switches the
    // same call to installed.
    const Layout portable = resolve("buff_tracker", dir / "buff_tracker", env);
    EXPECT_FALSE(portable.installed);
    EXPECT_EQ(portable.state_dir, dir / "buff_tracker");

    fs::create_directories(dir / "Vessik" / "_internal");
    const Layout installed = resolve("buff_tracker", dir / "Vessik", env);
    EXPECT_TRUE(installed.installed);
    EXPECT_EQ(installed.data_dir, dir / "Vessik" / "_internal" / "buff_tracker");
    EXPECT_EQ(installed.state_dir, dir / "Roaming" / "Vessik Vazurodo" / "buff_tracker");
}

TEST(EnsureStateDir, CreatesTheFolderAndLeavesNoProbeBehind) {
    ScratchFolder dir;
    Layout layout = resolve_for("hotkey_overlay", dir.path(), dir / "_internal", dir / "Roaming" / "Vessik Vazurodo");
    // A stale error is planted so the test proves a successful check clears it.
    layout.state_error = "stale";
    layout = ensure_state_dir(std::move(layout));
    EXPECT_EQ(layout.state_error, "");
    EXPECT_TRUE(fs::is_directory(layout.state_dir));
    // The write test uses a probe file, which must be removed afterwards.
    EXPECT_FALSE(fs::exists(layout.state_dir / ".write-test"));
}

TEST(EnsureStateDir, UnwritableFolderIsReportedNotRaised) {
    // A regular file where a parent folder should be blocks the write even for root.
    ScratchFolder dir;
    // A plain file where the Roaming folder should be makes folder creation fail with "Not a
    // directory".
    write_text(dir / "Roaming", "not a folder");
    Layout layout = resolve_for("buff_tracker", dir.path(), dir / "_internal", dir / "Roaming" / "Vessik Vazurodo");
    layout = ensure_state_dir(std::move(layout));
    EXPECT_EQ(layout.state_error, "can't write to " + (dir / "Roaming" / "Vessik Vazurodo" / "buff_tracker").string() +
                                      " (Not a directory) — settings won't be remembered");
}

TEST(EnsureStateDir, ProbeThatCannotBeCreatedIsReported) {
    ScratchFolder dir;
    const fs::path state = dir / "state";
    // A folder sitting at the probe's name makes creating the probe file fail with "Is a
    // directory".
    fs::create_directories(state / ".write-test");  // a folder in the probe's way
    Layout layout = resolve_for("buff_tracker", dir.path(), dir / "_internal", dir.path());
    // state_dir is set directly so the probe lands in the prepared folder.
    layout.state_dir = state;
    layout = ensure_state_dir(std::move(layout));
    EXPECT_EQ(layout.state_error, "can't write to " + state.string() + " (Is a directory) — settings won't be remembered");
}

class MigrateOnce : public ::testing::Test {
protected:
    ScratchFolder dir;
    const fs::path state = dir / "state";
    const fs::path legacy = dir / "Vessik Map";
    // Items are moved in this list's order, not in directory order.
    const Lines names{"settings.json", "own_row", "potion_row"};
};

TEST_F(MigrateOnce, StateFolderInUseMovesNothing) {
    // Once the state folder holds settings.json, nothing moves even though the legacy folder still
    // has state.
    write_text(state / "settings.json", "{}");
    write_text(legacy / "own_row" / "0.png", "png");
    EXPECT_EQ(migrate_once(state, {legacy}, names), Lines{});
    EXPECT_TRUE(fs::exists(legacy / "own_row" / "0.png"));
    EXPECT_FALSE(fs::exists(state / "own_row"));
}

TEST_F(MigrateOnce, MovesEachPresentItemInOrderAndLeavesNoCopy) {
    write_text(legacy / "own_row" / "0.png", "png");
    write_text(legacy / "settings.json", R"({"a": 1})");
    write_text(legacy / "unrelated.txt", "stays");
    // settings.json moves before own_row, following the names list even though own_row was written
    // first. unrelated.txt is not listed and stays.
    EXPECT_EQ(migrate_once(state, {legacy}, names),
              (Lines{"moved " + (legacy / "settings.json").string() + " -> " + (state / "settings.json").string(),
                     "moved " + (legacy / "own_row").string() + " -> " + (state / "own_row").string()}));
    EXPECT_EQ(read_text(state / "settings.json"), R"({"a": 1})");
    EXPECT_EQ(read_text(state / "own_row" / "0.png"), "png");
    EXPECT_FALSE(fs::exists(legacy / "settings.json"));
    EXPECT_FALSE(fs::exists(legacy / "own_row"));
    EXPECT_TRUE(fs::exists(legacy / "unrelated.txt"));
    // Run again: the state folder is in use now.
    EXPECT_EQ(migrate_once(state, {legacy}, names), Lines{});
}

TEST_F(MigrateOnce, OnlyTheFirstLegacyFolderHoldingStateIsUsed) {
    const fs::path empty = dir / "empty";
    const fs::path second = dir / "second";
    fs::create_directories(empty);
    write_text(legacy / "potion_row" / "p.png", "1");
    write_text(second / "settings.json", "{}");
    // The empty folder holds none of the names and is skipped. After the legacy folder is used,
    // the second folder is ignored even though it has settings.json.
    const Lines lines = migrate_once(state, {empty, legacy, second}, names);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("moved " + (legacy / "potion_row").string()));
    EXPECT_TRUE(fs::exists(second / "settings.json"));
    EXPECT_FALSE(fs::exists(state / "settings.json"));
}

TEST_F(MigrateOnce, NothingToMoveCreatesNothing) {
    fs::create_directories(legacy);
    // A missing legacy folder is tolerated, and the state folder is created only when something
    // actually moves.
    EXPECT_EQ(migrate_once(state, {legacy, dir / "missing"}, names), Lines{});
    EXPECT_FALSE(fs::exists(state));
}

TEST_F(MigrateOnce, StateFolderThatCannotBeCreatedIsOneLine) {
    write_text(legacy / "settings.json", "{}");
    write_text(dir / "blocker", "file");
    const fs::path blocked = dir / "blocker" / "state";
    // If the state folder cannot be created, the result is a single line and nothing leaves the
    // legacy folder.
    EXPECT_EQ(migrate_once(blocked, {legacy}, names), Lines{"could not create " + blocked.string() + ": Not a directory"});
    EXPECT_TRUE(fs::exists(legacy / "settings.json"));
}

TEST_F(MigrateOnce, AFailedItemStaysAndTheOthersStillMove) {
    // A state folder inside the legacy own_row folder: own_row cannot move into itself.
    const fs::path inside = legacy / "own_row" / "state";
    write_text(legacy / "settings.json", "{}");
    write_text(legacy / "own_row" / "0.png", "png");
    write_text(legacy / "potion_row" / "p.png", "p");
    // A failed item adds a "could not move" line in its place in the order, and the later items
    // are still tried.
    EXPECT_EQ(migrate_once(inside, {legacy}, names),
              (Lines{"moved " + (legacy / "settings.json").string() + " -> " + (inside / "settings.json").string(),
                     "could not move " + (legacy / "own_row").string() + ": a folder cannot be moved into itself",
                     "moved " + (legacy / "potion_row").string() + " -> " + (inside / "potion_row").string()}));
    EXPECT_EQ(read_text(legacy / "own_row" / "0.png"), "png");
    EXPECT_EQ(read_text(inside / "potion_row" / "p.png"), "p");
}

// Moves between volumes: /dev/shm is a separate file system on most Linux machines.
class MoveAcrossVolumes : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder and /dev/shm must report different device numbers, or there is no
        // real cross-volume move to test.
        struct stat a {}, b {};
        if (::stat("/dev/shm", &b) != 0 || ::stat(fs::temp_directory_path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
            GTEST_SKIP() << "no second file system to move across";
        // The second scratch folder is created only after the device check passes.
        other = std::make_unique<ScratchFolder>("/dev/shm");
    }
    ScratchFolder here;
    std::unique_ptr<ScratchFolder> other;
};

TEST_F(MoveAcrossVolumes, FolderArrivesWholeAndTheSourceIsGone) {
    write_text(here / "own_row" / "a.png", "a");
    write_text(here / "own_row" / "deep" / "b.png", "b");
    // An empty string means success; any other text is the failure reason.
    EXPECT_EQ(move_path(here / "own_row", *other / "own_row"), "");
    EXPECT_EQ(read_text(*other / "own_row" / "deep" / "b.png"), "b");
    EXPECT_FALSE(fs::exists(here / "own_row"));
    // The source parent is left empty and the destination holds only the moved folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(here.path()), fs::directory_iterator()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(other->path()), fs::directory_iterator()), 1);
}

TEST_F(MoveAcrossVolumes, CopyThatFailsLeavesTheSourceIntactAndNoHalfCopy) {
    write_text(here / "own_row" / "a.png", "a");
    // A FIFO makes the copy fail part way through. The source must stay intact and the destination
    // must get no partial folder.
    ASSERT_EQ(::mkfifo((here / "own_row" / "pipe").c_str(), 0600), 0);  // cannot be copied
    EXPECT_NE(move_path(here / "own_row", *other / "own_row"), "");
    EXPECT_EQ(read_text(here / "own_row" / "a.png"), "a");
    EXPECT_EQ(std::distance(fs::directory_iterator(other->path()), fs::directory_iterator()), 0);
}

TEST(ProgramNamespaces, OnlyTheMapHasALegacyFolderAndOnlyWhenNamedVessikMap) {
    const ProgramNamespace* map = find_program_namespace("map_overlay");
    ASSERT_NE(map, nullptr);
    // A trailing slash is kept as given, and the legacy folder is reported only when the
    // executable folder carries the legacy name.
    EXPECT_EQ(legacy_dirs_for(*map, "/x/Vessik Map"), std::vector<fs::path>{"/x/Vessik Map"});
    EXPECT_EQ(legacy_dirs_for(*map, "/x/Vessik Map/"), std::vector<fs::path>{"/x/Vessik Map/"});
    EXPECT_TRUE(legacy_dirs_for(*map, "/x/map_overlay").empty());
    for (const ProgramNamespace& program : program_namespaces()) {
        if (program.app_id != "map_overlay") {
            EXPECT_TRUE(legacy_dirs_for(program, "/x/Vessik Map").empty()) << program.app_id;
        }
    }
    // buff_tracker has one more state item than the map's list used above: heal_row.
    EXPECT_EQ(find_program_namespace("buff_tracker")->state_files,
              (Lines{"settings.json", "own_row", "potion_row", "heal_row"}));
    EXPECT_EQ(find_program_namespace("nope"), nullptr);
}

TEST(StartLayout, PortableRunsNeitherTheWriteTestNorTheMove) {
    ScratchFolder dir;
    write_text(dir / "map_overlay" / "settings.json", "{}");
    // In a portable run the Roaming folder is never created and there are no report lines.
    const Layout layout = start_layout("map_overlay", dir / "map_overlay", {{"APPDATA", (dir / "Roaming").string()}});
    EXPECT_FALSE(layout.installed);
    EXPECT_EQ(layout.data_dir, layout.state_dir);
    EXPECT_FALSE(fs::exists(dir / "Roaming"));
    EXPECT_TRUE(startup_lines(layout).empty());
}

TEST(StartLayout, InstalledMapMovesItsOldSettingsAndReportsThem) {
    ScratchFolder dir;
    const fs::path exe_dir = dir / "Vessik Map";
    // The executable folder itself carries the legacy name, so its settings.json is the item that
    // moves.
    fs::create_directories(exe_dir / "_internal" / "map_overlay");
    write_text(exe_dir / "settings.json", R"({"zoom": 1.0})");
    const Layout layout = start_layout("map_overlay", exe_dir, {{"APPDATA", (dir / "Roaming").string()}});
    const fs::path state = dir / "Roaming" / "Vessik Vazurodo" / "map_overlay";
    EXPECT_TRUE(layout.installed);
    EXPECT_EQ(layout.state_dir, state);
    EXPECT_EQ(layout.state_error, "");
    EXPECT_EQ(layout.moved, Lines{"moved " + (exe_dir / "settings.json").string() + " -> " + (state / "settings.json").string()});
    EXPECT_EQ(read_text(state / "settings.json"), R"({"zoom": 1.0})");

    ::testing::internal::CaptureStdout();
    // Each report line is printed prefixed with the app id and a colon.
    write_startup_lines(layout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "map_overlay: " + layout.moved[0] + "\n");
}

TEST(StartLayout, UnwritableStateIsReportedAndStartUpGoesOn) {
    ScratchFolder dir;
    fs::create_directories(dir / "Vessik" / "_internal");
    write_text(dir / "Roaming", "a file, not a folder");
    const Layout layout = start_layout("party_overlay", dir / "Vessik", {{"APPDATA", (dir / "Roaming").string()}});
    EXPECT_TRUE(layout.installed);
    const std::string error = "can't write to " + (dir / "Roaming" / "Vessik Vazurodo" / "party_overlay").string() +
                              " (Not a directory) — settings won't be remembered";
    // The write failure becomes a report line while start-up still returns a layout.
    EXPECT_EQ(startup_lines(layout), Lines{error});
    // Only an unknown app id throws; every other failure case in the tests stays a report line.
    EXPECT_THROW(start_layout("no_such_program", dir / "Vessik", {}), std::invalid_argument);
}

}  // namespace
}  // namespace vessik
