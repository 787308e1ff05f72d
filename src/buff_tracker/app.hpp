#pragma once
// The Buff Tracker's application object: everything the program does between start-up and
// being ended, with the desktop behind two small ports so that it runs without Windows.
//
//   GUI thread   tick() every 112-250 ms: copy the latest readings, draw the readout, place
//                it, show or hide the Set up windows, write status.txt when the line changed.
//                watch() every 500 ms: settings reload, character switch, Set up ended from
//                outside, the report. done(): the Done button.
//   poll thread  poll_once() every max(0.2 s, poll_interval_s): one view of the game window,
//                three reads, the readings swapped in under the one lock.
//
// The poll thread never touches the settings record or the learned pictures the GUI thread
// owns: it reads an immutable snapshot (PollInputs) that the GUI thread republishes as a
// whole whenever one of its values may have changed. Row hints belong to the poll thread;
// the GUI thread asks for them to be cleared by bumping a counter.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/own_row.hpp"
#include "buff_tracker/placement_frame.hpp"
#include "buff_tracker/potion_row.hpp"
#include "buff_tracker/readout_cluster.hpp"
#include "buff_tracker/settings.hpp"
#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "overlay_common/display.hpp"
#include "overlay_common/frame_drag.hpp"
#include "overlay_common/local_time.hpp"
#include "overlay_common/logging.hpp"
#include "screen_reading/capture_check.hpp"
#include "screen_reading/capture_view.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::buff_tracker {

inline constexpr int DEFAULT_BOX_W = 300;
inline constexpr int DEFAULT_BOX_GAP = 10;
inline constexpr int SEARCH_PAD_PX = 220;
inline constexpr int SEARCH_PAD_X_PX = 200;
inline constexpr int SETTINGS_WATCH_MS = 500;
inline constexpr int FIRST_TICK_MS = 100;
inline constexpr double MIN_POLL_S = 0.2;
inline constexpr int FAST_TICK_MIN_MS = 60;
inline constexpr int IDLE_TICK_MIN_MS = 200;
inline constexpr int DONE_GAP_PX = 12;           // Done button right of the readout
inline constexpr int DONE_NO_PICTURE_W = 40;     // the readout's width before it has a picture
// A hand-typed tile size is used as at most this: a tile taller than a screen shows nothing
// more, and a picture thousands of tiles wide would exhaust memory at every tick.
inline constexpr int MAX_TILE_PX = 256;
inline constexpr std::string_view STATUS_FILE_NAME = "status.txt";
inline constexpr std::string_view STATUS_SEPARATOR = "   \u00b7   ";
inline constexpr std::string_view DONE_BUTTON_TEXT = "Done placing the boxes";
inline constexpr std::string_view READOUT_TITLE = "VessikBuffTracker";
inline constexpr std::string_view DONE_BUTTON_TITLE = "VessikBuffTrackerDone";
inline constexpr std::string_view REASON_STARTING_UP = "starting up";
inline constexpr std::string_view REASON_READ_FAILED = "read failed — see the log";
inline constexpr std::string_view REASON_SELF_TEST_FAILED = "couldn't self-test the fast capture — using the slower one";

// The three Set up boxes, in the order they are stacked and learned.
enum class BoxKind { mana = 0, heal = 1, party = 2 };
inline constexpr BoxKind BOX_KINDS[] = {BoxKind::mana, BoxKind::heal, BoxKind::party};

// What the app asks of the desktop. The Win32 shell gives the live answers; tests a script.
class DesktopPort {
public:
    virtual ~DesktopPort() = default;
    // A monotonic clock in seconds (countdowns and flashing).
    virtual double now_s() = 0;
    // The overlay visibility rule: the game, this process or its parent in front.
    virtual bool overlay_may_show() = 0;
    // The game window's screen rectangle (frame included); none when missing or minimised.
    virtual std::optional<screen::ClientWindow> game_window() = 0;
    virtual WorkArea primary_work_area() = 0;
    // The work area of the monitor a screen rectangle is on (or nearest to).
    virtual WorkArea work_area_near(int x, int y, int w, int h) = 0;
    // Windows' display scale for the system (DPI / 96), none when it cannot be asked.
    virtual std::optional<double> windows_display_scale() = 0;
    // Opens a folder for the player; failures are the port's to swallow.
    virtual void open_folder(const std::filesystem::path& folder) = 0;
    virtual LocalTime local_now() = 0;
};

// The process's own windows. Each call is idempotent: showing a shown window only moves
// or repaints it. The shell applies the styles of each kind and keeps it on top.
class OverlayWindows {
public:
    virtual ~OverlayWindows() = default;
    // The readout at a screen position with the picture's size: grabbable during Set up,
    // click-through otherwise.
    virtual void show_readout(const imaging::RgbImage& picture, int x, int y, bool grabbable) = 0;
    virtual void hide_readout() = 0;
    // A Set up box: its window's place and size, and the picture to show at FRAME_ALPHA.
    virtual void show_box(BoxKind kind, const FrameWindow& where, const imaging::RgbImage& picture) = 0;
    virtual void hide_box(BoxKind kind) = 0;
    // The Done button with its top-left near (x, y); the shell keeps it on screen.
    virtual void show_done_button(int x, int y) = 0;
    virtual void hide_done_button() = 0;
};

// Where the app's files are.
struct AppFolders {
    std::filesystem::path data_dir;       // the shipped "templates"
    std::filesystem::path tag_dir;        // the shipped tag pictures
    std::filesystem::path state_dir;      // settings.json, status.txt, learned pictures, reports
    std::filesystem::path program_dir;    // fonts beside the program, as a fallback
};

// What a poll cycle reads from the GUI thread's state, frozen as one value.
struct PollInputs {
    Region mana_box;
    Region heal_box;
    Region party_box;
    bool show_potions = true;
    bool show_heals = true;
    std::string character;
    double ui_scale = REFERENCE_UI_SCALE;  // the current scale (never 0)
    double poll_interval_s = 0.5;
    std::shared_ptr<const Vocabulary> mana_vocabulary;  // learned picture, else the shipped ones
    std::shared_ptr<const Vocabulary> heal_vocabulary;  // learned picture, else none
    std::shared_ptr<const imaging::RgbImage> own_picture;
};

// The three latest readings, replaced and copied together under one lock.
struct Readings {
    PotionReading mana = PotionReading::not_read(ReadState::NO_FRAME, std::string(REASON_STARTING_UP));
    PotionReading heal = PotionReading::not_read(ReadState::NO_FRAME, std::string(REASON_STARTING_UP));
    own_row::BuffReading buffs = own_row::BuffReading::not_found(REASON_STARTING_UP);
};

// The search crop of a box: the box padded and clamped to the window, and the box's own
// rows inside it.
struct SearchCrop {
    imaging::RgbImage image;
    int band_top = 0;
    int band_bottom = 0;
};
std::optional<SearchCrop> search_crop(const screen::ClientView* view, const Region& box);

// One potion row's read of a poll, with its refusals in order: switched off, box not set, no
// view, box off the window, nothing learned (`vocabulary` null: `not_learned` says so). The
// reading's matched rows become the new `hints`.
PotionReading read_potion_box(const screen::ClientView* view, bool shown, const Region& box,
                              const Vocabulary* vocabulary, const std::string& not_learned, double ui_scale,
                              std::vector<int>& hints);

// The next tick's delay: fast while a tile flashes or during Set up, else half the poll
// interval, never below 200 ms.
int tick_interval_ms(const PotionReading& mana, const PotionReading& heal, bool setup_mode, double poll_interval_s);

// The status line's parts, for the line and for tests.
struct StatusInputs {
    std::string settings_error;
    std::string setup_message;
    std::string setup_needed;
    const Settings* settings = nullptr;
    const Readings* readings = nullptr;
    std::vector<std::string> tag_labels;  // the buffs as read, already as labels
    std::optional<screen::Calibration> calibration;
    std::optional<screen::CheckResult> self_test;
};
std::string status_line(const StatusInputs& in);

class BuffTrackerApp {
public:
    // Loads the settings, both vocabularies, the countdowns and the character's learned set.
    // `caption_font` draws the Set up boxes' captions.
    BuffTrackerApp(AppFolders folders, screen::CapturePort& capture, DesktopPort& desktop, OverlayWindows& windows,
                   imaging::Font caption_font);
    ~BuffTrackerApp();
    BuffTrackerApp(const BuffTrackerApp&) = delete;
    BuffTrackerApp& operator=(const BuffTrackerApp&) = delete;

    // The self-test's outcome (or the failure to run it), logged with the backend in force.
    void set_self_test(screen::CheckResult result);
    void self_test_failed_to_run(std::string_view error);

    // The poll thread; stopped (and joined) by the destructor too.
    void start_polling();
    void stop_polling();
    // One poll cycle on the calling thread (the poll thread's body; tests and benchmarks).
    void poll_once();

    // One tick; returns the delay to the next one in milliseconds.
    int tick();
    // One settings watch (every SETTINGS_WATCH_MS).
    void watch();
    // The Done button.
    void done();

    // Drags: the readout (allowed only during Set up) and each box.
    MoveDragCallbacks readout_drag_callbacks();
    MoveDragCallbacks box_drag_callbacks(BoxKind kind);

    // For the shell and tests.
    const Settings& settings() const { return store_.values(); }
    SettingsStore& settings_store() { return store_; }
    Readings latest_readings() const;
    std::string current_status_line() const;
    const std::string& setup_message() const { return setup_message_; }
    const std::optional<screen::Calibration>& calibration() const { return calibration_; }
    std::filesystem::path status_path() const { return folders_.state_dir / STATUS_FILE_NAME; }
    bool readout_shown() const { return readout_shown_; }

private:
    struct Box {
        BoxKind kind;
        PlacementFrame frame;
        bool shown = false;
        std::optional<imaging::RgbImage> picture;  // the last render, redrawn when the size changes
    };

    double current_scale() const;
    void load_character_set();
    // A potion row's learned picture (or none) and the vocabulary made of it.
    void set_potion_picture(potion_row::Kind kind, std::optional<imaging::RgbImage> picture);
    void republish();
    void refresh();
    void write_status();
    std::string status_line_with(const std::string& settings_error) const;
    ScreenPoint readout_origin();
    void place_readout();
    void place_box(Box& box);
    void show_setup_windows();
    void hide_setup_windows();
    void give_unplaced_boxes_a_place();
    // Reload, character switch, Set up ended by another writer (then true).
    bool take_in_file_changes();
    void end_setup();
    void finish_setup();
    void write_report();
    std::string setup_needed_text() const;
    Box& box(BoxKind kind) { return boxes_[static_cast<int>(kind)]; }
    Region& region(BoxKind kind);
    void poll_loop();

    AppFolders folders_;
    screen::CapturePort& capture_;
    DesktopPort& desktop_;
    OverlayWindows& windows_;
    imaging::Font caption_font_;
    Logger log_{"buff_tracker.app"};

    SettingsStore store_;
    std::shared_ptr<const Vocabulary> shipped_vocabulary_;
    screen::TagVocabulary gui_tags_;   // Set up's learner
    screen::TagVocabulary poll_tags_;  // the poll thread's reader (its caches are its own)
    ReadoutFonts fonts_;
    Countdown mana_clock_;
    Countdown heal_clock_;

    std::string loaded_character_;
    std::shared_ptr<const imaging::RgbImage> own_picture_;  // shared with the poll snapshot
    std::optional<imaging::RgbImage> mana_picture_;
    std::optional<imaging::RgbImage> heal_picture_;
    std::shared_ptr<const Vocabulary> mana_learned_vocabulary_;
    std::shared_ptr<const Vocabulary> heal_learned_vocabulary_;
    std::string setup_message_;
    std::optional<screen::Calibration> calibration_;
    std::optional<screen::CheckResult> self_test_;
    std::optional<std::string> last_status_line_;  // none until the first write

    std::vector<Box> boxes_;
    std::optional<imaging::RgbImage> readout_picture_;
    bool readout_shown_ = false;
    bool done_shown_ = false;

    // Shared with the poll thread.
    mutable std::mutex readings_lock_;
    Readings readings_;
    mutable std::mutex inputs_lock_;
    std::shared_ptr<const PollInputs> inputs_;
    std::atomic<unsigned> hint_epoch_{0};
    // The poll thread's own.
    unsigned seen_hint_epoch_ = 0;
    std::vector<int> mana_hints_;
    std::vector<int> heal_hints_;
    std::optional<int> own_hint_;

    std::mutex stop_lock_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::thread poll_thread_;
};

}  // namespace vessik::buff_tracker
