/*
 * Tests Launcher, which starts overlay programs as child processes inside a KillOnCloseJob. It
 * sends each child's standard output and error to a log named after its id, and keeps a ChildState
 * per id with the exit, last line, restart schedule and notices. Every test scripts the helper
 * pack_test_child.exe through a child_script.txt in the overlay's folder. It then drives start,
 * poll, poll_all, stop, stop_all, restart_due and take_notices and checks the state and the log.
 * reason() gives the text shown for an ended child. set_restart_delay_scale stretches or shrinks
 * the restart back-off, so a test either never sees a restart or waits only milliseconds.
 */
#include "overlay_pack/win32/child_launcher.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "overlay_common/crash_files.hpp"
#include "support/child_process.hpp"
#include "win32/crash_dumps.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in overlay in its own folder, scripted through child_script.txt there.
struct LauncherFixture : ::testing::Test {
    // Each test gets a fresh temporary root. The logs folder under it is not created here; the
    // launcher makes it.
    fs::path root = test::fresh_temp_dir(L"vessik-launcher");
    fs::path logs = root / "state" / "logs";

    // Each call rewrites the folder's script, so starting an id again with a new script changes
    // what that run of the child does.
    ChildCommand overlay(const std::string& id, const std::string& script) {
        const fs::path folder = root / id;
        fs::create_directories(folder);
        std::ofstream(folder / "child_script.txt", std::ios::binary) << script;
        return ChildCommand{id, "Test " + id, test::own_folder() / "pack_test_child.exe", folder};
    }

    // Polls until the child is seen to have ended.
    static bool ended(Launcher& launcher, const std::string& id) {
        // poll updates the stored state. The wait gives up after 10 s, so a child that never ends
        // fails the test instead of hanging it.
        return test::wait_until([&] { return !launcher.poll(id).running; }, 10s);
    }

    fs::path log_of(const std::string& id) const { return logs / (id + ".log"); }
};

TEST_F(LauncherFixture, BothStreamsLandInTheLogAndTheExitIsKept) {
    Launcher launcher(logs);
    EXPECT_TRUE(fs::is_directory(logs)) << "the log folder is made with its parents";
    const ChildCommand cmd = overlay("buff", "out hello from stdout\nerr oops on stderr\nexit 3\n");
    // start returns a reference to the state the launcher stores for the id. has_process says a
    // process exists, and job_ok says it was placed in the job.
    const ChildState& started = launcher.start(cmd);
    ASSERT_TRUE(started.has_process) << started.start_error;
    EXPECT_TRUE(started.job_ok) << launcher.job().error();
    EXPECT_EQ(started.log_path, log_of("buff"));

    ASSERT_TRUE(ended(launcher, "buff"));
    const ChildState& st = launcher.state("buff");
    ASSERT_TRUE(st.exit_code.has_value());
    EXPECT_EQ(*st.exit_code, 3u);
    // last_line is the last line written on either stream, and reason joins it to the exit code.
    EXPECT_EQ(st.last_line, "oops on stderr");
    EXPECT_EQ(reason(st), "exited with code 3 — oops on stderr");
    const std::string log = test::read_text_file(log_of("buff"));
    EXPECT_NE(log.find("hello from stdout"), std::string::npos) << log;
    EXPECT_NE(log.find("oops on stderr"), std::string::npos) << log;
}

TEST_F(LauncherFixture, NoConsoleAndStandardInputIsTheNullDevice) {
    Launcher launcher(logs);
    launcher.start(overlay("map", "console\nstdin\n"));
    ASSERT_TRUE(ended(launcher, "map"));
    const std::string log = test::read_text_file(log_of("map"));
    EXPECT_NE(log.find("console=none"), std::string::npos) << log;
    EXPECT_NE(log.find("stdin=eof"), std::string::npos) << log;
    // Exit code 0 is reported without a code, followed by the last line.
    EXPECT_EQ(reason(launcher.state("map")), "exited — stdin=eof");
}

TEST_F(LauncherFixture, EachStartEmptiesTheLog) {
    fs::create_directories(logs);
    std::ofstream(log_of("party"), std::ios::binary) << "a line of the previous run\n";
    Launcher launcher(logs);
    launcher.start(overlay("party", "out this run\n"));
    ASSERT_TRUE(ended(launcher, "party"));
    // A start empties the log, so nothing from the earlier run remains.
    EXPECT_EQ(test::read_text_file(log_of("party")).find("previous run"), std::string::npos);
    EXPECT_EQ(reason(launcher.state("party")), "exited — this run");

    // Started again after its exit: the recorded exit is cleared, a new one recorded.
    launcher.start(overlay("party", "exit 7\n"));
    ASSERT_TRUE(ended(launcher, "party"));
    // The second start clears the recorded exit, so 7 is that run's own.
    EXPECT_EQ(launcher.state("party").exit_code, 7u);
    EXPECT_EQ(reason(launcher.state("party")), "exited with code 7");
}

TEST_F(LauncherFixture, StartWhileRunningChangesNothingAndStopLeavesNoReason) {
    Launcher launcher(logs);
    const ChildCommand cmd = overlay("hotkey", "out up and running\nwait\n");
    launcher.start(cmd);
    ASSERT_TRUE(test::wait_until(
        [&] { return test::read_text_file(log_of("hotkey")).find("up and running") != std::string::npos; }, 10s));
    // started_at shows whether a later start made a new process.
    const double first_start = launcher.state("hotkey").started_at;

    // Starting an id that is still running returns its state unchanged, keeping the same start
    // time and leaving the log alone.
    const ChildState& again = launcher.start(cmd);
    EXPECT_TRUE(again.running);
    EXPECT_EQ(again.started_at, first_start);
    EXPECT_NE(test::read_text_file(log_of("hotkey")).find("up and running"), std::string::npos)
        << "a second start must not empty a running child's log";

    const auto before = std::chrono::steady_clock::now();
    const ChildState& stopped = launcher.stop("hotkey");
    // stop has to end the child within 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_FALSE(stopped.running);
    EXPECT_TRUE(stopped.stopped_by_pack);
    EXPECT_TRUE(stopped.exit_code.has_value());
    // The pack ended this child, so it records an exit code but gives no reason to show.
    EXPECT_EQ(reason(stopped), "");
    EXPECT_FALSE(launcher.poll("hotkey").running);
}

TEST_F(LauncherFixture, StopAllEndsEveryChild) {
    Launcher launcher(logs);
    launcher.start(overlay("hotkey", "wait\n"));
    launcher.start(overlay("party", "wait\n"));
    // poll_all refreshes every child before both are checked.
    launcher.poll_all();
    EXPECT_TRUE(launcher.state("hotkey").running);
    EXPECT_TRUE(launcher.state("party").running);
    launcher.stop_all();
    EXPECT_FALSE(launcher.state("hotkey").running);
    EXPECT_FALSE(launcher.state("party").running);
    EXPECT_EQ(reason(launcher.state("party")), "");
}

// The child is inside the job, and of the pack's inheritable handles it gets its standard
// streams only: a handle some other part of the pack holds open as inheritable stays out.
TEST_F(LauncherFixture, TheChildIsInTheJobAndInheritsOnlyItsStreams) {
    // An inheritable handle on a file of the test's: a child that got it can write there.
    const fs::path leak = root / "leak.txt";
    // TRUE in the attributes makes the file handle inheritable by any child created to inherit
    // handles.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const win32::UniqueHandle inheritable(CreateFileW(leak.c_str(), GENERIC_WRITE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(inheritable);
    char value[32];
    // The handle's value goes into the script in hex. The child tries to write through it and logs
    // probe=refused when it cannot.
    std::snprintf(value, sizeof value, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(inheritable.get())));
    const std::string script = std::string("probe ") + value + "\nwait\n";

    Launcher launcher(logs);
    const ChildState& st = launcher.start(overlay("buff", script));
    ASSERT_TRUE(st.running) << st.start_error;
    EXPECT_TRUE(st.job_ok) << launcher.job().error();
    // The full query right: Wine refuses IsProcessInJob with the limited one Windows takes.
    const win32::UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, st.pid));
    ASSERT_TRUE(process);
    BOOL in_job = FALSE;
    // The job's own handle is used, so in_job shows membership of this launcher's job and not of
    // any other.
    ASSERT_TRUE(IsProcessInJob(process.get(), launcher.job().handle(), &in_job));
    EXPECT_TRUE(in_job);

    ASSERT_TRUE(test::wait_until(
        [&] { return test::read_text_file(log_of("buff")).find("probe=") != std::string::npos; }, 10s));
    EXPECT_NE(test::read_text_file(log_of("buff")).find("probe=refused"), std::string::npos)
        << test::read_text_file(log_of("buff"));
    // The leak file stays empty, so the overlay could not write through the pack's inheritable
    // handle.
    EXPECT_EQ(test::read_text_file(leak), "") << "the overlay wrote through a handle it should never have had";
    launcher.stop("buff");

    // The same probe in a child that inherits every inheritable handle does write: the probe
    // sees a leak when there is one.
    test::ChildOptions options;
    options.working_dir = root / "buff";
    options.stdout_file = root / "control.log";
    // The control child starts from the same folder and reads the same probe script. Started this
    // way it inherits the handle, and its write shows the probe would have caught a leak.
    test::ChildProcess control = test::ChildProcess::start(test::own_folder() / "pack_test_child.exe", options);
    ASSERT_TRUE(control.started()) << control.failure();
    EXPECT_TRUE(test::wait_until(
        [&] { return test::read_text_file(leak).find("inherited") != std::string::npos; }, 10s))
        << test::read_text_file(root / "control.log");
}

TEST_F(LauncherFixture, AProgramThatCannotStartIsReported) {
    Launcher launcher(logs);
    ChildCommand cmd = overlay("map", "");
    // The program points into a folder that does not exist, so the start fails.
    cmd.program = root / "missing" / "Vessik Map.exe";
    const ChildState& st = launcher.start(cmd);
    EXPECT_FALSE(st.running);
    EXPECT_FALSE(st.has_process);
    EXPECT_FALSE(st.start_error.empty());
    // rfind with position 0 returning 0 means reason starts with the prefix.
    EXPECT_EQ(reason(st).rfind("could not start — ", 0), 0u) << reason(st);
    EXPECT_FALSE(launcher.poll("map").running);
    // Stopping an id with no process must not fail.
    launcher.stop("map");  // nothing to stop; no harm
}

// An overlay that dies leaves a minidump in its state folder and names it in its log; the
// launcher records the end and has a restart pending.
TEST_F(LauncherFixture, ACrashLeavesADumpNamedInTheLogAndARestartPending) {
    struct Case {
        const char* how;
        const char* logged;
        std::uint32_t exit_code;
    };
    const Case cases[] = {
        {"access", "crashed with exception 0xC0000005", 0xC0000005u},
        {"terminate", "ended by std::terminate", win32::TERMINATE_EXIT_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string id = std::string("crash-") + c.how;
        Launcher launcher(logs);
        // Scale 100 turns the first 2 s delay into 200 s.
        launcher.set_restart_delay_scale(100.0);  // 200 s: nothing restarts during this test
        launcher.start(overlay(id, std::string("out about to go\ncrash ") + c.how + "\n"));
        ASSERT_TRUE(test::wait_until([&] { return !launcher.poll(id).running; }, 60s));
        const ChildState& st = launcher.state(id);
        // An access violation ends with its exception code; std::terminate ends with the helper's
        // TERMINATE_EXIT_CODE.
        EXPECT_EQ(st.exit_code, c.exit_code);

        // Exactly one dump exists for the run, and its file starts with the minidump signature.
        const std::vector<fs::path> dumps = crash_dumps(root / id / "crashes", "pack_test_child");
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(test::read_text_file(dumps[0]).substr(0, 4), "MDMP");
        const std::string line = std::string(c.logged) + " — crash dump written to " + path_to_utf8(dumps[0]);
        EXPECT_NE(test::read_text_file(log_of(id)).find(line), std::string::npos) << test::read_text_file(log_of(id));
        EXPECT_NE(st.last_line.find("crash dump written to"), std::string::npos) << st.last_line;

        ASSERT_TRUE(st.restart_at.has_value()) << "a crash is started again after the back-off";
        EXPECT_FALSE(st.gave_up);
        // take_notices hands over the pending notices and clears them, so each end is told once.
        EXPECT_EQ(launcher.take_notices(), std::vector<std::string>{"Test " + id + " stopped unexpectedly and was restarted"});
        EXPECT_TRUE(launcher.take_notices().empty()) << "each end is told once";
        const std::optional<long long> due_in = launcher.next_restart_in_ms();
        ASSERT_TRUE(due_in.has_value());
        // What is left of the 200 s delay is still above 100000 ms.
        EXPECT_GT(*due_in, 100000) << "2 s times the scale";
        EXPECT_TRUE(launcher.restart_due().empty()) << "not due yet";
    }
}

// 2 s, then 10 s, then kept stopped (scaled down to 20 ms and 100 ms here): each restart
// appends to the log, so the lines of every crashed run are still there.
TEST_F(LauncherFixture, ACrashingChildIsStartedAgainThenKeptStoppedAfterTheThirdEnd) {
    Launcher launcher(logs);
    // The 2 s and 10 s delays become 20 ms and 100 ms.
    launcher.set_restart_delay_scale(0.01);
    const ChildCommand cmd = overlay("party", "out a run began\ncrash access\n");
    launcher.start(cmd);
    std::vector<std::string> notices;
    const auto seconds_now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    for (int end = 1; end <= 3; ++end) {
        SCOPED_TRACE(end);
        // The end is seen between these two moments, and its restart is due the delay after.
        double before_poll = 0.0;
        double after_poll = 0.0;
        ASSERT_TRUE(test::wait_until(
            [&] {
                before_poll = seconds_now();
                const bool ended_now = !launcher.poll("party").running;
                after_poll = seconds_now();
                return ended_now;
            },
            60s));
        for (std::string& n : launcher.take_notices()) notices.push_back(std::move(n));
        // The third end schedules no restart, so the loop stops before the checks on restart_at.
        if (end == 3) break;
        const std::optional<double> at = launcher.state("party").restart_at;
        ASSERT_TRUE(at.has_value());
        const double delay = end == 1 ? 0.02 : 0.1;
        EXPECT_GE(*at - before_poll, delay - 1e-6);
        EXPECT_LE(*at - after_poll, delay + 1e-6);
        // restart_due restarts every child whose time has come and clears its restart_at, which
        // the next two checks confirm.
        ASSERT_TRUE(test::wait_until([&] { return !launcher.restart_due().empty(); }, 10s));
        EXPECT_GE(seconds_now(), *at);
        EXPECT_FALSE(launcher.state("party").restart_at.has_value());
    }
    const ChildState& st = launcher.state("party");
    EXPECT_TRUE(st.gave_up);
    EXPECT_FALSE(st.restart_at.has_value());
    EXPECT_FALSE(launcher.next_restart_in_ms().has_value());
    EXPECT_EQ(reason(st), "crashed 3 times — see the report");
    EXPECT_EQ(notices, (std::vector<std::string>{"Test party stopped unexpectedly and was restarted",
                                                 "Test party stopped unexpectedly and was restarted",
                                                 "Test party stopped unexpectedly and was stopped after 3 tries"}));
    const std::string log = test::read_text_file(log_of("party"));
    std::size_t runs = 0;
    // Each restart appends to the log instead of emptying it, so all three runs' lines are
    // counted.
    for (std::size_t at = log.find("a run began"); at != std::string::npos; at = log.find("a run began", at + 1))
        ++runs;
    EXPECT_EQ(runs, 3u) << log;
    EXPECT_EQ(crash_dumps(root / "party" / "crashes", "pack_test_child").size(), 3u);

    // The player's start lifts the give-up: a fresh record, a fresh log.
    const ChildState& again = launcher.start(overlay("party", "out started by hand\nwait\n"));
    EXPECT_TRUE(again.running);
    EXPECT_FALSE(again.gave_up);
    EXPECT_TRUE(again.notice.empty());
    EXPECT_EQ(test::read_text_file(log_of("party")).find("a run began"), std::string::npos);
    launcher.stop("party");
}

// An exit with 0, or an end the pack made, is left alone: no restart, no notice.
TEST_F(LauncherFixture, NoRestartAfterACleanExitOrAStop) {
    Launcher launcher(logs);
    launcher.set_restart_delay_scale(0.01);
    launcher.start(overlay("map", "out done\nexit 0\n"));
    ASSERT_TRUE(ended(launcher, "map"));
    launcher.start(overlay("hotkey", "wait\n"));
    launcher.stop("hotkey");
    // An end the stop finds before it terminates anything is the stop's too.
    launcher.start(overlay("buff", "exit 5\n"));
    // Waits until the buff child has exited on its own, so the stop below finds an end that has
    // not yet been recorded.
    ASSERT_TRUE(test::wait_until(
        [&] {
            const win32::UniqueHandle p(OpenProcess(SYNCHRONIZE, FALSE, launcher.state("buff").pid));
            return !p || WaitForSingleObject(p.get(), 0) == WAIT_OBJECT_0;
        },
        10s));
    // That end is credited to the stop, so exit code 5 schedules no restart.
    launcher.stop("buff");

    // With a condition that is never true, the wait is a 200 ms sleep.
    test::wait_until([] { return false; }, 200ms);  // well past every scaled delay
    launcher.poll_all();
    EXPECT_TRUE(launcher.restart_due().empty());
    EXPECT_TRUE(launcher.take_notices().empty());
    for (const char* id : {"map", "hotkey", "buff"}) {
        EXPECT_FALSE(launcher.state(id).restart_at.has_value()) << id;
        EXPECT_FALSE(launcher.state(id).running) << id;
    }
}

// A stop while a restart is pending drops the restart.
TEST_F(LauncherFixture, AStopDuringTheBackOffDropsTheRestart) {
    Launcher launcher(logs);
    // Scale 0.05 makes the first 2 s delay 100 ms.
    launcher.set_restart_delay_scale(0.05);  // 100 ms
    launcher.start(overlay("party", "exit 9\n"));
    ASSERT_TRUE(ended(launcher, "party"));
    ASSERT_TRUE(launcher.state("party").restart_at.has_value());
    // A stop clears the pending restart, so no restart time remains and the wait below finds
    // nothing due.
    launcher.stop("party");
    EXPECT_FALSE(launcher.next_restart_in_ms().has_value());
    test::wait_until([] { return false; }, 300ms);
    EXPECT_TRUE(launcher.restart_due().empty());
    EXPECT_FALSE(launcher.poll("party").running);
}

TEST(KillOnCloseJob, ClosingTheJobEndsItsProcesses) {
    const fs::path folder = test::fresh_temp_dir(L"vessik-job");
    std::ofstream(folder / "child_script.txt", std::ios::binary) << "wait\n";
    test::ChildOptions options;
    options.working_dir = folder;
    test::ChildProcess child = test::ChildProcess::start(test::own_folder() / "pack_test_child.exe", options);
    ASSERT_TRUE(child.started()) << child.failure();
    {
        KillOnCloseJob job;
        ASSERT_TRUE(job.ok()) << job.error();
        EXPECT_TRUE(job.error().empty());
        ASSERT_TRUE(job.assign(child.process())) << job.error();
        // wait returns no value while the child is still running.
        EXPECT_FALSE(child.wait(200ms).has_value()) << "still running while the job is open";
    }
    // The job's last handle is gone: the kernel ends what was inside, as when the pack dies.
    EXPECT_TRUE(child.wait(10s).has_value());
}

// Destroying the launcher closes its job, and that alone ends the child it started.
TEST(KillOnCloseJob, ALauncherGoingAwayTakesItsChildrenWithIt) {
    const fs::path root = test::fresh_temp_dir(L"vessik-launcher-gone");
    fs::create_directories(root / "buff");
    std::ofstream(root / "buff" / "child_script.txt", std::ios::binary) << "wait\n";
    // The watch handle outlives the launcher, so the child's end can be awaited after the scope.
    win32::UniqueHandle watch;
    {
        Launcher launcher(root / "logs");
        const ChildState& st =
            launcher.start(ChildCommand{"buff", "Buff", test::own_folder() / "pack_test_child.exe", root / "buff"});
        ASSERT_TRUE(st.running) << st.start_error;
        ASSERT_TRUE(st.job_ok) << launcher.job().error();
        watch.reset(OpenProcess(SYNCHRONIZE, FALSE, st.pid));
        ASSERT_TRUE(watch);
        EXPECT_EQ(WaitForSingleObject(watch.get(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    // Nobody called stop: the job's closing alone ends the child.
    EXPECT_EQ(WaitForSingleObject(watch.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(KillOnCloseJob, ErrorTextsNameTheCallAndTheCode) {
    KillOnCloseJob job;
    ASSERT_TRUE(job.ok());
    // Not a process handle: the system refuses, and the error says which call and which code.
    EXPECT_FALSE(job.assign(GetCurrentThread()));
    EXPECT_EQ(job.error().rfind("AssignProcessToJobObject failed (", 0), 0u) << job.error();
    // The error names the call and ends with the code in parentheses.
    EXPECT_EQ(job.error().back(), ')');
}

}  // namespace
}  // namespace vessik::pack
