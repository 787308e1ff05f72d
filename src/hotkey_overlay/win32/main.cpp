// Vessik Hotkey Bar: the hotkey tiles and the cast tracker panel.
#include <windows.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "hotkey_overlay/app.hpp"
#include "hotkey_overlay/win32/overlay_windows.hpp"
#include "win32/live_desktop.hpp"
#include "win32/system_fonts.hpp"
#include "win32/overlay_runner.hpp"

namespace vessik::hotkey {
namespace {

std::optional<ScreenPoint> cursor_position() {
    POINT at{};
    // When GetCursorPos fails, the app is given no position instead of a stale or zero point.
    if (!GetCursorPos(&at)) return std::nullopt;
    return ScreenPoint{at.x, at.y};
}

AppFolders folders_of(const Layout& layout) {
    // The system Fonts folder is the only folder searched. The shipped DejaVu Sans file is added
    // after it as the fallback.
    AppFolders folders{layout.data_dir, layout.state_dir, {win32::system_fonts_dir()}, {}};
    folders.font_files.push_back(layout.data_dir / "fonts" / "DejaVuSans.ttf");
    return folders;
}

class HotkeyOverlay final : public win32::RunningOverlay {
public:
    explicit HotkeyOverlay(const win32::OverlayContext& context)
        : app_(folders_of(*context.layout), desktop_, &cursor_position), shell_(app_, context.main_window) {
        // A failed window creation throws out of the factory with the reason attached.
        if (std::string failure = shell_.create(); !failure.empty())
            throw std::runtime_error("could not create the windows: " + failure);
    }

    // The settings are watched in the tick: one timer, one thread.
    int tick() override {
        // Each tick returns the delay before the next one. A frame of none makes the shell show
        // the last frame again.
        const TickResult result = app_.tick();
        shell_.apply(result.frame);
        return result.next_tick_ms;
    }

private:
    // Declared before the app, which refers to it; the windows go before the app.
    win32::LiveDesktop desktop_;
    HotkeyApp app_;
    HotkeyShell shell_;
};

}  // namespace
}  // namespace vessik::hotkey

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace vessik;
    win32::OverlayDescription overlay;
    overlay.program.folder_id = "hotkey_overlay";
    overlay.program.mutex_name = L"VessikHotkeyOverlay_single_instance";
    overlay.program.already_running_line = "another overlay instance is already running — exiting";
    overlay.main_window_title = L"VessikHotkeyOverlayMain";
    overlay.first_tick_ms = hotkey::FIRST_TICK_MS;
    overlay.watch_ms = 0;
    return win32::run_overlay(overlay, [](const win32::OverlayContext& context) -> std::unique_ptr<win32::RunningOverlay> {
        // Without resolved folders there is no data or state folder to build on, so construction
        // stops here.
        if (context.layout == nullptr) throw std::runtime_error("the program's folders could not be resolved");
        return std::make_unique<hotkey::HotkeyOverlay>(context);
    });
}
