#pragma once
// The Buff Tracker's application object: everything the program does between start-up and
// being ended, with the desktop behind ports so that it runs without Windows.
//
//   GUI thread   tick() every 112-250 ms: the latest readings in, what to show out (a
//                Scene the shell applies), status.txt when the line changed.
//                watch() every 500 ms: settings taken in (character switch, Set up ended
//                from outside, the report). done(): the Done button.
//   poll thread  one view of the game window, three reads (poll.hpp), over a frozen
//                snapshot the GUI thread republishes whenever one of its values may change.
//
// What to show is computed afresh each time (scene()); the app keeps no record of which
// window is shown: the shell does.
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buff_tracker/placement.hpp"
#include "buff_tracker/poll.hpp"
#include "buff_tracker/readout_cluster.hpp"
#include "buff_tracker/settings.hpp"
#include "buff_tracker/setup.hpp"
#include "buff_tracker/status.hpp"
#include "imaging/text.hpp"
#include "overlay_app/desktop_port.hpp"
#include "overlay_app/poll_worker.hpp"
#include "overlay_app/settings_watcher.hpp"
#include "overlay_app/shown_picture.hpp"
#include "overlay_app/status_file.hpp"
#include "overlay_common/frame_drag.hpp"
#include "overlay_common/logging.hpp"
#include "screen_reading/capture_check.hpp"
#include "screen_reading/capture_view.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::buff_tracker {

inline constexpr std::string_view DONE_BUTTON_TEXT = "Done placing the boxes";
inline constexpr std::string_view READOUT_TITLE = "VessikBuffTracker";
inline constexpr std::string_view DONE_BUTTON_TITLE = "VessikBuffTrackerDone";
inline constexpr std::string_view REASON_SELF_TEST_FAILED = "couldn't self-test the fast capture — using the slower one";

// Where the app's files are.
struct AppFolders {
    std::filesystem::path data_dir;     // the shipped "templates"
    std::filesystem::path tag_dir;      // the shipped tag pictures
    std::filesystem::path state_dir;    // settings.json, status.txt, learned pictures, reports
    std::filesystem::path program_dir;  // fonts beside the program, as a fallback
};

// Every window of the program as one moment wants it; none: hidden.
struct Scene {
    std::optional<ShownPicture> readout;
    std::array<std::optional<ShownPicture>, 3> boxes;  // by BoxKind
    std::optional<ScreenPoint> done_button;            // its top-left; the shell sizes it
    friend bool operator==(const Scene&, const Scene&) = default;
};

struct Frame {
    std::optional<Scene> scene;  // none: the tick failed; leave the windows as they are
    int next_tick_ms = FIRST_TICK_MS;
};

class BuffTrackerApp {
public:
    // Loads the settings, both vocabularies, the countdowns and the character's learned set.
    // `caption_font` draws the Set up boxes' captions.
    BuffTrackerApp(AppFolders folders, screen::CapturePort& capture, DesktopPort& desktop, imaging::Font caption_font);
    ~BuffTrackerApp();
    BuffTrackerApp(const BuffTrackerApp&) = delete;
    BuffTrackerApp& operator=(const BuffTrackerApp&) = delete;

    // The self-test's outcome (or the failure to run it), logged with the backend in force.
    void set_self_test(screen::CheckResult result);
    void self_test_failed_to_run(std::string_view error);

    // The poll thread. stop_polling() is false when a cycle did not end within `grace`:
    // the program must then end without freeing what the cycle uses.
    void start_polling();
    bool stop_polling(std::chrono::milliseconds grace = POLL_STOP_GRACE);
    // One poll cycle on the calling thread (tests and benchmarks).
    void poll_once();

    Frame tick();
    // What every window shows now; keeps the readout and the boxes on screen (the stored
    // offsets follow in memory).
    Scene scene();
    void watch();
    void done();

    // Called when Set up ends, before the game is captured to learn from: the shell shows
    // scene() then, so the boxes are off the screen before the capture (a capture may see
    // windows lying over the game).
    void on_setup_ending(std::function<void()> hide_boxes) { setup_ending_ = std::move(hide_boxes); }

    // Drags: the readout (allowed only during Set up) and each box. Their `moved` leaves
    // the windows to the caller, which shows scene() again.
    MoveDragCallbacks readout_drag_callbacks();
    MoveDragCallbacks box_drag_callbacks(BoxKind kind);

    // For the shell and tests.
    const Settings& settings() const { return store_.values(); }
    SettingsStore& settings_store() { return store_; }
    // The latest readings; an old one (the poll thread stalled) reads as unknown.
    Readings latest_readings() const;
    std::string current_status_line() const;
    const std::string& setup_message() const { return setup_message_; }
    const std::optional<screen::Calibration>& calibration() const { return calibration_; }
    const std::filesystem::path& status_path() const { return status_.path(); }

private:
    double current_scale() const;
    void load_character_set();
    void set_potion_picture(potion_row::Kind kind, std::optional<imaging::RgbImage> picture);
    void republish();
    std::optional<imaging::RgbImage> readout_picture(const Settings& s, const Readings& r);
    std::optional<ShownPicture> box_window(BoxKind kind, const std::optional<GameWindow>& game);
    void end_setup();
    void finish_setup();
    void write_report();
    std::string status_line_with(const std::string& settings_error) const;

    AppFolders folders_;
    screen::CapturePort& capture_;
    DesktopPort& desktop_;
    imaging::Font caption_font_;
    Logger log_{"buff_tracker.app"};

    SettingsStore store_;
    SettingsWatcher<Settings> watcher_;
    std::shared_ptr<const Vocabulary> shipped_vocabulary_;
    screen::TagVocabulary gui_tags_;  // Set up's learner
    ReadoutFonts fonts_;
    std::array<Countdown, 2> clocks_;  // by potion_row::Kind

    // The loaded character's learned set, shared with the poll snapshot as it is.
    std::shared_ptr<const imaging::RgbImage> own_picture_;
    std::array<std::shared_ptr<const Vocabulary>, 2> learned_vocabularies_;  // by potion_row::Kind

    std::function<void()> setup_ending_;
    std::string setup_message_;
    std::optional<screen::Calibration> calibration_;
    std::optional<screen::CheckResult> self_test_;
    StatusFile status_;

    std::vector<PlacementFrame> frames_;  // by BoxKind
    std::array<std::shared_ptr<const imaging::RgbImage>, 3> box_pictures_;  // the last render of each

    TrackerReads reads_;  // the poll thread's
    PollWorker<PollInputs, Readings> poll_;
};

}  // namespace vessik::buff_tracker
