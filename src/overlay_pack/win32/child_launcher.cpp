/*
 * Starts, watches, stops and restarts overlay processes, one per app id. Each child is created
 * suspended, with its output going to a per-app log. It is then put into a job that kills it when
 * the job's last handle closes, and only after that is it resumed. Launcher keeps its children in
 * a map plus order_, the order of first use, which stop_all and restart_due walk. poll notices an
 * exit once, records its code and the log's last line, and hands it to the restart policy. A crash
 * sets restart_at, which next_restart_in_ms reports and restart_due acts on by launching again
 * with the log appended.
 */
#include "overlay_pack/win32/child_launcher.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "overlay_common/local_time.hpp"
#include "overlay_common/logging.hpp"
#include "win32/errors.hpp"

namespace vessik::pack {

namespace {

const Logger& log() {
    static const Logger logger("overlay_pack.launcher");
    return logger;
}

// Message for a failed call, with the numeric code from GetLastError.
std::string failed(std::string_view call, DWORD code) {
    return std::string(call) + " failed (" + std::to_string(code) + ")";
}

// Seconds on the steady clock, so a change to the wall clock cannot move a start time or a restart
// deadline.
double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr DWORD STOP_WAIT_MS = static_cast<DWORD>(STOP_WAIT_S * 1000);

// A handle the next child may inherit: the log and the null device are handed over as the
// child's standard streams, which only inheritance can do.
win32::UniqueHandle open_for_child(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    // bInheritHandle TRUE makes the handle inheritable at all; which child actually gets it is
    // decided by the InheritOnly list.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // Shared for reading and deleting, so a report can copy a running child's log.
    return win32::UniqueHandle(CreateFileW(path.c_str(), access,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           &sa, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The one attribute a child is created with: the handles it may inherit, and no others. With
// "inherit handles" alone, every inheritable handle of the pack would reach every overlay.
class InheritOnly {
public:
    explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);  // only asks for the size
        // The list lives in this raw buffer; the destructor deletes the list before the buffer is
        // freed.
        buffer_ = std::make_unique<std::byte[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            error_ = win32::describe_failure("InitializeProcThreadAttributeList");
            return;
        }
        list_ = list;
        // A failure is kept in error_, and get() then returns null; launch turns a non-empty error
        // into a start failure, so no child is created without the list.
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            error_ = win32::describe_failure("UpdateProcThreadAttribute");
        }
    }
    ~InheritOnly() {
        if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const noexcept { return error_.empty() ? list_ : nullptr; }
    const std::string& error() const noexcept { return error_; }

private:
    std::vector<HANDLE> handles_;  // read by the list until it goes
    std::unique_ptr<std::byte[]> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    std::string error_;
};

}  // namespace

std::wstring quoted_program(const std::filesystem::path& program) {
    // A Windows path cannot hold a double quote, so quoting needs no escaping.
    return L"\"" + program.wstring() + L"\"";
}

// On either failure handle_ stays empty and error_ holds the reason; assign then returns false and
// children run outside any job.
KillOnCloseJob::KillOnCloseJob() {
    win32::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        error_ = failed("CreateJobObject", GetLastError());
        log().warning("no kill-on-close job: " + error_);
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        error_ = failed("SetInformationJobObject", GetLastError());
        log().warning("no kill-on-close job: " + error_);
        return;  // the new handle is closed by its owner
    }
    handle_ = std::move(job);
}

// A failed assignment replaces error_ with its own call and code.
bool KillOnCloseJob::assign(HANDLE process) {
    if (!handle_) return false;
    if (AssignProcessToJobObject(handle_.get(), process)) return true;
    error_ = failed("AssignProcessToJobObject", GetLastError());
    return false;
}

// A folder that cannot be created is only logged; each launch then reports the log file it cannot
// write.
Launcher::Launcher(std::filesystem::path log_dir) : log_dir_(std::move(log_dir)) {
    std::error_code ec;
    std::filesystem::create_directories(log_dir_, ec);
    if (ec) log().warning("could not create " + path_to_utf8(log_dir_) + " (" + ec.message() + ")");
}

Launcher::Child* Launcher::find(std::string_view app_id) {
    const auto it = children_.find(app_id);
    return it == children_.end() ? nullptr : &it->second;
}

// Adds a child on the first use of its app id, recording its name and appending the id to order_;
// later calls keep the first name.
Launcher::Child& Launcher::child_for(const ChildCommand& app) {
    auto [it, added] = children_.try_emplace(app.app_id);
    if (added) {
        it->second.state.app_id = app.app_id;
        it->second.state.name = app.name;
        order_.push_back(app.app_id);
    }
    return it->second;
}

const ChildState& Launcher::state(const ChildCommand& app) { return child_for(app).state; }

// An unknown id gets a shared default state, so a reference can always be returned.
const ChildState& Launcher::state(std::string_view app_id) const {
    static const ChildState never_used;
    const auto it = children_.find(app_id);
    return it == children_.end() ? never_used : it->second.state;
}

const ChildState& Launcher::start(const ChildCommand& app) {
    Child& child = child_for(app);
    poll(child);
    ChildState& st = child.state;
    // A running child is returned unchanged. Otherwise a start asked for by the caller resets the
    // crash policy, any pending restart, the give-up flag and the notice, so a child that gave up
    // can run again.
    if (st.running) return st;
    child.policy.reset();
    st.restart_at.reset();
    st.gave_up = false;
    st.notice.clear();
    st.notice_time.clear();
    return launch(child, app, false);
}

// Shared by start and restart_due; append is true only for a restart after a crash. The previous
// run's exit code, last line and error are cleared first, and child.log is closed so the file can
// be opened anew.
const ChildState& Launcher::launch(Child& child, const ChildCommand& app, bool append) {
    ChildState& st = child.state;
    child.command = app;
    child.log.reset();
    const std::filesystem::path log_path = log_path_for(log_dir_, app.app_id);
    st.log_path = log_path;
    st.exit_code.reset();
    st.last_line.clear();
    st.stopped_by_pack = false;
    st.start_error.clear();
    st.job_ok = false;
    st.restart_at.reset();

    // Emptied at each start: each run's log holds that run only. A restart after a crash
    // appends, so the crash's last lines are still there to read.
    win32::UniqueHandle log_file = open_for_child(log_path, GENERIC_WRITE, append ? OPEN_ALWAYS : CREATE_ALWAYS);
    if (log_file && append) {
        // The child's writes go where the shared file position is: at the end.
        LARGE_INTEGER zero{};
        SetFilePointerEx(log_file.get(), zero, nullptr, FILE_END);
    }
    if (!log_file) {
        st.start_error = "can't write " + path_to_utf8(log_path) + " (" +
                         win32::system_error_text(GetLastError()) + ")";
    }
    // NUL becomes standard input, so a child that reads stdin sees end of file at once.
    win32::UniqueHandle null_in = open_for_child(L"NUL", GENERIC_READ, OPEN_EXISTING);
    std::vector<HANDLE> inherited;
    // Only handles that opened go on the list.
    if (log_file) inherited.push_back(log_file.get());
    if (null_in) inherited.push_back(null_in.get());
    InheritOnly inherit(std::move(inherited));
    // The first error is kept: a log failure wins over a list failure.
    if (st.start_error.empty() && !inherit.error().empty()) st.start_error = inherit.error();

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_in.get();
    si.StartupInfo.hStdOutput = log_file.get();
    si.StartupInfo.hStdError = log_file.get();
    si.lpAttributeList = inherit.get();
    PROCESS_INFORMATION pi{};
    // The command line is the quoted program alone, so a path with blanks is not split;
    // CreateProcessW may write to this buffer, hence a mutable copy.
    std::wstring command = quoted_program(app.program);
    const std::wstring folder = app.working_dir.wstring();
    // Suspended until it is in the job, so not one instruction of it runs unguarded.
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
    // With an earlier error, && skips CreateProcessW entirely.
    const BOOL created = st.start_error.empty() &&
                         CreateProcessW(app.program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &si.StartupInfo, &pi);
    // GetLastError is read only when the create call itself failed.
    if (!created && st.start_error.empty()) st.start_error = win32::system_error_text(GetLastError());
    // Both handles are wrapped at once so they close on every way out; the thread handle is needed
    // only to resume.
    win32::UniqueHandle process(created ? pi.hProcess : nullptr);
    const win32::UniqueHandle thread(created ? pi.hThread : nullptr);
    // The pack keeps its handle on the log, but no later child may inherit it.
    if (log_file) SetHandleInformation(log_file.get(), HANDLE_FLAG_INHERIT, 0);

    // With no job at all, or a job that refuses this child (the pack itself runs inside a job
    // that forbids nesting), the overlay still runs, unguarded, and the settings window says so.
    if (created && job_.ok()) {
        // job_ok stays false both with no job and with a refused assignment.
        st.job_ok = job_.assign(process.get());
        if (!st.job_ok)
            log().warning("could not put " + app.app_id + " into the kill-on-close job (" + job_.error() + ")");
    }
    // ResumeThread returns (DWORD)-1 on failure; the child then never ran its code and is
    // terminated below.
    if (created && st.start_error.empty() && ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        st.start_error = win32::describe_failure("ResumeThread");
    }
    if (!st.start_error.empty()) {
        // A process that was created but not started properly is terminated and waited for up to
        // STOP_WAIT_MS, so it is not left suspended; its handle closes with process.
        if (created) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), STOP_WAIT_MS);
        }
        log().error("could not start " + path_to_utf8(app.program) + " (" + st.start_error + ")");
        child.process.reset();
        st.job_ok = false;
        st.has_process = false;
        st.running = false;
        return st;
    }
    // Only a successful start keeps the process and log handles; started_at is later handed to the
    // restart policy.
    child.process = std::move(process);
    child.log = std::move(log_file);
    st.started_at = monotonic_seconds();
    st.pid = pi.dwProcessId;
    st.has_process = true;
    st.running = true;
    log().info(std::string(append ? "started " + app.app_id + " again" : "started " + app.app_id) + " (pid " +
               std::to_string(pi.dwProcessId) + ")" + (st.job_ok ? "" : " outside the kill-on-close job"));
    return st;
}

const ChildState& Launcher::stop(std::string_view app_id) {
    Child* child = find(app_id);
    // An unknown id returns the shared default state.
    if (child == nullptr) return state(app_id);
    child->state.restart_at.reset();
    // An end not yet seen is the stop's own: nothing to restart or to tell the player about.
    if (child->process && !child->state.exit_code) child->state.stopped_by_pack = true;
    poll(*child);
    if (child->state.running) {
        // Terminates and waits up to STOP_WAIT_MS, at most twice; a wait that times out is logged
        // and tried once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TerminateProcess(child->process.get(), 1);
            if (WaitForSingleObject(child->process.get(), STOP_WAIT_MS) == WAIT_OBJECT_0) break;
            log().warning(child->state.app_id + " did not end within " + std::to_string(STOP_WAIT_MS) +
                          " ms of being terminated");
        }
        // This poll records the exit code and passes stopped_by_pack to the policy along with it.
        poll(*child);
        if (!child->state.running) {
            log().info("stopped " + child->state.app_id + " (pid " + std::to_string(child->state.pid) + ")");
        }
    }
    return child->state;
}

// stop does nothing for a child never seen; start then creates it.
const ChildState& Launcher::restart(const ChildCommand& app) {
    stop(app.app_id);
    return start(app);
}

void Launcher::stop_all() {
    // Children stop in the order they were first used.
    for (const std::string& id : order_) stop(id);
}

void Launcher::poll(Child& child) {
    ChildState& st = child.state;
    if (!child.process) {
        st.running = false;
        return;
    }
    // A zero-time wait that is not signalled means the process is still alive.
    if (WaitForSingleObject(child.process.get(), 0) != WAIT_OBJECT_0) {
        st.running = true;
        return;
    }
    st.running = false;
    // An exit already recorded is not handled again, so the policy sees each end once.
    if (st.exit_code) return;
    DWORD code = 0;
    // A failed exit-code query is recorded as 0.
    if (!GetExitCodeProcess(child.process.get(), &code)) code = 0;
    st.exit_code = code;
    // The pack's write handle closes once the child is gone, before last_line_of_file reads the
    // finished file.
    child.log.reset();
    st.last_line = st.log_path ? last_line_of_file(*st.log_path) : std::string();
    if (!st.stopped_by_pack) log().info(st.app_id + " exited (" + std::to_string(code) + ")");
    ended_on_its_own(child);
}

void Launcher::ended_on_its_own(Child& child) {
    ChildState& st = child.state;
    const double now = monotonic_seconds();
    // leave_alone does nothing; give_up marks the child, and restart_due skips it until start
    // clears the mark; any other decision schedules a restart.
    const RestartDecision decision = child.policy.ended(st.exit_code, st.stopped_by_pack, st.started_at, now);
    if (decision.kind == RestartDecision::Kind::leave_alone) return;
    st.notice = crash_notice(st.name, decision.kind);
    st.notice_time = format_hour_minute(local_now());
    // Each notice is also queued until take_notices drains the queue.
    notices_.push_back(st.notice);
    if (decision.kind == RestartDecision::Kind::give_up) {
        st.gave_up = true;
        log().warning(st.app_id + " ended unexpectedly " + std::to_string(CRASHES_BEFORE_GIVING_UP) +
                      " times within " + std::to_string(static_cast<int>(CRASH_WINDOW_S / 60)) +
                      " minutes; it stays stopped until it is started again");
        return;
    }
    const double delay = decision.delay_s * restart_delay_scale_;
    // The policy's delay is scaled: a 2 s delay with scale 1 at now 100 gives restart_at 102.
    st.restart_at = now + delay;
    char shown[32];
    // %g prints the unscaled delay compactly, such as 2 or 0.5.
    std::snprintf(shown, sizeof shown, "%g", decision.delay_s);
    log().warning(st.app_id + " ended unexpectedly; starting it again in " + shown + " s");
}

// Returns the queued notices and leaves the queue empty.
std::vector<std::string> Launcher::take_notices() { return std::exchange(notices_, {}); }

std::optional<long long> Launcher::next_restart_in_ms() const {
    std::optional<double> earliest;
    for (const auto& [id, child] : children_) {
        const auto& at = child.state.restart_at;
        if (at && (!earliest || *at < *earliest)) earliest = at;
    }
    if (!earliest) return std::nullopt;
    // The earliest deadline over all children, in milliseconds from now, rounded up so a timer
    // never fires early: 1.2004 ms left gives 2, and a deadline already past gives 0.
    const double ms = (*earliest - monotonic_seconds()) * 1000.0;
    return ms <= 0.0 ? 0LL : static_cast<long long>(std::ceil(ms));
}

std::vector<std::string> Launcher::restart_due() {
    std::vector<std::string> started;
    const double now = monotonic_seconds();
    for (const std::string& id : order_) {
        Child* child = find(id);
        // Skips children with no restart due yet.
        if (child == nullptr || !child->state.restart_at || *child->state.restart_at > now) continue;
        poll(*child);
        // A child found running is not launched a second time; its pending restart is dropped.
        if (child->state.running) {
            child->state.restart_at.reset();
            continue;
        }
        // Relaunches with the saved command and appends to the log; only children that really
        // started are returned.
        if (launch(*child, child->command, true).running) started.push_back(id);
    }
    return started;
}

const ChildState& Launcher::poll(std::string_view app_id) {
    Child* child = find(app_id);
    if (child == nullptr) return state(app_id);
    poll(*child);
    return child->state;
}

void Launcher::poll_all() {
    // Goes in map order; exits found here may queue notices and schedule restarts.
    for (auto& [id, child] : children_) poll(child);
}

}  // namespace vessik::pack
