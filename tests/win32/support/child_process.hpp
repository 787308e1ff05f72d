#pragma once
// Starting a program for a test, with its standard streams redirected, as the pack does.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win32/handles.hpp"

namespace vessik::test {

struct ChildOptions {
    std::vector<std::wstring> arguments;
    std::optional<std::filesystem::path> stdout_file;  // else a pipe when pipe_stdout, else NUL
    std::optional<std::filesystem::path> stderr_file;  // else NUL
    bool pipe_stdin = false;
    bool pipe_stdout = false;
    std::optional<std::filesystem::path> working_dir;
    // Variables set (or, with an empty value, removed) for the child only.
    std::vector<std::pair<std::wstring, std::wstring>> environment;
};

class ChildProcess {
public:
    // Starts the program; on failure the result is not running and failure() says why.
    static ChildProcess start(const std::filesystem::path& program, const ChildOptions& options);

    ChildProcess() = default;
    ChildProcess(ChildProcess&&) noexcept = default;
    ChildProcess& operator=(ChildProcess&&) noexcept = default;
    ~ChildProcess();  // terminates a child still running

    bool started() const { return static_cast<bool>(process_); }
    const std::string& failure() const { return failure_; }
    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_.get(); }

    bool running() const;
    // The exit code once the child ended within the time, else none.
    std::optional<DWORD> wait(std::chrono::milliseconds timeout) const;
    void terminate();

    bool write_line(const std::string& line);
    // One line from the child's standard output pipe (without the line break), or none
    // when nothing complete arrived in time or the pipe closed.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);

private:
    win32::UniqueHandle process_;
    DWORD pid_ = 0;
    win32::UniqueHandle stdin_write_;
    win32::UniqueHandle stdout_read_;
    std::string pending_;
    std::string failure_;
};

// A command line that CommandLineToArgvW splits back into exactly these arguments.
std::wstring quote_argument(const std::wstring& argument);

// The folder holding the running test binary.
std::filesystem::path own_folder();

// A fresh, empty folder for one test under the system temporary folder.
std::filesystem::path fresh_temp_dir(const std::wstring& name);

// The whole file as bytes ("" when it cannot be read).
std::string read_text_file(const std::filesystem::path& path);

// Whether this process runs under Wine, where a few answers differ from Windows.
bool running_under_wine();

// Runs the thread's pending window messages.
void pump_messages();

// Polls `done` (pumping messages) until it is true or the time is up; returns its last value.
template <typename F>
bool wait_until(F done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump_messages();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(20);
    }
}

}  // namespace vessik::test
