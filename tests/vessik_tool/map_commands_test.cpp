// The world map's vessik-tool commands as a user runs them: the built program's one JSON
// document on stdout and its exit code (0 done, 1 unreadable input, 2 usage).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "imaging/png_io.hpp"
#include "scratch_folder.hpp"
#include "tool_run.hpp"

namespace {

using Json = nlohmann::json;

using vessik::testing::ToolRun;

// Runs the built vessik-tool with these arguments; each test below goes through this call and
// reads back the exit code, the raw stdout in out, and json(), the stdout parsed as one document.
ToolRun tool(const std::vector<std::string>& args) { return vessik::testing::run_tool(args); }

// Replaces the whole file in binary mode, so the hand-written JSON below reaches the tool byte for
// byte, with no newline translation and nothing added at the end.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The registration shipped in the data folder that the build passes in as VESSIK_DATA_DIR; the
// expected map points in the cases below hold only for this file.
const std::string REGISTRATION = std::string(VESSIK_DATA_DIR) + "/map_overlay/map/world_map_registration.json";

TEST(MapReadingCommand, PlacesAReadingOrNamesWhyNot) {
    // A reading's four words, the point expected (null when the reading cannot be placed) and a
    // word that the reason must contain; an empty reason is not checked.
    struct Case {
        std::vector<std::string> reading;
        Json point;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"64", "N", "1296", "E"}, Json::array({2618.0, 3200.0}), ""},  // beside Harrowmere
        {{"0", "N", "0", "E"}, Json::array({26.0, 3328.0}), ""},
        {{"80", "S", "1230", "W"}, nullptr, "hemisphere_unmapped"},  // the map shows the north only
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"map-reading", "--registration", REGISTRATION};
        args.insert(args.end(), c.reading.begin(), c.reading.end());
        const ToolRun run = tool(args);
        // A reading that cannot be placed still exits 0: the refusal is carried in the document's
        // reason, not in the exit code. The reading's first word labels a failing case.
        ASSERT_EQ(run.exit_code, 0) << c.reading[0];
        const Json doc = run.json();
        EXPECT_EQ(doc["point"], c.point) << run.out;
        if (!c.reason.empty()) {
            // The reason is matched by containment, not equality, so it may hold more words than
            // the key one, such as hemisphere_unmapped.
            EXPECT_NE(doc["reason"].get<std::string>().find(c.reason), std::string::npos) << run.out;
        }
    }
}

// No reading at all: a missing hemisphere letter, a word in place of a number, or a hemisphere
// spelt out. Each is a usage error with exit 2, unlike the unplaceable readings above, which exit
// 0.
TEST(MapReadingCommand, RefusesWhatIsNoReadingAsUsage) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"map-reading", "64", "N", "1296"},
             {"map-reading", "sixty", "N", "1296", "E"},
             {"map-reading", "64", "North", "1296", "E"},
         })
        EXPECT_EQ(tool(args).exit_code, 2) << args.size();
}

// A registration path inside a fresh, empty folder, so the file surely does not exist; the tool
// still exits 0, with a null point and a reason that is not empty.
TEST(MapReadingCommand, AMissingRegistrationIsAReasonNotACrash) {
    const vessik::testing::ScratchFolder dir;
    const ToolRun run = tool({"map-reading", "--registration", (dir.path() / "none.json").string(), "64", "N", "1296", "E"});
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.json()["point"].is_null());
    EXPECT_FALSE(run.json()["reason"].get<std::string>().empty());
}

TEST(MapWordsCommand, SaysAgesReasonsAndForecastsAsTheWindowDoes) {
    struct Case {
        std::vector<std::string> args;
        Json printed;
    };
    // Ages in seconds: 89 is just now and 90 is 2 min ago, so the minute wording starts at 90 s.
    // 5369.5 s is 89 min and 5400 s is 2 hours. A negative age reads as just now. A write 42 s old
    // forecasts the next one in ~48 s, 90 s after the write. At 100 s there is no forecast, 200 s
    // reads as 3 min, and without --last-write the document is null.
    const std::vector<Case> cases = {
        {{"age", "89"}, "just now"},
        {{"age", "90"}, "2 min ago"},
        {{"age", "5369.5"}, "89 min ago"},
        {{"age", "5400"}, "2 hours ago"},
        {{"age", "172800"}, "2 days ago"},
        {{"age", "-5"}, "just now"},
        {{"forecast", "--now", "2026-12-14 10:00:42", "--last-write", "2026-12-14 10:00:00"},
         "log written 42 s ago · next write in ~48 s"},
        {{"forecast", "--now", "2026-12-14 10:01:40.500000", "--last-write", "2026-12-14 10:00:00"},
         "log written 100 s ago"},
        {{"forecast", "--now", "2026-12-14 10:03:20", "--last-write", "2026-12-14 10:00:00"}, "log written 3 min ago"},
        {{"forecast", "--now", "2026-12-14 10:03:20"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"map-words"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = tool(args);
        // c.args[1] labels a failing case: the number for age, and "--now" for forecast.
        ASSERT_EQ(run.exit_code, 0) << c.args[1];
        EXPECT_EQ(run.json(), c.printed) << c.args[1];
    }
}

// Refused as usage: a word or inf as an age, a T between date and time, seven fractional digits
// (six pass above), forecast without --now, and an unknown subcommand.
TEST(MapWordsCommand, RefusesMalformedNumbersAndTimes) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"map-words", "age", "ninety"},
             {"map-words", "age", "inf"},
             {"map-words", "forecast", "--now", "2026-12-14T10:00:00"},
             {"map-words", "forecast", "--now", "2026-12-14 10:00:00.1234567"},
             {"map-words", "forecast"},
             {"map-words", "weather"},
         })
        EXPECT_EQ(tool(args).exit_code, 2) << args.back();
}

// A status file with reading 64 N 1296 E stamped 10:00:00. One minute later the marker sits at the
// same map x as map-reading gives for that reading, and is not stale. An hour later it is stale.
TEST(DecideMarkerCommand, FollowsAFreshReadingAndGreysAnOldOne) {
    const vessik::testing::ScratchFolder dir;
    const auto status = dir.path() / "status.json";
    write_text(status, R"({"reading": {"north": 64, "ns": "N", "east": 1296, "ew": "E",
                           "stamp": "2026-12-14 10:00:00", "character": "Corwen"}, "reason": null})");
    const ToolRun fresh = tool({"decide-marker", status.string(), "--now", "2026-12-14 10:01:00", "--registration", REGISTRATION});
    ASSERT_EQ(fresh.exit_code, 0);
    const Json marker = fresh.json()["marker"];
    ASSERT_TRUE(marker.is_object()) << fresh.out;
    EXPECT_DOUBLE_EQ(marker["map_x"].get<double>(), 2618.0);
    EXPECT_FALSE(marker["stale"].get<bool>());

    const ToolRun old = tool({"decide-marker", status.string(), "--now", "2026-12-14 11:00:00", "--registration", REGISTRATION});
    ASSERT_EQ(old.exit_code, 0);
    EXPECT_TRUE(old.json()["marker"]["stale"].get<bool>()) << old.out;
}

TEST(DecideMarkerCommand, ABrokenStatusFileIsUnreadableNotACrash) {
    const vessik::testing::ScratchFolder dir;
    const auto status = dir.path() / "status.json";
    // Text that is not JSON, and a north given as a string: both must end with a nonzero exit code
    // that is also not -1.
    for (const std::string& text : {std::string("{not json"), std::string(R"({"reading": {"north": "64"}})")}) {
        write_text(status, text);
        const ToolRun run = tool({"decide-marker", status.string()});
        EXPECT_NE(run.exit_code, 0) << text;
        EXPECT_NE(run.exit_code, -1) << text;
    }
}

TEST(RenderMapFrameCommand, WritesAPictureOfTheAskedSize) {
    const vessik::testing::ScratchFolder dir;
    const auto view = dir.path() / "view.json";
    const auto out = dir.path() / "frame.png";
    // A 320×200 view with one pin. Only the width is held exact: the frame may come out taller
    // than asked, so its height is checked as at least 200.
    write_text(view, R"({"width": 320, "height": 200, "map_size": [5286, 5286], "center": [2643, 2643], "zoom": 0.25,
                         "pins": [{"pin_id": "pin1", "name": "camp", "map_x": 2600, "map_y": 2600}],
                         "status": {"reason": null, "window_w": 320}})");
    const ToolRun run = tool({"render-map-frame", view.string(), "--out", out.string()});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const auto picture = vessik::imaging::read_image_rgb(out);
    ASSERT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ(picture->width(), 320);
    EXPECT_GE(picture->height(), 200);
}

}  // namespace
