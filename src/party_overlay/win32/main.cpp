// Vessik Party Buffs: the party panel re-drawn clean beside the game.
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "overlay_common/game_config.hpp"
#include "party_overlay/app.hpp"
#include "party_overlay/version.hpp"
#include "party_overlay/win32/panel_window.hpp"
#include "screen_reading/win32/capture.hpp"
#include "screen_reading/win32/probe_window.hpp"
#include "win32/live_desktop.hpp"
#include "win32/overlay_runner.hpp"

namespace vessik::party {
namespace {

// A capture port of the party overlay's own: the Buff Tracker's process-wide backend is
// not this program's, which keeps its path in its capture state.
class PartyOverlay final : public win32::RunningOverlay {
public:
    explicit PartyOverlay(const win32::OverlayContext& context)
        : app_(AppFolders{context.layout->data_dir, context.layout->state_dir}, capture_, desktop_,
               [] { return read_config(resolve_config_path()); }),
          shell_(app_, context.main_window) {
        if (std::string failure = shell_.create(); !failure.empty())
            throw std::runtime_error("could not create the windows: " + failure);
        // The capture path is settled on this thread, with its own probe window, before
        // the poll thread exists.
        screen::Win32ProbeHost probe(context.main_window);
        app_.run_self_test(probe);
        app_.start_polling();
    }

    int tick() override {
        const Frame frame = app_.tick();
        shell_.apply(frame);
        return frame.next_tick_ms;
    }
    void watch() override {
        if (const std::optional<Frame> frame = app_.watch()) shell_.apply(*frame);
    }
    bool stop() override { return app_.stop_polling(); }
    bool pre_translate(MSG& msg) noexcept override { return shell_.pre_translate(msg); }

private:
    // Declared before the app, which refers to them, and so destroyed after it; the
    // windows go before the app.
    win32::LiveDesktop desktop_;
    screen::Win32CapturePort capture_;
    PartyApp app_;
    PartyShell shell_;
};

}  // namespace
}  // namespace vessik::party

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace vessik;
    win32::OverlayDescription overlay;
    overlay.program.folder_id = "party_overlay";
    overlay.program.mutex_name = L"VessikPartyOverlay_single_instance";
    overlay.program.already_running_line = "another Party overlay instance is already running — exiting";
    overlay.program.version_line = "Party overlay v" + std::string(party::PROGRAM_VERSION);
    overlay.main_window_title = L"VessikPartyOverlayMain";
    overlay.first_tick_ms = party::FIRST_TICK_MS;
    return win32::run_overlay(overlay, [](const win32::OverlayContext& context) -> std::unique_ptr<win32::RunningOverlay> {
        if (context.layout == nullptr) throw std::runtime_error("the program's folders could not be resolved");
        return std::make_unique<party::PartyOverlay>(context);
    });
}
