#pragma once
// The world map's application object: everything the program does between start-up and
// being ended, with the desktop, the dialogs, the clipboard and the game's log files behind
// ports, so it runs without Windows.
//
//   poll thread  search the log folder when there is none, poll the sextant reader, publish
//                the Status. Two locks, never held together: the status lock around the
//                published Status, the reader lock around the reader and its last search
//                (held by both threads around every poll and every replacement).
//   GUI thread   tick(): the published reading consumed into the marker, the toast timed
//                out, the map window or the puck as the foreground and `collapsed` want;
//                the frame composed only when its render key changed. watch(): settings
//                taken in, `sync_now` consumed. Mouse, menu and actions change the state
//                here; refresh() gives the windows as they stand afterwards.
//
// The map window's coordinates are client coordinates of the whole window: the header
// strip on top (HEADER_H), the drawing area, the status bar at the bottom (STATUS_H).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "map_overlay/frame_render.hpp"
#include "map_overlay/header_layout.hpp"
#include "map_overlay/map_registration.hpp"
#include "map_overlay/map_source.hpp"
#include "map_overlay/map_view.hpp"
#include "map_overlay/marker_words.hpp"
#include "map_overlay/pins.hpp"
#include "map_overlay/settings.hpp"
#include "map_overlay/sextant_reading.hpp"
#include "overlay_app/desktop_port.hpp"
#include "overlay_app/poll_worker.hpp"
#include "overlay_common/frame_drag.hpp"
#include "overlay_common/layout.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::map {

inline constexpr int STATUS_H = 22;
inline constexpr int TICK_MS = 250;
inline constexpr int FIRST_TICK_MS = 60;
inline constexpr int MAP_SETTINGS_WATCH_MS = 500;
inline constexpr double TOAST_SECONDS = 8.0;
// How much of the window stays on screen sideways; the header stays reachable below.
inline constexpr int KEEP_ON_SCREEN_PX = 80;
inline constexpr std::size_t REDRAWS_KEPT = 60;
inline constexpr double MIN_POLL_WAIT_S = 1.0;

inline constexpr std::string_view MAP_WINDOW_TITLE = "VessikMapOverlay";
inline constexpr std::string_view APP_LOGGER = "map_overlay.app";
inline constexpr std::string_view STATUS_MAP_NOT_LOADED = "map not loaded";

// ---------------------------------------------------------------- ports

// What the app asks the player and the system, one call each. The Win32 shell gives the
// real dialogs and clipboard; tests script the answers.
class MapUiPort {
public:
    virtual ~MapUiPort() = default;
    // The one-field dialog; none when cancelled.
    virtual std::optional<std::string> ask_text(std::string_view title, std::string_view start,
                                                 std::string_view hint, std::string_view button) = 0;
    // The log folder dialog; the chosen folder, none when closed without a choice.
    virtual std::optional<std::filesystem::path> ask_log_dir(const LogDirSearch& search,
                                                             const std::string& current_log_dir,
                                                             const std::optional<std::string>& load_error) = 0;
    // Puts the text on the clipboard; none on success, else why it was refused.
    virtual std::optional<std::string> copy_text(const std::string& text) = 0;
    // Width of a text in the status bar's font, and the resize grip's requested width.
    virtual double status_text_width(std::string_view text) = 0;
    virtual int grip_width_px() = 0;
};

// The game's log files: the folder search and the reader's file access. Empty members use
// the real ones.
struct LogAccess {
    std::function<LogDirSearch(const std::filesystem::path& override_dir)> search;
    SextantHooks hooks;
};

// What the program reads from its data folder once.
struct MapAssets {
    std::optional<MapSource> source;  // none: load_error says why
    MapLoadError load_error;
    MapRegistration registration;
    imaging::Font font = imaging::Font::builtin(12);

    // The shipped picture (verified), its registration and the font; never fails.
    static MapAssets load(const Layout& layout);
};

// ---------------------------------------------------------------- what the windows show

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct MapFrame {
    bool failed = false;  // the refresh threw: leave the windows as they are
    bool quit = false;    // the app has shut down: close the program
    std::optional<WindowRect> map_window;  // none: hidden
    // The drawing area's picture (drawn below the header); the same pointer while unchanged.
    std::shared_ptr<const imaging::RgbImage> picture;
    std::string status_text;
    bool puck_shown = false;
    std::optional<MarkerState> marker;  // for the puck
};

// One line of the right-click menu.
struct MenuEntry {
    enum class Action {
        none,
        copy_reading,
        rename_pin,
        delete_pin,
        add_pin,
        centre_on_me,
        fit_map,
        sync,
        where_are_my_logs,
        set_by_hand,
    };
    std::string text;  // empty: a separator
    bool enabled = false;
    Action action = Action::none;
    std::string argument;  // the reading to copy, or the pin's id
    ScreenPoint at;        // the drawing-area point the menu was opened at
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

inline constexpr std::string_view UNNAMED_PIN = "(unnamed pin)";
inline constexpr std::string_view MENU_RENAME = "Rename…";
inline constexpr std::string_view MENU_DELETE = "Delete";
inline constexpr std::string_view MENU_ADD_PIN = "Add a pin here…";
inline constexpr std::string_view MENU_CENTRE_ON_ME = "Centre on me";
inline constexpr std::string_view MENU_FIT = "Fit the whole map";
inline constexpr std::string_view MENU_SYNC = "Sync location now";
inline constexpr std::string_view MENU_WHERE_LOGS = "Where are my logs?…";
inline constexpr std::string_view MENU_SET_BY_HAND = "Manually set my location…";
inline constexpr std::string_view MENU_APPROXIMATE = "Position is approximate — several tiles";
inline constexpr std::string_view MENU_FLUSH = "The client writes its log every ~90 s";

// Everything the frame's look depends on; equal keys draw alike.
struct RenderKey {
    int width = 0;
    int height = 0;
    double center_x = 0.0;  // rounded to 2 decimals
    double center_y = 0.0;
    double zoom = 0.0;  // rounded to 5 decimals
    bool has_marker = false;
    double marker_x = 0.0;  // rounded to 1 decimal
    double marker_y = 0.0;
    std::string marker_text;
    bool marker_stale = false;
    bool marker_typed = false;
    LocalTime marker_stamp{};
    std::int64_t marker_age_bucket = 0;
    std::optional<std::string> reason;
    std::optional<std::string> selected;
    bool hover = false;
    std::optional<std::string> toast;
    bool show_pin_labels = false;
    std::vector<Pin> pins;
    friend bool operator==(const RenderKey&, const RenderKey&) = default;
};

// Where the map window goes for a wanted place on a work area: the size at least the
// minimum, 80 px kept on screen sideways, the header strip inside vertically.
WindowRect clamp_map_window(int x, int y, int width, int height, const WorkArea& area);

class MapApp {
public:
    // Loads the settings from the state folder (a missing file is created) and builds the
    // pin store and the view. Polling starts with start_polling().
    MapApp(std::filesystem::path state_dir, MapAssets assets, DesktopPort& desktop, MapUiPort& ui,
           LogAccess logs = {});
    ~MapApp();
    MapApp(const MapApp&) = delete;
    MapApp& operator=(const MapApp&) = delete;

    // Searches the log folder and builds the reader, then starts the poll thread.
    void start_polling();
    bool stop_polling(std::chrono::milliseconds grace = POLL_STOP_GRACE);
    // The runner's stop (WM_CLOSE, Ctrl+C, the end of the Windows session): the poll, then
    // the quit path's save. False when the poll did not stop in time.
    bool stop();
    // One poll thread pass on the calling thread (tests).
    void poll_once();

    // The 250 ms tick: the reading consumed, the toast timed out, the windows placed.
    MapFrame tick();
    // The windows as they stand now, after a mouse event or an action.
    MapFrame refresh();
    // The 500 ms settings watch.
    void watch();
    // The poll thread's pace, as last applied from the settings.
    double applied_poll_interval_s() const { return poll_interval_s_.load(); }

    // ---- mouse, in the map window's client coordinates
    // The press-drag of the header's title, the grip and the map (3 px threshold, the mode
    // fixed at the press); press()/motion()/release() feed one built from these.
    MapDragCallbacks drag_callbacks();
    // "move" over the header, "resize" over the grip, "pan" over the drawing area, "" elsewhere.
    std::string hit_test(int x, int y);
    void press(int screen_x, int screen_y, int x, int y);
    void motion(int screen_x, int screen_y);
    void release();
    // notches > 0 forward (zoom in).
    void wheel(int screen_x, int screen_y, int notches);
    void pointer_moved(int x, int y);
    void pointer_left();
    void double_click(int x, int y);
    // The right-click menu at a point; empty without a map and off the drawing area.
    std::vector<MenuEntry> menu_at(int x, int y);
    void run_menu(const MenuEntry& entry);

    // ---- actions
    void copy_reading(const std::string& reading);
    void sync_location();
    void where_are_my_logs();
    void set_location_by_hand();
    void go_to();
    void add_pin_at(ScreenPoint area_point);
    void rename_pin(const std::string& pin_id);
    void delete_pin(const std::string& pin_id);
    void centre_on_me();
    void fit_map();
    void collapse();
    void restore();
    void quit();
    // Pins, view centre and zoom into the settings, saved, snapshot taken.
    void save_everything();

    // ---- for the shell and tests
    // Composes the frame when its key changed (or when forced); true when it did.
    bool redraw(bool force = false);
    // The puck's top-left for a picture of this size: the saved puck_x, puck_y kept inside the
    // work area of the monitor they are on (the nearest one when on none), not written back.
    PuckPosition puck_place(int width, int height);
    // The puck's drag: it starts from puck_place() (where the puck shows), and each step
    // keeps the place the puck is shown at for this size, so what is saved is what is seen.
    PuckPosition move_puck(PuckPosition wanted, int width, int height);
    // The puck's place into the file, once at the end of its drag.
    void save_puck();
    SettingsStore& settings_store() { return store_; }
    const Settings& settings() const { return store_.values(); }
    const PinStore& pins() const { return pins_; }
    const MapView& view() const { return view_; }
    const std::optional<MarkerState>& marker() const { return marker_; }
    const std::optional<std::string>& marker_reason() const { return reason_; }
    const std::optional<ManualPosition>& hand_set() const { return manual_; }
    const std::optional<std::string>& selected_pin() const { return selected_; }
    const std::optional<std::string>& toast() const { return toast_; }
    bool hovering_marker() const { return hover_; }
    bool map_loaded() const { return assets_.source.has_value(); }
    bool quitting() const { return quitting_; }
    const std::string& status_text() const { return status_text_; }
    std::shared_ptr<const imaging::RgbImage> picture() const { return picture_; }
    int area_width() const;
    int area_height() const;
    // How many frames were composed since start.
    std::uint64_t frames_composed() const { return composed_; }

private:
    struct Snapshot {
        std::string log_dir;
        bool show_marker;
        bool show_pin_labels;
        double stale_after_minutes;
        bool collapsed;
        int window_x, window_y, window_w, window_h;
        int puck_x, puck_y;
        double poll_interval_s;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot snapshot() const;
    // Applies what changed in the settings since the last look (a reader rebuilt for a new
    // log folder, the poll interval, a redraw); true when the reader was rebuilt.
    bool apply_settings_changes();

    struct WindowGeometry {
        int x, y, w, h;
    };
    static WindowGeometry geometry_of(const Settings& s);

    void consume_reading();
    void publish(Status status);
    void rebuild_reader();
    void show_toast(std::string text);
    void update_status_bar();
    std::optional<WindowRect> place_map_window();
    // Keeps the window's place as it is shown for a wanted rectangle (a drag step).
    void place_window_at(const WindowRect& wanted);
    MapFrame compose_windows();
    bool map_point_of(ScreenPoint area_point, MapPoint& out) const;
    // The typed-reading grammar and the placement; the toast on a refusal.
    std::optional<std::pair<MapPoint, std::string>> ask_reading(std::string_view title, std::string_view hint,
                                                                std::string_view button);
    std::string pin_hint(const std::optional<std::string>& reading) const;
    void shut_down();

    std::filesystem::path state_dir_;
    MapAssets assets_;
    DesktopPort& desktop_;
    MapUiPort& ui_;
    std::function<LogDirSearch(const std::filesystem::path&)> search_;
    SextantHooks hooks_;
    Logger log_{std::string(APP_LOGGER)};

    SettingsStore store_;
    std::optional<std::string> load_error_;
    PinStore pins_;
    MapView view_;

    std::optional<MarkerState> marker_;
    std::optional<std::string> reason_;
    std::optional<ManualPosition> manual_;
    std::optional<LocalTime> newest_stamp_;
    std::optional<LocalTime> last_write_;
    std::optional<std::string> selected_;
    bool hover_ = false;
    std::optional<std::string> toast_;
    double toast_until_s_ = 0.0;
    HitRects pin_rects_;
    std::optional<imaging::Rect> marker_rect_;
    std::optional<RenderKey> render_key_;
    std::optional<std::pair<int, int>> message_key_size_;
    std::optional<std::string> message_key_toast_;
    std::optional<WindowRect> applied_;
    bool map_shown_ = false;
    bool puck_shown_ = false;
    bool quitting_ = false;
    bool shut_down_ = false;
    Snapshot snapshot_{};
    // The window's place as the file last had it (loaded, taken in or saved): a drag's
    // change is what differs from it.
    WindowGeometry saved_geometry_{};
    std::string status_text_;
    std::deque<double> redraw_s_;
    std::shared_ptr<const imaging::RgbImage> picture_;
    std::uint64_t composed_ = 0;
    FrameDrag drag_;

    // Shared with the poll thread.
    std::mutex status_lock_;
    std::optional<Status> published_;
    std::mutex reader_lock_;
    std::unique_ptr<SextantLogReader> reader_;
    LogDirSearch last_search_;
    std::string chosen_log_dir_;  // the settings' log_dir as the poll thread searches it
    std::uint64_t reader_generation_ = 0;  // one more with every rebuild by the GUI thread
    std::atomic<double> poll_interval_s_{3.0};
    PollLoop poll_;  // last: stopped before anything its cycle uses goes
};

}  // namespace vessik::map
