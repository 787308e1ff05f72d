// Vessik Map: the world map with pins and a "you are here" marker.
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "map_overlay/win32/map_window.hpp"

#include "map_overlay/app.hpp"
#include "map_overlay/settings.hpp"
#include "win32/live_desktop.hpp"
#include "win32/overlay_runner.hpp"

namespace vessik::map {
namespace {

class MapOverlay final : public win32::RunningOverlay {
public:
    // Members are built in declaration order, so shell_ exists before app_, which takes references
    // to desktop_ and shell_; the shell's windows are created only once the app exists, since
    // create takes it.
    MapOverlay(const win32::OverlayContext& context, MapAssets assets)
        : shell_(context.main_window, context.layout->data_dir, assets.font),
          app_(context.layout->state_dir, std::move(assets), desktop_, shell_) {
        // A failure throws out of the constructor, so no half-built overlay is returned.
        if (std::string failure = shell_.create(app_); !failure.empty())
            throw std::runtime_error("could not create the windows: " + failure);
        app_.start_polling();
        // Collapsed at start: the puck shows at once, without a marker yet.
        shell_.show_now();
    }

    // Runs before the members are destroyed, which happens in reverse order: app_, then shell_,
    // then desktop_.
    ~MapOverlay() override { shell_.detach(); }

    // Each tick's frame goes straight to the shell, and TICK_MS is returned every time.
    int tick() override {
        const MapFrame frame = app_.tick();
        shell_.apply(frame);
        return TICK_MS;
    }
    void watch() override {
        app_.watch();
        shell_.show_now();
    }
    // The answer is the app's.
    bool stop() override { return app_.stop(); }

private:
    // Declared before the app, which refers to them, and so destroyed after it.
    win32::LiveDesktop desktop_;
    MapShell shell_;
    MapApp app_;
};

}  // namespace
}  // namespace vessik::map

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace vessik;
    win32::OverlayDescription overlay;
    overlay.program.folder_id = "map_overlay";
    overlay.program.mutex_name = L"VessikMapOverlay_single_instance";
    overlay.program.already_running_line = "another Map overlay instance is already running — exiting";
    overlay.program.version_line = map::version_line();
    overlay.main_window_title = L"VessikMapOverlayMain";
    overlay.first_tick_ms = map::FIRST_TICK_MS;
    overlay.watch_ms = map::MAP_SETTINGS_WATCH_MS;
    return win32::run_overlay(overlay, [](const win32::OverlayContext& context) -> std::unique_ptr<win32::RunningOverlay> {
        // Checked first because both the constructor and MapAssets::load dereference the layout.
        if (context.layout == nullptr) throw std::runtime_error("the program's folders could not be resolved");
        return std::make_unique<map::MapOverlay>(context, map::MapAssets::load(*context.layout));
    });
}
