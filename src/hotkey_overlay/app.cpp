/*
 * Runs the hotkey bar's state between ticks, with caches that keep work down. The first is
 * last_dump_, a stamp that decides when the dump is parsed again. grid_key_ and panel_key_ hold
 * the inputs each picture was last drawn from, so a picture is redrawn only when its key changes
 * or its key is reset. last_frame_ lets tick report a Frame only when it differs from the one
 * before. The drag callbacks change the in-memory settings on each step, re-clamping them to what
 * is shown, and write only the dragged fields through store_.edit on commit.
 */
#include "hotkey_overlay/app.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "hotkey_overlay/arrow_ledger.hpp"
#include "hotkey_overlay/cast_panel.hpp"
#include "hotkey_overlay/catalog.hpp"
#include "hotkey_overlay/combat_lines.hpp"

namespace vessik::hotkey {
namespace {

std::string trimmed(std::string_view text) {
    // Strips ASCII spaces, tabs and line breaks from both ends; all-blank input gives an empty
    // string.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Holds a drag's starting margins: the grid keeps right and bottom in a and b, the panel keeps
// left and top.
struct Margins {
    int a = 0;
    int b = 0;
};

// Stands in when no dump has been parsed, so refresh_panel can bind a reference either way.
const std::vector<HotkeyBinding> NO_BINDINGS;

}  // namespace

// For example, a character of " Ana " and a blank folder give four lines: the fixed first line,
// the /display instruction naming "Ana", "Then it appears here." and the log-folder request.
std::vector<std::string> note_lines(std::string_view character, std::string_view log_dir) {
    std::vector<std::string> lines{std::string(NOTE_FIRST_LINE)};
    const std::string who = trimmed(character);
    if (!who.empty()) {
        lines.push_back("In the game, type  /display hotkeys  once on " + who + ".");
        lines.push_back("Then it appears here.");
    } else {
        lines.push_back("In the game, type  /display hotkeys  once, then pick your");
        lines.push_back("character in the Vessik Vazurodo settings window.");
    }
    if (trimmed(log_dir).empty()) lines.push_back("Also pick the game's log folder in that window.");
    return lines;
}

// The members are built in declaration order, so store_ is loaded before tail_ reads its log
// folder and character from it.
HotkeyApp::HotkeyApp(AppFolders folders, DesktopPort& desktop, CursorReader cursor,
                     std::shared_ptr<DayLogFiles> day_log_files)
    : folders_(std::move(folders)),
      desktop_(desktop),
      cursor_(std::move(cursor)),
      store_(load_settings(folders_.state_dir / path_from_utf8(SETTINGS_FILE_NAME))),
      art_(folders_.data_dir, FontShelf(folders_.font_dirs, folders_.font_files)),
      tail_(path_from_utf8(store_.values().log_dir), trimmed(store_.values().character), desktop.local_now(),
            std::move(day_log_files)) {}

TickResult HotkeyApp::tick() {
    TickResult result;
    // The settings watch and the refresh are guarded separately, so a failed watch still lets the
    // windows update. next_tick_ms is set even after both fail.
    try {
        watch_settings();
    } catch (const std::exception& e) {
        log_.error(std::string("settings watch failed this tick; continuing (") + e.what() + ")");
    }
    try {
        in_front_ = desktop_.overlay_may_show();
        // Neither the dump nor the day log is touched while the game is in the background.
        if (in_front_) {
            refresh_panel(true);
            follow_dump();
        }
        Frame frame = compose();
        // On the first tick last_frame_ is empty, so a frame is always returned then; after that
        // only changes come back.
        if (frame != last_frame_) {
            last_frame_ = frame;
            result.frame = std::move(frame);
        }
    } catch (const std::exception& e) {
        log_.error(std::string("refresh failed this tick; continuing (") + e.what() + ")");
    }
    result.next_tick_ms = tick_interval_ms(store_.values().poll_interval_s);
    return result;
}

Frame HotkeyApp::refresh() {
    try {
        if (in_front_) {
            // The grid keeps its current note-or-tiles state, because only the settings-driven
            // parts of the key can have changed during a drag.
            draw_grid(grid_key(grid_key_ && grid_key_->note));
            refresh_panel(false);
        }
        last_frame_ = compose();
    } catch (const std::exception& e) {
        log_.error(std::string("refresh failed this tick; continuing (") + e.what() + ")");
        // This makes sure the final dereference has a frame even if the very first compose threw.
        if (!last_frame_) last_frame_ = Frame{};
    }
    return *last_frame_;
}

// When reset_session is set, the session restarts now and panel_key_ is cleared to force a fresh
// panel. The flag is then written back as false, so the reset runs once rather than every tick.
void HotkeyApp::watch_settings() {
    (void)store_.reload_if_changed();
    if (!store_.values().reset_session) return;
    tail_.reset_session(desktop_.local_now());
    panel_key_.reset();
    const Status saved = store_.edit([](Settings& s) { s.reset_session = false; });
    if (saved.ok()) log_.info("session counts reset");
}

HotkeyApp::GridKey HotkeyApp::grid_key(bool no_dump) const {
    const Settings& s = store_.values();
    GridKey key;
    // Note mode is used when asked, when nothing has been parsed, or when the dump had no
    // bindings.
    key.note = no_dump || !bindings_ || bindings_->empty();
    key.tile = s.tile_size_px;
    key.gap = s.tile_gap_px;
    key.columns = usable_columns(s.columns);
    key.unlocked = s.overlay_unlocked;
    if (key.note) {
        key.lines = note_lines(s.character, s.log_dir);
        // In note mode gap, columns and unlocked are zeroed, so changing those settings does not
        // redraw the note; tile stays because the note is drawn at it.
        key.gap = 0;
        key.columns = 0;
        key.unlocked = false;
    }
    return key;
}

void HotkeyApp::follow_dump() {
    const Settings& s = store_.values();
    const std::string character = trimmed(s.character);
    const NewestDump newest = find_newest_dump(path_from_utf8(s.log_dir), character);
    // When the folder cannot be listed, last_dump_ and last_character_ are left untouched.
    if (!newest.error.empty()) return;  // the folder could not be listed: try again next tick
    const bool character_changed = last_character_ != character;
    last_character_ = character;
    if (!newest.path) {
        // The placeholder is logged only when a dump has gone away or the character changed, not
        // on every empty tick.
        if (last_dump_ || character_changed)
            log_.info("no hotkeys dump for character \"" + character + "\" in \"" + s.log_dir +
                      "\" — showing placeholder");
        last_dump_.reset();
        draw_grid(grid_key(true));
        return;
    }
    std::error_code size_error;
    std::error_code time_error;
    DumpStamp stamp{*newest.path, std::filesystem::file_size(*newest.path, size_error),
                    std::filesystem::last_write_time(*newest.path, time_error)};
    // A stamp that cannot be read leaves last_dump_ and the shown tiles as they were.
    if (size_error || time_error) return;  // nothing changes this tick
    const bool changed = last_dump_ != stamp;
    last_dump_ = stamp;
    // The dump is parsed when its path, size or write time moved, or when no bindings have been
    // kept yet.
    if (changed || !bindings_) {
        ++counters_.dump_reads;
        Result<std::vector<HotkeyBinding>> parsed = parse_hotkey_file(stamp.path);
        if (!parsed) {
            // The stamp is remembered: the dump is read again only when it changes again.
            log_.warning("hotkey dump unreadable this tick, keeping last good tiles: " + parsed.error());
            return;
        }
        bindings_ = std::move(parsed).value();
        // The bindings are not part of GridKey, so the cached key is dropped to force a redraw
        // from the new list.
        grid_key_.reset();
        art_.forget_warnings();
    }
    draw_grid(grid_key(false));
}

void HotkeyApp::draw_grid(const GridKey& key) {
    // An equal key means the current picture already matches, so nothing is drawn or counted.
    if (key == grid_key_) return;
    grid_key_ = key;
    ++counters_.grid_renders;
    if (key.note) {
        // The note is flattened with GRID_KEY, the grid window's colour key.
        grid_picture_ = share(imaging::flatten(render_note_image(art_, key.lines, key.tile), GRID_KEY));
        return;
    }
    Result<std::optional<imaging::RgbaImage>> image =
        render_overlay_image(art_, *bindings_, key.tile, key.gap, key.columns, key.unlocked);
    if (!image) {
        log_.warning("could not draw the hotkey tiles, keeping the last picture: " + image.error());
        return;
    }
    if (!image.value()) {
        // When there are tiles to draw but no image comes back, the general note with blank
        // character and folder is shown instead.
        grid_picture_ = share(imaging::flatten(render_note_image(art_, note_lines("", ""), key.tile), GRID_KEY));
        return;
    }
    grid_picture_ = share(imaging::flatten(*image.value(), GRID_KEY));
}

void HotkeyApp::refresh_panel(bool poll) {
    const Settings& s = store_.values();
    const std::vector<HotkeyBinding>& bound = bindings_ ? *bindings_ : NO_BINDINGS;
    const bool spells = s.cast_tracker_enabled && is_caster(bound);
    const bool rogue = is_rogue(bound);
    const bool fighter = is_fighter(bound);
    panel_wanted_ = s.cast_tracker_enabled || s.arrow_tracker_enabled;
    // With both trackers off, the day log is neither polled nor drawn.
    if (!panel_wanted_) return;  // the day log is not read
    const std::string character = trimmed(s.character);
    const LocalTime now = desktop_.local_now();
    bool changed = false;
    if (poll) {
        // A new folder or character drops the counts even when the first look finds nothing.
        changed = tail_.set_source(path_from_utf8(s.log_dir), character);
        // poll is written first in the ||, so it always runs even when set_source has already
        // reported a change.
        changed = tail_.poll(now) || changed;
    }
    // The key holds every setting and label the panel is drawn from apart from the counts
    // themselves, including the session start as text.
    PanelKey key{usable_cast_font_px(s.cast_font_px), s.cast_text_outline, s.cast_max_rows, character,
                 format_date_time(tail_.session_start()), tail_.pair_rule(), s.overlay_unlocked,
                 spells, rogue, fighter, s.arrow_tracker_enabled};
    const bool was_hidden = !last_frame_ || !last_frame_->panel;
    // The panel is kept only if nothing new was polled, the key matches, and the panel was both
    // shown last frame and drawn. A panel that was hidden, for example while the game was in the
    // background, is always redrawn so its counts catch up.
    if (!changed && key == panel_key_ && !was_hidden && panel_picture_) return;
    const LocalTime start = tail_.session_start();
    std::optional<ArrowTally> arrows;
    // arrows stays empty when the arrow tracker is off, which the panel takes as no arrow rows.
    if (s.arrow_tracker_enabled) arrows = tally(tail_.arrow_moves(), start, now);
    panel_picture_ = share(render_cast_panel(art_.fonts(), tail_.tally(now), s.cast_font_px, s.cast_text_outline,
                                             CAST_PANEL_KEY, s.cast_max_rows, s.overlay_unlocked, arrows,
                                             tally(tail_.combat_events(), start, now),
                                             tally(tail_.skill_events(), start, now, rogue, fighter), spells));
    panel_key_ = std::move(key);
    ++counters_.panel_renders;
}

WorkArea HotkeyApp::anchor_area() const {
    return store_.values().anchor_to_game_monitor ? game_monitor_work_area(desktop_) : desktop_.primary_work_area();
}

// The grid is placed from the work area's bottom-right. For example, with an area of 0..1920 by
// 0..1040, margins of 20 and 30 and a 400x200 picture, x is 1500 and y is 810. The max stops a
// picture bigger than the area from starting above or left of it.
std::optional<ShownPicture> HotkeyApp::place_grid() const {
    if (!grid_picture_ || grid_picture_->empty()) return std::nullopt;
    const Settings& s = store_.values();
    const WorkArea area = anchor_area();
    const int w = grid_picture_->width();
    const int h = grid_picture_->height();
    // Anchored by the bottom-right corner, not otherwise kept on screen.
    const int x = std::max(area.left, area.right - s.margin_right_px - w);
    const int y = std::max(area.top, area.bottom - s.margin_bottom_px - h);
    return ShownPicture{x, y, grid_picture_, s.overlay_unlocked};
}

// The panel is placed at the top-left plus its margins and clamped into the area. The function is
// non-const because a clamped position is written back into the margins.
std::optional<ShownPicture> HotkeyApp::place_panel() {
    if (!panel_wanted_ || !panel_picture_ || panel_picture_->empty()) return std::nullopt;
    Settings& s = store_.values();
    const WorkArea area = anchor_area();
    const int w = panel_picture_->width();
    const int h = panel_picture_->height();
    const int x = area.left + s.cast_margin_left_px;
    const int y = area.top + s.cast_margin_top_px;
    const ScreenPoint at = clamp_to_area(x, y, w, h, area);
    if (at.x != x || at.y != y) {
        // Kept in memory only (saved with the next save), so the next drag starts where
        // the panel really is.
        s.cast_margin_left_px = std::max(0, at.x - area.left);
        s.cast_margin_top_px = std::max(0, at.y - area.top);
    }
    return ShownPicture{at.x, at.y, panel_picture_, s.overlay_unlocked};
}

double HotkeyApp::fade(const std::optional<ShownPicture>& shown) const {
    const Settings& s = store_.values();
    // A window being reached for is never faded.
    if (!shown || s.overlay_unlocked || !cursor_) return 1.0;
    const std::optional<ScreenPoint> at = cursor_();
    if (!at) return 1.0;
    // The rectangle is half-open: a picture at x 1500 with width 400 counts x 1899 as inside and x
    // 1900 as outside.
    const bool inside = shown->x <= at->x && at->x < shown->x + shown->width() && shown->y <= at->y &&
                        at->y < shown->y + shown->height();
    return inside ? std::clamp(s.hover_fade_alpha, 0.0, 1.0) : 1.0;
}

Frame HotkeyApp::compose() {
    Frame frame;
    // Out of front, both parts are none, which hides both windows.
    if (!in_front_) return frame;
    frame.grid = place_grid();
    frame.panel = place_panel();
    frame.grid_alpha = fade(frame.grid);
    frame.panel_alpha = fade(frame.panel);
    return frame;
}

MoveDragCallbacks HotkeyApp::grid_drag_callbacks() {
    MoveDragCallbacks callbacks;
    // A press on the grip resizes the column count; anywhere else moves the grid.
    callbacks.hit_test = [](int x, int y) { return std::string(grip_contains(x, y) ? MODE_RESIZE : MODE_MOVE); };
    // The margins as the grid is shown: one past the far edge would be saved and leave a
    // dead zone at the start of the next drag.
    const auto keep_shown = [this] {
        if (!grid_picture_ || grid_picture_->empty()) return;
        Settings& s = store_.values();
        const WorkArea area = anchor_area();
        // A margin is capped at the area's size minus the picture's. For a 1920 px wide area and a
        // 400 px picture, margin_right_px is at most 1520.
        s.margin_right_px = std::min(s.margin_right_px, std::max(0, area.right - area.left - grid_picture_->width()));
        s.margin_bottom_px = std::min(s.margin_bottom_px, std::max(0, area.bottom - area.top - grid_picture_->height()));
    };
    callbacks.read_origin = [this, keep_shown](const std::string& mode) -> DragOrigin {
        const Settings& s = store_.values();
        // A resize starts from the column count and a move from the margins, clamped first to
        // where the grid really is.
        if (mode == MODE_RESIZE) return usable_columns(s.columns);
        keep_shown();
        return Margins{s.margin_right_px, s.margin_bottom_px};
    };
    callbacks.apply = [this, keep_shown](const std::string& mode, const DragOrigin& origin, int dx, int dy) {
        Settings& s = store_.values();
        if (mode == MODE_RESIZE) {
            // One column is a clamped tile plus a clamped gap, for example 48 + 4 = 52 px. The
            // count is capped at the number of bindings, or at the current columns when there are
            // none.
            const int step = std::clamp(s.tile_size_px, MIN_TILE_PX, MAX_TILE_PX) + std::clamp(s.tile_gap_px, 0, MAX_GAP_PX);
            const int most = bindings_ && !bindings_->empty() ? static_cast<int>(bindings_->size()) : usable_columns(s.columns);
            s.columns = columns_after_drag(std::any_cast<int>(origin), dx, step, most);
            return;
        }
        const auto& from = std::any_cast<const Margins&>(origin);
        // The margins are measured from the right and bottom, so dragging right by 30 takes a
        // right margin of 100 down to 70, never below 0.
        s.margin_right_px = std::max(0, from.a - dx);
        s.margin_bottom_px = std::max(0, from.b - dy);
        keep_shown();
    };
    callbacks.moved = [](const std::string&) {};  // the shell shows refresh() at once
    callbacks.commit = [this] {
        // The drag's values are taken from the in-memory settings before the edit, and only the
        // three fields the drag changes are copied into it.
        const Settings now = store_.values();
        (void)store_.edit([&](Settings& s) {
            s.columns = now.columns;
            s.margin_right_px = now.margin_right_px;
            s.margin_bottom_px = now.margin_bottom_px;
        });
    };
    // The drag asks this on each press, so it always follows the current overlay_unlocked setting.
    callbacks.is_unlocked = [this] { return store_.values().overlay_unlocked; };
    return callbacks;
}

MoveDragCallbacks HotkeyApp::panel_drag_callbacks() {
    MoveDragCallbacks callbacks;
    // From where the panel is shown, each step kept as it shows.
    callbacks.read_origin = [this](const std::string&) -> DragOrigin {
        (void)place_panel();
        return Margins{store_.values().cast_margin_left_px, store_.values().cast_margin_top_px};
    };
    callbacks.apply = [this](const std::string&, const DragOrigin& origin, int dx, int dy) {
        const auto& from = std::any_cast<const Margins&>(origin);
        store_.values().cast_margin_left_px = std::max(0, from.a + dx);
        store_.values().cast_margin_top_px = std::max(0, from.b + dy);
        (void)place_panel();
    };
    callbacks.moved = [](const std::string&) {};
    callbacks.commit = [this] {
        // Only the two panel margins are written, copied from the values the drag left in memory.
        const Settings now = store_.values();
        (void)store_.edit([&](Settings& s) {
            s.cast_margin_left_px = now.cast_margin_left_px;
            s.cast_margin_top_px = now.cast_margin_top_px;
        });
    };
    callbacks.is_unlocked = [this] { return store_.values().overlay_unlocked; };
    return callbacks;
}

}  // namespace vessik::hotkey
