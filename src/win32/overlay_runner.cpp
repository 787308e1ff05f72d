/*
 * Runs an overlay program on one thread. run_overlay does the shared start-up and opens a COM
 * apartment, then run_started_overlay creates a hidden 1x1 popup whose procedure owns the
 * program's life. Two timers on it drive the program: a one-shot tick, re-armed with each tick's
 * answer, and an optional periodic settings watch. Closing stops the program first, then destroys
 * the window, whose WM_DESTROY posts the quit message that ends the loop.
 */
#include "win32/overlay_runner.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "base/whole_file.hpp"
#include "win32/base_window.hpp"
#include "win32/com_apartment.hpp"
#include "win32/errors.hpp"
#include "win32/program_logger.hpp"

namespace vessik::win32 {
namespace {

constexpr UINT_PTR TICK_TIMER_ID = 1;
constexpr UINT_PTR WATCH_TIMER_ID = 2;
// A tick that fails keeps the program ticking at this pace.
constexpr int TICK_AFTER_FAILURE_MS = 250;

class IdleOverlay final : public RunningOverlay {
public:
    // One hour between ticks: there is nothing to refresh.
    int tick() override { return 60 * 60 * 1000; }
};

class RunnerWindow : public BaseWindow<RunnerWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikOverlayMainWindow";

    // The description is held by reference and must outlive the window.
    RunnerWindow(const OverlayDescription& description, Logger log) : description_(description), log_(std::move(log)) {}

    void run(RunningOverlay* program) noexcept {
        program_ = program;
        arm(TICK_TIMER_ID, description_.first_tick_ms);
        if (description_.watch_ms > 0) arm(WATCH_TIMER_ID, description_.watch_ms);
    }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        switch (message) {
        case WM_TIMER:
            on_timer(static_cast<UINT_PTR>(wparam));
            return 0;
        case WM_CLOSE:
            close();
            return 0;
        case WM_QUERYENDSESSION:
            // Never objects to the session ending; the stop comes with WM_ENDSESSION.
            return TRUE;
        case WM_ENDSESSION:
            // The process ends once this returns: stop while the windows still exist.
            if (wparam != FALSE) close();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    void arm(UINT_PTR id, int ms) noexcept {
        // Delays are clamped to at least 1 ms, so an answer of 0 or -5 becomes 1. SetTimer with
        // the same id replaces a pending timer.
        if (SetTimer(handle(), id, static_cast<UINT>(std::max(ms, 1)), nullptr) == 0)
            log_failure_once(log_, id == TICK_TIMER_ID ? "SetTimer (tick)" : "SetTimer (settings watch)");
    }

    void on_timer(UINT_PTR id) noexcept {
        // Timers that arrive before run() or once close() has begun are ignored.
        if (program_ == nullptr || closing_) return;
        if (id == TICK_TIMER_ID) {
            // One-shot: each tick says how long until the next.
            KillTimer(handle(), TICK_TIMER_ID);
            // If the tick does not complete, next_ms keeps the 250 ms pace, so a failing tick is
            // retried four times a second.
            int next_ms = TICK_AFTER_FAILURE_MS;
            run_guarded(log_, "refresh this tick", [&] { next_ms = program_->tick(); });
            arm(TICK_TIMER_ID, next_ms);
        } else if (id == WATCH_TIMER_ID) {
            run_guarded(log_, "settings watch", [&] { program_->watch(); });
        }
    }

    void close() noexcept {
        // closing_ makes the stop run once; a later WM_CLOSE only reaches destroy().
        if (!closing_) {
            closing_ = true;
            KillTimer(handle(), TICK_TIMER_ID);
            KillTimer(handle(), WATCH_TIMER_ID);
            bool stopped = true;
            if (program_ != nullptr) run_guarded(log_, "stopping", [&] { stopped = program_->stop(); });
            if (!stopped) {
                // A capture call that never returns must not keep a stopped program on
                // screen: everything the player changed is saved already.
                log_.error("the poll thread did not stop in time — ending the process");
                TerminateProcess(GetCurrentProcess(), 0);
            }
        }
        // Destruction sends WM_DESTROY, whose PostQuitMessage ends the message loop.
        destroy();
    }

    const OverlayDescription& description_;
    Logger log_;
    RunningOverlay* program_ = nullptr;
    bool closing_ = false;
};

}  // namespace

std::unique_ptr<RunningOverlay> idle_overlay() { return std::make_unique<IdleOverlay>(); }

int run_started_overlay(const OverlayDescription& description, const OverlayContext& given,
                        const OverlayFactory& factory) {
    const Logger log = program_logger("app");
    RunnerWindow main(description, log);
    WindowOptions options;
    options.title = std::wstring(description.main_window_title);
    options.style = WS_POPUP;  // never shown: it carries the timers and the program's life
    options.ex_style = WS_EX_TOOLWINDOW;
    options.x = 0;
    options.y = 0;
    options.width = 1;
    options.height = 1;
    if (std::string failure = main.create(options); !failure.empty()) {
        log.error("could not create the main window: " + failure);
        return 1;
    }
    OverlayContext context = given;
    // The factory gets the main window, so the program's windows can post WM_CLOSE to it.
    context.main_window = main.handle();

    std::unique_ptr<RunningOverlay> program;
    try {
        program = factory(context);
    } catch (const std::exception& e) {
        log.error(std::string("start-up failed: ") + e.what());
    }
    // A factory that threw or returned null ends with code 1 once the main window is gone.
    if (!program) {
        main.destroy();
        return 1;
    }
    // Set to the main window only while the loop runs and set back to null after it.
    close_window_on_console_break(main.handle());
    main.run(program.get());
    const int code = run_message_loop([&program](MSG& msg) { return program->pre_translate(msg); });
    close_window_on_console_break(nullptr);
    // stop() is called here even after close() has run it, so it must accept a second call; this
    // result is not checked.
    program->stop();
    program.reset();  // its windows go after the main window and after the poll stopped
    return code;
}

int run_overlay(const OverlayDescription& description, const OverlayFactory& factory) {
    try {
        std::optional<StartedProgram> started = start_program(description.program);
        // No started program, as for a second instance, means exit code 0.
        if (!started) return 0;
        OverlayContext context;
        context.program_dir = started->program_dir;
        if (started->layout) {
            context.layout = &*started->layout;
            if (const std::size_t removed = remove_stray_temporaries(started->layout->state_dir); removed > 0)
                program_logger("app").info("removed " + std::to_string(removed) +
                                           " unfinished file(s) left by an earlier run");
        }
        // Opening a folder goes through the shell, whose extensions may need COM.
        const ComApartment com;
        // The apartment above lives until this call returns, so every shell call in the loop runs
        // inside it.
        return run_started_overlay(description, context, factory);
    } catch (const std::exception& e) {
        // Start-up exceptions, and std::exception from run_started_overlay, end here with code 1.
        program_logger("app").error(std::string("start-up failed: ") + e.what());
        return 1;
    }
}

}  // namespace vessik::win32
