#pragma once
// Starts and stops the overlays as child processes, and makes sure none outlives the pack.
// The guarantee is the job object, not our clean-up: a pack killed from Task Manager runs no
// code, but the kernel still closes its handles, the job's last handle goes, and
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE ends every child. An orphaned overlay would keep its
// single-instance mutex and make every later start of it exit at once.
//
// Every call comes from the pack's window thread.
#include <windows.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay_pack/launcher.hpp"
#include "win32/handles.hpp"

namespace vessik::pack {

// The one job of the pack process. Its handle is meant to stay open for the process's whole
// life: the launcher holds it until the process ends, and its closing is what kills the
// children.
class KillOnCloseJob {
public:
    // Creates the job and sets its limit; on failure there is no job and error() says why.
    KillOnCloseJob();

    bool ok() const noexcept { return static_cast<bool>(handle_); }
    HANDLE handle() const noexcept { return handle_.get(); }
    // The last failure: "CreateJobObject failed (<code>)", "SetInformationJobObject failed
    // (<code>)" or "AssignProcessToJobObject failed (<code>)"; empty when none.
    const std::string& error() const noexcept { return error_; }

    // Puts a process into the job; false with no job, or (error() set) when the system
    // refuses, for instance a pack running inside a job that forbids nesting.
    bool assign(HANDLE process);

private:
    win32::UniqueHandle handle_;
    std::string error_;
};

class Launcher {
public:
    // Makes the job and the log folder (with its parents).
    explicit Launcher(std::filesystem::path log_dir);

    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // The app's state, created empty on first use.
    const ChildState& state(const ChildCommand& app);
    const ChildState& state(std::string_view app_id) const;  // an app never used reads as empty

    // The player's or the pack's start, which also lifts a give-up and ends any back-off.
    // Starts the child unless it runs: its log emptied, no console window, standard output
    // and standard error into the log, standard input from the null device, and no other
    // handle inherited. It is created suspended and resumed once it is in the job; a job that
    // refuses it ends it, and the start fails with the job's error. With no job at all it runs
    // unguarded (job_ok false).
    const ChildState& start(const ChildCommand& app);
    // Terminates a running child and waits for it to end (terminating once more after
    // STOP_WAIT_S), then polls it. Its reason is empty afterwards. A stop is on purpose: an
    // end it finds is never restarted, and a pending restart is dropped.
    const ChildState& stop(std::string_view app_id);
    const ChildState& restart(const ChildCommand& app);
    // Stops every child that has a state, in the order they were first used.
    void stop_all();

    // Records the exit code and the log's last line when the child has ended on its own.
    // An end first seen here goes to the app's RestartPolicy: a pending restart, or kept
    // stopped (gave_up); either leaves a notice for take_notices().
    const ChildState& poll(std::string_view app_id);
    void poll_all();

    // The back-off delays are multiplied by this (tests run them in milliseconds).
    void set_restart_delay_scale(double scale) noexcept { restart_delay_scale_ = scale; }
    // The notices of unexpected ends seen since the last call, oldest first; each is told once.
    std::vector<std::string> take_notices();
    // Milliseconds until the next pending restart is due (0 when overdue); none when none is.
    std::optional<long long> next_restart_in_ms() const;
    // Starts again every child whose restart is due, its log appended to rather than emptied
    // so the last run's lines survive; the same job and handle rules as start(). Gives the
    // app ids started.
    std::vector<std::string> restart_due();

    const KillOnCloseJob& job() const noexcept { return job_; }
    const std::filesystem::path& log_dir() const noexcept { return log_dir_; }

private:
    struct Child {
        ChildState state;
        ChildCommand command;  // of the last start, for a restart after an unexpected end
        RestartPolicy policy;
        win32::UniqueHandle process;
        win32::UniqueHandle log;  // the pack's handle on the log while the child runs
    };
    Child* find(std::string_view app_id);
    Child& child_for(const ChildCommand& app);
    void poll(Child& child);
    // `append`: a restart after an unexpected end, which keeps the log's earlier lines.
    const ChildState& launch(Child& child, const ChildCommand& app, bool append);
    void ended_on_its_own(Child& child);

    KillOnCloseJob job_;
    std::filesystem::path log_dir_;
    std::map<std::string, Child, std::less<>> children_;
    std::vector<std::string> order_;  // first-use order, for stop_all
    double restart_delay_scale_ = 1.0;
    std::vector<std::string> notices_;
};

// "\"<program>\"": a command line of one quoted program path and no arguments.
std::wstring quoted_program(const std::filesystem::path& program);

}  // namespace vessik::pack
