#pragma once
// The self-test's probe window on Windows, and the self-test run against the live system.
#include <windows.h>

#include <memory>

#include "screen_reading/capture_check.hpp"

namespace vessik::screen {

class ProbeWindow;

// Puts the probe up owned by `root` (the program's main window; none: a window of its
// own). Its pauses keep this thread's messages flowing, so the probe can draw.
class Win32ProbeHost final : public ProbeHost {
public:
    explicit Win32ProbeHost(HWND root = nullptr);
    ~Win32ProbeHost() override;
    Win32ProbeHost(const Win32ProbeHost&) = delete;
    Win32ProbeHost& operator=(const Win32ProbeHost&) = delete;

    // Throws std::runtime_error when the probe cannot be created or given its styles.
    void show_probe(int screen_x, int screen_y, int size) override;
    void destroy_probe() noexcept override;
    double now_s() override;
    void pause_s(double seconds) override;

    // The probe while it is up (for tests), else null.
    HWND probe_handle() const noexcept;

private:
    HWND root_;
    std::unique_ptr<ProbeWindow> probe_;
};

// The start-up self-test on the game window "Vessik Client": GUI thread only, before any
// poll thread starts. On a pass the backend becomes window_dc. An error while the probe is
// up propagates (the probe is destroyed first); the caller keeps the slow path.
CheckResult verify_backend(HWND root);

}  // namespace vessik::screen
