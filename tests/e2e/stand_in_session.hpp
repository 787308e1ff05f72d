#pragma once
// What the scenario tests share: the programs' places in the build tree, the stand-in game
// client started on a scenario file and brought to the front, and a few window questions.
// Nothing here sends input to the client: it is only started, found and made foreground.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "support/child_process.hpp"
#include "support/window_search.hpp"
#include "base/whole_file.hpp"
#include "win32/text.hpp"

namespace vessik::test {

inline std::filesystem::path build_dir() { return own_folder().parent_path(); }
inline std::filesystem::path installed_exe(const std::wstring& name) { return build_dir() / "pack" / name; }
inline std::filesystem::path client_exe() { return build_dir() / "bin" / "Vessik Client Stand-in.exe"; }
// The helper process that puts up "another program" and takes the front on request.
inline std::filesystem::path helper_exe() { return own_folder() / "win32_test_child.exe"; }

inline RECT rect_of(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}
inline LONG height_of(HWND window) {
    const RECT r = rect_of(window);
    return r.bottom - r.top;
}

// As a user's click on another program would: the window's thread takes the front.
inline bool bring_to_front(HWND window) {
    const DWORD front_thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD own_thread = GetCurrentThreadId();
    const bool attached = front_thread != 0 && front_thread != own_thread &&
                          AttachThreadInput(own_thread, front_thread, TRUE) != FALSE;
    const bool done = SetForegroundWindow(window) != FALSE;
    if (attached) AttachThreadInput(own_thread, front_thread, FALSE);
    return done;
}

// For failure messages: who is in front.
inline std::string front_window() {
    const HWND front = GetForegroundWindow();
    if (front == nullptr) return "no window in front";
    wchar_t title[256] = {};
    GetWindowTextW(front, title, 256);
    DWORD pid = 0;
    GetWindowThreadProcessId(front, &pid);
    return fmt::format("\"{}\" of process {} in front", win32::to_utf8(title), pid);
}

// The stand-in client on a scenario file, keeping the game's files under `local_app_data`.
class StandInClient {
public:
    ::testing::AssertionResult start(const std::filesystem::path& scenario, const std::filesystem::path& local_app_data,
                                     const std::filesystem::path& log) {
        using namespace std::chrono_literals;
        ChildOptions options;
        options.arguments = {scenario.native()};
        options.environment = {{L"LOCALAPPDATA", local_app_data.native()}};
        options.stderr_file = log;
        process_ = ChildProcess::start(client_exe(), options);
        if (!process_.started()) return ::testing::AssertionFailure() << process_.failure();
        if (!wait_until(
                [&] {
                    window_ = find_top_level(process_.pid(), L"Vessik Client");
                    return window_ != nullptr && IsWindowVisible(window_);
                },
                60s))
            return ::testing::AssertionFailure() << "the client's window did not appear\n" << read_text_file(log);
        return to_front();
    }

    ::testing::AssertionResult to_front() {
        using namespace std::chrono_literals;
        if (wait_until([&] { return bring_to_front(window_); }, 10s) &&
            wait_until([&] { return GetForegroundWindow() == window_; }, 10s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the client did not come to the front: " << front_window();
    }

    HWND window() const { return window_; }
    ChildProcess& process() { return process_; }

private:
    ChildProcess process_;
    HWND window_ = nullptr;
};

// A scenario test's own folders (its APPDATA, LOCALAPPDATA and the program's state folder
// under them), the stand-in client on the test's scenario file, and the cleanup: every
// process the test started is ended, and the folder is kept for a look when the test failed.
class ScenarioTest : public ::testing::Test {
protected:
    // Checks the files the test needs exist, then makes the folders for `folder_id`.
    void make_folders(const std::string& folder_id, std::initializer_list<std::filesystem::path> needed) {
        for (const std::filesystem::path& file : needed)
            ASSERT_TRUE(std::filesystem::exists(file)) << win32::to_utf8(file.native());
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fresh_temp_dir(win32::to_wide(folder_id + "_" + name));
        appdata_ = dir_ / "appdata";
        local_ = dir_ / "local";
        state_ = appdata_ / "Vessik Vazurodo" / folder_id;
        std::filesystem::create_directories(state_);
        std::filesystem::create_directories(local_);
    }

    // Ends `others` and the client, then removes the folder unless the test failed.
    void end_test(std::initializer_list<ChildProcess*> others) {
        for (ChildProcess* child : others)
            if (child->running()) child->terminate();
        if (client_.process().running()) client_.process().terminate();
        if (!HasFailure()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        } else {
            std::fprintf(stderr, "kept for a look: %s\n", path_to_utf8(dir_).c_str());
        }
    }

    // The scenario file, written whole: the client re-reads it when it changes.
    void write_scenario(const std::string& text) {
        ASSERT_TRUE(write_whole_file(dir_ / "scenario.json", text).ok());
    }
    void start_client_on_scenario() {
        ASSERT_TRUE(client_.start(dir_ / "scenario.json", local_, dir_ / "client.log"));
        client_window_ = client_.window();
    }
    void bring_client_to_front() { ASSERT_TRUE(client_.to_front()); }

    std::filesystem::path dir_, appdata_, local_, state_;
    StandInClient client_;
    HWND client_window_ = nullptr;
};

}  // namespace vessik::test
