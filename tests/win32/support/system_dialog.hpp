#pragma once
// A system dialog (the folder picker, a message box) that a test's own thread is blocked in:
// a second thread waits for it to appear over its owner, reads it and closes it.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vessik::test {

inline constexpr const wchar_t* SYSTEM_DIALOG_CLASS = L"#32770";

// This process's visible top-level dialogs ("#32770"); owned by `owner` unless it is null.
inline std::vector<HWND> system_dialogs(HWND owner) {
    struct Search {
        HWND owner;
        std::vector<HWND> found;
    } search{owner, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            wchar_t name[16]{};
            GetClassNameW(window, name, 16);
            if (pid == GetCurrentProcessId() && std::wstring(name) == SYSTEM_DIALOG_CLASS && IsWindowVisible(window) &&
                (s.owner == nullptr || GetWindow(window, GW_OWNER) == s.owner))
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::wstring window_title(HWND window) {
    wchar_t title[256]{};
    GetWindowTextW(window, title, 256);
    return title;
}

// The dialog's Cancel: what its close box does.
inline void cancel_dialog(HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }

// Started before the test's thread blocks in a dialog: waits (up to `timeout`) for a visible
// dialog owned by the window `owner()` gives, and hands it to `act`, which must end it (by
// default: cancel it). If none owned by that window comes, every dialog of this process is
// cancelled at the deadline, so a wrong owner fails the test instead of hanging it.
class OwnedDialogWatch {
public:
    OwnedDialogWatch(std::function<HWND()> owner, std::function<void(HWND)> act = cancel_dialog,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : thread_([this, owner = std::move(owner), act = std::move(act), timeout] {
              const auto deadline = std::chrono::steady_clock::now() + timeout;
              while (!stop_) {
                  const HWND expected = owner();
                  const std::vector<HWND> owned = expected != nullptr ? system_dialogs(expected) : std::vector<HWND>{};
                  if (!owned.empty()) {
                      found_ = true;
                      act(owned.front());
                      return;
                  }
                  if (std::chrono::steady_clock::now() >= deadline) {
                      for (HWND stray : system_dialogs(nullptr)) cancel_dialog(stray);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~OwnedDialogWatch() { finish(); }
    OwnedDialogWatch(const OwnedDialogWatch&) = delete;
    OwnedDialogWatch& operator=(const OwnedDialogWatch&) = delete;

    // Stops waiting (the dialog did not come, or is done with) and joins.
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Waits until the dialog came and was handed over, or the deadline passed.
    void wait() {
        if (thread_.joinable()) thread_.join();
    }
    // Whether a dialog owned by the expected window came.
    bool found() const { return found_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> found_{false};
    std::thread thread_;
};

}  // namespace vessik::test
