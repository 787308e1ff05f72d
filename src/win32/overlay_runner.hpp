#pragma once
// How every program of the pack runs: the shared start-up, one hidden main window that
// owns the program's life, the tick and settings-watch timers, and an orderly stop.
//
//   start-up   folders and the one-time move, the single-instance mutex, the version line,
//              DPI awareness (start_program), stray temporaries from a hard kill removed,
//              the COM apartment, the main window, then the program's own factory (its
//              windows, the capture self-test, its poll thread).
//   running    the tick timer, re-armed with each tick's answer; the watch timer.
//   stopping   WM_CLOSE to any of the program's windows, Ctrl+C, or the session ending:
//              the program's background work stops while every window still exists, then
//              the windows go, then the process ends. A poll thread that does not stop in
//              time is logged and the process ends without waiting for it.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "overlay_common/layout.hpp"
#include "overlay_common/settings_file.hpp"
#include "win32/program_startup.hpp"

namespace vessik::win32 {

// What the runner drives once a program has started.
class RunningOverlay {
public:
    virtual ~RunningOverlay() = default;
    // One tick; returns the milliseconds until the next one.
    virtual int tick() = 0;
    // One settings watch.
    virtual void watch() {}
    // Stops the background work; false when it did not stop in time. May be called again
    // once stopped.
    virtual bool stop() { return true; }
    // Sees every message of the thread first; true for one it handled (a dialog's Tab and
    // Escape keys).
    virtual bool pre_translate(MSG&) noexcept { return false; }
};

struct OverlayDescription {
    ProgramDescription program;
    std::wstring_view main_window_title;  // the hidden window that carries the timers
    int first_tick_ms = 100;
    int watch_ms = SETTINGS_WATCH_MS;  // 0: the program watches in its tick
};

// What a program's factory gets to build itself.
struct OverlayContext {
    const Layout* layout = nullptr;  // none for a program that resolves its own folders
    std::filesystem::path program_dir;
    HWND main_window = nullptr;
};

using OverlayFactory = std::function<std::unique_ptr<RunningOverlay>(const OverlayContext&)>;

// Runs a whole program; returns its exit code. A second instance returns 0 at once.
int run_overlay(const OverlayDescription& description, const OverlayFactory& factory);

// The part after start_program, for tests: the main window, the program, the timers and the
// message loop until the main window closes.
int run_started_overlay(const OverlayDescription& description, const OverlayContext& context,
                        const OverlayFactory& factory);

// A program with nothing to show yet: no windows, nothing to tick.
std::unique_ptr<RunningOverlay> idle_overlay();

}  // namespace vessik::win32
