// Vessik Buff Tracker: the readout of the player's own buffs and potion penalty.
#include <windows.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "buff_tracker/app.hpp"
#include "buff_tracker/own_row.hpp"
#include "buff_tracker/version.hpp"
#include "buff_tracker/win32/shell_windows.hpp"
#include "screen_reading/win32/capture.hpp"
#include "screen_reading/win32/probe_window.hpp"
#include "win32/live_desktop.hpp"
#include "win32/overlay_runner.hpp"
#include "win32/system_fonts.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;

// Segoe UI Bold at 9 pt (12 px), else the shipped DejaVu Sans, else the built-in face.
imaging::Font load_caption_font(const fs::path& data_dir) {
    std::vector<fs::path> candidates;
    candidates.push_back(win32::system_fonts_dir() / L"segoeuib.ttf");
    candidates.push_back(data_dir / L"fonts" / L"DejaVuSans.ttf");
    return imaging::Font::load_or_builtin(candidates, CAPTION_FONT_PX);
}

// The app and its windows as the runner drives them.
class BuffTracker final : public win32::RunningOverlay {
public:
    explicit BuffTracker(const win32::OverlayContext& context)
        : app_(folders(context), screen::system_capture_port(), desktop_, load_caption_font(context.layout->data_dir)) {
        if (std::string failure = windows_.create(context.main_window); !failure.empty())
            throw std::runtime_error("could not create the windows: " + failure);
        windows_.connect(app_, [this] { windows_.apply(app_.scene()); });
        app_.on_setup_ending([this] { windows_.apply(app_.scene()); });
        // The capture path is settled on this thread before the poll thread exists.
        try {
            app_.set_self_test(screen::verify_backend(context.main_window));
        } catch (const std::exception& e) {
            app_.self_test_failed_to_run(e.what());
        }
        app_.start_polling();
    }

    int tick() override {
        const Frame frame = app_.tick();
        if (frame.scene) windows_.apply(*frame.scene);
        return frame.next_tick_ms;
    }
    void watch() override {
        app_.watch();
        windows_.apply(app_.scene());
    }
    bool stop() override { return app_.stop_polling(); }

private:
    static AppFolders folders(const win32::OverlayContext& context) {
        AppFolders folders;
        folders.data_dir = context.layout->data_dir;
        // The party overlay's data folder is a sibling of ours in both layouts
        // (_internal/<id> installed, <id> side by side portable).
        folders.tag_dir = context.layout->data_dir.parent_path() / "party_overlay" / own_row::TAG_TEMPLATES_FOLDER;
        folders.state_dir = context.layout->state_dir;
        folders.program_dir = context.program_dir;
        return folders;
    }

    // Declared before the app, which refers to it, and so destroyed after it; the windows
    // go before the app.
    win32::LiveDesktop desktop_;
    BuffTrackerApp app_;
    ShellWindows windows_;
};

}  // namespace
}  // namespace vessik::buff_tracker

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace vessik;
    win32::OverlayDescription overlay;
    overlay.program.folder_id = "buff_tracker";
    overlay.program.mutex_name = L"VessikBuffTracker_single_instance";
    overlay.program.already_running_line = "another Buff Tracker instance is already running — exiting";
    overlay.program.version_line = "Buff Tracker v" + std::string(buff_tracker::PROGRAM_VERSION);
    overlay.main_window_title = L"VessikBuffTrackerMain";
    overlay.first_tick_ms = buff_tracker::FIRST_TICK_MS;
    return win32::run_overlay(overlay, [](const win32::OverlayContext& context) -> std::unique_ptr<win32::RunningOverlay> {
        return std::make_unique<buff_tracker::BuffTracker>(context);
    });
}
