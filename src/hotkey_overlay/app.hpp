#pragma once
// The hotkey bar's application object: everything the program does between start-up and
// being ended, with the desktop behind ports so that it runs without Windows.
//
// One thread, one timer: tick() takes in the settings, decides whether the overlays may
// show, follows the character's newest hotkeys dump (parsed again only when its size or
// time moved) and today's day log, and places the two pictures (the tile grid anchored at
// the work area's bottom-right, the cast panel at its top-left; the primary monitor's work
// area, or the game's with anchor_to_game_monitor). It answers with a Frame only when
// something the windows show changed; the shell re-asserts the last one otherwise. The
// drags change the settings' margins and columns and save on release.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "hotkey_overlay/cast_tally.hpp"
#include "hotkey_overlay/hotkeys_dump.hpp"
#include "hotkey_overlay/settings.hpp"
#include "hotkey_overlay/tile_render.hpp"
#include "imaging/image.hpp"
#include "overlay_app/desktop_port.hpp"
#include "overlay_app/shown_picture.hpp"
#include "overlay_common/display.hpp"
#include "overlay_common/frame_drag.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::hotkey {

inline constexpr int FIRST_TICK_MS = 100;
inline constexpr std::string_view GRID_TITLE = "VessikHotkeyOverlay";
inline constexpr std::string_view PANEL_TITLE = "VessikHotkeyOverlayCasts";
// The grid window's colour key; the panel's is CAST_PANEL_KEY.
inline constexpr imaging::Rgb GRID_KEY{18, 52, 86};

inline constexpr std::string_view NOTE_FIRST_LINE = "Hotkey bar: nothing to show yet.";

// Where the app's files are.
struct AppFolders {
    std::filesystem::path data_dir;   // the shipped icons (and the fallback font)
    std::filesystem::path state_dir;  // settings.json
    std::vector<std::filesystem::path> font_dirs;   // the system's Fonts folder
    std::vector<std::filesystem::path> font_files;  // fallbacks when none of those loads
};

// The pointer's screen position, none when it cannot be read: the hover fade's one input
// beyond the desktop port.
using CursorReader = std::function<std::optional<ScreenPoint>()>;

// What both windows should show now. Hidden windows are none.
struct Frame {
    std::optional<ShownPicture> grid;
    std::optional<ShownPicture> panel;
    double grid_alpha = 1.0;
    double panel_alpha = 1.0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

struct TickResult {
    std::optional<Frame> frame;  // none: nothing changed since the last frame
    int next_tick_ms = FIRST_TICK_MS;
};

// The note's lines for a character and a log folder setting.
std::vector<std::string> note_lines(std::string_view character, std::string_view log_dir);

// What the app did, for the shell's diagnostics and the tests.
struct AppCounters {
    int dump_reads = 0;
    int grid_renders = 0;
    int panel_renders = 0;
};

class HotkeyApp {
public:
    // Loads the settings (a missing file is created with the defaults); the session starts now.
    HotkeyApp(AppFolders folders, DesktopPort& desktop, CursorReader cursor = {},
              std::shared_ptr<DayLogFiles> day_log_files = real_day_log_files());
    HotkeyApp(const HotkeyApp&) = delete;
    HotkeyApp& operator=(const HotkeyApp&) = delete;

    // One tick: the settings watched, the windows worked out; never throws.
    TickResult tick();
    // The windows now, without looking at any file: after a drag step. Always a frame.
    Frame refresh();

    MoveDragCallbacks grid_drag_callbacks();
    MoveDragCallbacks panel_drag_callbacks();

    const Settings& settings() const { return store_.values(); }
    SettingsStore& settings_store() { return store_; }
    const AppCounters& counters() const { return counters_; }
    const std::vector<HotkeyBinding>* bindings() const { return bindings_ ? &*bindings_ : nullptr; }
    LocalTime session_start() const { return tail_.session_start(); }

private:
    struct DumpStamp {
        std::filesystem::path path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        friend bool operator==(const DumpStamp&, const DumpStamp&) = default;
    };
    // Everything the grid picture is drawn from, besides the bindings.
    struct GridKey {
        bool note = false;
        std::vector<std::string> lines;  // the note
        int tile = 0, gap = 0, columns = 0;
        bool unlocked = false;
        friend bool operator==(const GridKey&, const GridKey&) = default;
    };
    using PanelKey = std::tuple<int, bool, int, std::string, std::string, std::string_view, bool, bool, bool, bool, bool>;

    void watch_settings();
    void follow_dump();
    void draw_grid(const GridKey& key);
    void refresh_panel(bool polled_change);
    Frame compose();
    // The work area the two pictures anchor to: the primary monitor's, or with
    // anchor_to_game_monitor the one the game window is on.
    WorkArea anchor_area() const;
    std::optional<ShownPicture> place_grid() const;
    std::optional<ShownPicture> place_panel();
    double fade(const std::optional<ShownPicture>& shown) const;
    GridKey grid_key(bool note) const;

    AppFolders folders_;
    DesktopPort& desktop_;
    CursorReader cursor_;
    Logger log_{"hotkey_overlay.app"};
    SettingsStore store_;
    TileArt art_;
    CastLogTail tail_;

    bool in_front_ = false;
    std::optional<DumpStamp> last_dump_;
    std::optional<std::string> last_character_;
    std::optional<std::vector<HotkeyBinding>> bindings_;
    std::optional<GridKey> grid_key_;
    std::shared_ptr<const imaging::RgbImage> grid_picture_;
    std::optional<PanelKey> panel_key_;
    std::shared_ptr<const imaging::RgbImage> panel_picture_;
    bool panel_wanted_ = false;
    std::optional<Frame> last_frame_;
    AppCounters counters_;
};

}  // namespace vessik::hotkey
