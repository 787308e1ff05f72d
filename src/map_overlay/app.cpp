/*
 * Drives the map overlay. It holds the map, registration and font loaded once, plus the view,
 * pins, marker and window places, and turns them into frames for the shell. A poller asks a
 * SextantLogReader for readings under reader_lock_ and hands each Status over under status_lock_.
 * tick picks the status up, decides the marker and redraws only when a key of what is shown
 * changes. Mouse input goes through a drag controller whose callbacks move, resize or pan.
 * Settings live in a store that takes in the file before each edit; watch and
 * apply_settings_changes act on outside changes by comparing snapshots.
 */
#include "map_overlay/app.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <exception>
#include <span>
#include <utility>

#include "base/utf8.hpp"
#include "overlay_app/shown_picture.hpp"

namespace vessik::map {
namespace fs = std::filesystem;

namespace {

// Titles and hints for the text prompts; the pin prompt's hint is built per pin by pin_hint.
constexpr std::string_view SET_BY_HAND_TITLE = "Manually set my location";
constexpr std::string_view SET_BY_HAND_HINT =
    "type or paste a sextant reading — e.g.  150 N by 1069 E  ·  right-click the map → Copy also works";
constexpr std::string_view GO_TO_TITLE = "Go to coordinates";
constexpr std::string_view GO_TO_HINT = "type a sextant reading — e.g.  150 N by 1069 E  ·  or just  150 1069";
constexpr std::string_view NAME_PIN_TITLE = "Name this pin";
constexpr std::string_view RENAME_PIN_TITLE = "Rename this pin";
constexpr std::string_view PIN_BUTTON = "Save";
constexpr std::string_view NO_READING_HINT = "no sextant reading for this spot";

// Rounds to a step of 1/scale: round_to(12.3456, 100) is 12.35. The render key uses it, so drifts
// smaller than that step do not count as a change.
double round_to(double value, double scale) { return std::round(value * scale) / scale; }

// Strips only ASCII blanks; used to echo back what was typed.
std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Cuts a LocalTime down to microsecond ticks.
LocalMoment moment_of(LocalTime t) { return std::chrono::time_point_cast<std::chrono::microseconds>(t); }

}  // namespace

// Horizontally, the window may hang off either side until only KEEP_ON_SCREEN_PX of it remains.
// Vertically, the header must lie inside the area so the window can still be grabbed. The size
// comes from usable_window_w/h, not from the raw request.
WindowRect clamp_map_window(int x, int y, int width, int height, const WorkArea& area) {
    const int w = usable_window_w(width);
    const int h = usable_window_h(height);
    // The lower bound wins when the work area is narrower than the bounds allow.
    const int cx = std::max(area.left - w + KEEP_ON_SCREEN_PX, std::min(x, area.right - KEEP_ON_SCREEN_PX));
    const int cy = std::max(area.top, std::min(y, area.bottom - HEADER_H));
    return {cx, cy, w, h};
}

// A map that fails to load is not fatal: the reason is kept and logged, and redraw shows it in
// place of the map. The registration and font load either way, the font at 12 px with the built-in
// one as fallback.
MapAssets MapAssets::load(const Layout& layout) {
    MapAssets assets;
    const ShippedPaths paths = shipped_paths(layout.data_dir);
    MapLoadOptions options;
    options.installed = layout.installed;
    Result<MapSource> source = MapSource::load(paths.map_picture, options);
    if (source) {
        assets.source.emplace(std::move(*source));
    } else {
        assets.load_error = source.error();
        Logger(std::string(APP_LOGGER)).error("map not loaded: " + assets.load_error);
    }
    assets.registration = MapRegistration::load(paths.registration);
    assets.font = imaging::Font::load_or_builtin(paths.font, 12);
    return assets;
}

MapApp::MapApp(fs::path state_dir, MapAssets assets, DesktopPort& desktop, MapUiPort& ui, LogAccess logs)
    : state_dir_(std::move(state_dir)),
      assets_(std::move(assets)),
      desktop_(desktop),
      ui_(ui),
      search_(logs.search ? std::move(logs.search)
                          : [](const fs::path& override_dir) { return search_log_dir(override_dir); }),
      hooks_(std::move(logs.hooks)),
      store_([&] {
          SettingsStore store = make_settings_store();
          store.load(state_dir_ / SETTINGS_FILE_NAME);
          return store;
      }()),
      drag_(drag_callbacks()) {
    // Held for the whole run: the log folder window explains with it why the folder in the
    // file was not used.
    if (!store_.last_error().empty()) load_error_ = store_.last_error();
    const Settings& s = store_.values();
    pins_ = PinStore::from_dicts(s.pins);
    if (assets_.source) {
        view_.image_w = assets_.source->width();
        view_.image_h = assets_.source->height();
    }
    view_.center_x = s.center_x;
    view_.center_y = s.center_y;
    // A zoom of 0 means none chosen yet; the first redraw fits the map to the area.
    view_.zoom = s.zoom > 0 ? s.zoom : 0.0;
    poll_interval_s_.store(s.poll_interval_s);
    // This is the baseline apply_settings_changes compares against, so the loaded values do not
    // count as a change.
    snapshot_ = snapshot();
    // The place that save_everything measures drag changes from.
    saved_geometry_ = geometry_of(s);
}

// Waits as long as it takes for the poller, whose callback uses this object.
MapApp::~MapApp() { stop_polling(POLL_STOP_FOREVER); }

// ---------------------------------------------------------------- poll

void MapApp::rebuild_reader() {
    // Builds a reader for what the search returns from the folder in the settings and swaps it in
    // under the lock. The generation bump tells a poll_once running at the same time that its own
    // search is out of date.
    const std::string chosen = store_.values().log_dir;
    // The search reads the disk; it runs outside the lock.
    LogDirSearch search = search_(path_from_utf8(chosen));
    auto reader = std::make_unique<SextantLogReader>(search.found(), hooks_);
    std::lock_guard lock(reader_lock_);
    chosen_log_dir_ = chosen;
    last_search_ = std::move(search);
    reader_ = std::move(reader);
    ++reader_generation_;
}

void MapApp::publish(Status status) {
    std::lock_guard lock(status_lock_);
    published_ = std::move(status);
}

// One poller round. While the reader has no log folder, the search is retried every round, so logs
// that appear later are picked up. Any exception is logged and the poller goes on.
void MapApp::poll_once() {
    try {
        bool has_folder = false;
        std::string chosen;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(reader_lock_);
            has_folder = reader_ && reader_->log_dir().has_value();
            chosen = chosen_log_dir_;
            generation = reader_generation_;
        }
        if (!has_folder) {
            LogDirSearch search = search_(path_from_utf8(chosen));
            auto reader = std::make_unique<SextantLogReader>(search.found(), hooks_);
            std::lock_guard lock(reader_lock_);
            // The GUI thread may have rebuilt the reader for a newly chosen folder while this
            // search ran: that one stands.
            if (reader_generation_ == generation) {
                last_search_ = std::move(search);
                reader_ = std::move(reader);
            }
        }
        // The poll runs under the lock, so it never overlaps a poll from sync_location or a reader
        // swap.
        Status status;
        {
            std::lock_guard lock(reader_lock_);
            status = reader_->poll();
        }
        publish(std::move(status));
    } catch (const std::exception& e) {
        log_.error(std::string("sextant poll failed; continuing (") + e.what() + ")");
    }
}

// The reader is built on the calling thread first. The callback returns the wait in seconds before
// the next round. It reads the atomic each time, so a changed interval applies at the next wait,
// and the wait is never below MIN_POLL_WAIT_S.
void MapApp::start_polling() {
    rebuild_reader();
    poll_.start([this] {
        poll_once();
        return std::max(MIN_POLL_WAIT_S, poll_interval_s_.load());
    });
}

// Returns whether the poller stopped within `grace`.
bool MapApp::stop_polling(std::chrono::milliseconds grace) { return poll_.stop(grace); }

// ---------------------------------------------------------------- tick

void MapApp::consume_reading() {
    // Takes a copy of the newest published status, which stays published, so every tick sees it
    // again until a newer one arrives. decide_marker chooses between it, the manual position and
    // no marker. When the manual position is superseded, it is dropped with a toast.
    std::optional<Status> status;
    {
        std::lock_guard lock(status_lock_);
        status = published_;
    }
    if (status) last_write_ = status->last_write;
    const Settings& s = store_.values();
    MarkerDecision decision = decide_marker(status, s.show_marker, assets_.registration, stale_after_s(s),
                                            desktop_.local_now(), manual_);
    marker_ = std::move(decision.marker);
    reason_ = std::move(decision.reason);
    if (decision.manual_superseded) {
        manual_.reset();
        show_toast("a real sextant reading arrived — following the game again");
    }
    // Only a decision with a stamp updates it, so sync_location can compare against the last real
    // reading.
    if (decision.reading_stamp) newest_stamp_ = decision.reading_stamp;
}

void MapApp::show_toast(std::string text) {
    toast_ = std::move(text);
    toast_until_s_ = desktop_.now_s() + TOAST_SECONDS;
}

MapFrame MapApp::tick() {
    // Once quit was asked, the next tick shuts down and tells the shell to close. A failure while
    // reading or expiring the toast gives a failed frame without composing.
    if (quitting_) {
        shut_down();
        MapFrame frame;
        frame.quit = true;
        return frame;
    }
    try {
        consume_reading();
        if (toast_ && desktop_.now_s() >= toast_until_s_) toast_.reset();
    } catch (const std::exception& e) {
        log_.error(std::string("refresh failed this tick; continuing (") + e.what() + ")");
        MapFrame frame;
        frame.failed = true;
        return frame;
    }
    return refresh();
}

MapFrame MapApp::refresh() {
    // Also called by the shell after mouse events; after quit it returns an empty frame.
    if (quitting_) return MapFrame{};
    try {
        return compose_windows();
    } catch (const std::exception& e) {
        log_.error(std::string("refresh failed this tick; continuing (") + e.what() + ")");
        MapFrame frame;
        frame.failed = true;
        return frame;
    }
}

// Three cases: the overlay may not show (nothing is shown), the overlay is collapsed (only the
// puck), or the map window is placed and redrawn. The shown flags record which case the last frame
// was.
MapFrame MapApp::compose_windows() {
    MapFrame frame;
    frame.marker = marker_;
    if (!desktop_.overlay_may_show()) {
        map_shown_ = false;
        puck_shown_ = false;
        return frame;
    }
    if (store_.values().collapsed) {
        map_shown_ = false;
        puck_shown_ = true;
        frame.puck_shown = true;
        return frame;
    }
    puck_shown_ = false;
    frame.map_window = place_map_window();
    map_shown_ = true;
    redraw();
    // Recomputed every time, not only with a new frame: the log's forecast counts down, and a
    // new write shows, with no marker too.
    update_status_bar();
    frame.picture = picture_;
    frame.status_text = status_text_;
    return frame;
}

// The result is kept in applied_, so wheel can map screen positions into the area without placing
// again.
std::optional<WindowRect> MapApp::place_map_window() {
    const Settings& s = store_.values();
    // The monitor of the saved rectangle, so a drag carries the window onto any monitor and a
    // place on an unplugged one comes back on the nearest.
    const WorkArea area = desktop_.work_area_near(s.window_x, s.window_y, usable_window_w(s.window_w),
                                                  usable_window_h(s.window_h));
    applied_ = clamp_map_window(s.window_x, s.window_y, s.window_w, s.window_h, area);
    return applied_;
}

PuckPosition MapApp::puck_place(int width, int height) {
    const Settings& s = store_.values();
    return place_puck(s.puck_x, s.puck_y, width, height, desktop_.work_area_near(s.puck_x, s.puck_y, width, height));
}

// Changes only the in-memory settings; the drag's commit calls save_everything to write them. The
// clamped result is stored back, so a request past the screen edge is kept as the edge.
void MapApp::place_window_at(const WindowRect& wanted) {
    Settings& s = store_.values();
    s.window_x = wanted.x;
    s.window_y = wanted.y;
    s.window_w = wanted.width;
    s.window_h = wanted.height;
    // What is kept is what is shown, so the next drag has no dead zone to cross.
    const WindowRect shown = place_map_window().value();
    s.window_x = shown.x;
    s.window_y = shown.y;
    s.window_w = shown.width;
    s.window_h = shown.height;
}

// Clamps like place_window_at, in memory only; save_puck writes the result.
PuckPosition MapApp::move_puck(PuckPosition wanted, int width, int height) {
    Settings& s = store_.values();
    const PuckPosition shown =
        place_puck(wanted.x, wanted.y, width, height, desktop_.work_area_near(wanted.x, wanted.y, width, height));
    s.puck_x = shown.x;
    s.puck_y = shown.y;
    return shown;
}

void MapApp::save_puck() {
    // x and y are read before edit, because edit first takes in the file on disk, which would
    // replace the in-memory values the drag left.
    const int x = store_.values().puck_x;
    const int y = store_.values().puck_y;
    (void)store_.edit([&](Settings& s) {
        s.puck_x = x;
        s.puck_y = y;
    });
    if (!shut_down_) apply_settings_changes();
}

int MapApp::area_width() const { return usable_window_w(store_.values().window_w); }

// Window height less header and status bar, at least 1 so the view never gets an empty area.
int MapApp::area_height() const {
    return std::max(1, usable_window_h(store_.values().window_h) - HEADER_H - STATUS_H);
}

// ---------------------------------------------------------------- drawing

bool MapApp::redraw(bool force) {
    const int aw = area_width();
    const int ah = area_height();
    const Settings& s = store_.values();
    if (!assets_.source) {
        const std::pair<int, int> size{aw, ah};
        if (!force && picture_ && message_key_size_ == size && message_key_toast_ == toast_) return false;
        imaging::RgbImage image = render_message(aw, ah, MAP_NOT_LOADED_TITLE, assets_.load_error, assets_.font);
        if (toast_) {
            imaging::RgbaImage over = imaging::to_rgba(image);
            (void)draw_toast(over, *toast_, assets_.font);
            image = imaging::to_rgb(over);
        }
        picture_ = share(std::move(image));
        message_key_size_ = size;
        message_key_toast_ = toast_;
        ++composed_;
        update_status_bar();
        return true;
    }
    // fit chooses a zoom for the area; clamp then bounds the view for this area size.
    if (view_.zoom <= 0) view_.fit(aw, ah);
    view_.clamp(aw, ah);
    RenderKey key;
    key.width = aw;
    key.height = ah;
    key.center_x = round_to(view_.center_x, 100);
    key.center_y = round_to(view_.center_y, 100);
    key.zoom = round_to(view_.zoom, 100000);
    if (marker_) {
        key.has_marker = true;
        key.marker_x = round_to(marker_->map_x, 10);
        key.marker_y = round_to(marker_->map_y, 10);
        key.marker_text = marker_->text;
        key.marker_stale = marker_->stale;
        key.marker_typed = marker_->typed;
        key.marker_stamp = marker_->stamp;
        // The age bucket is part of the key, so an ageing marker redraws even with no new reading.
        key.marker_age_bucket = marker_->age_bucket();
    }
    key.reason = reason_;
    key.selected = selected_;
    key.hover = hover_;
    key.toast = toast_;
    key.show_pin_labels = s.show_pin_labels;
    key.pins = pins_.pins();
    if (!force && render_key_ && *render_key_ == key) return false;

    // Render times are kept for the last REDRAWS_KEPT redraws; shut_down logs their mean and
    // worst.
    const double started = desktop_.now_s();
    const imaging::RgbImage base = assets_.source->render(view_.source_box(aw, ah), aw, ah, view_.zoom);
    Composed composed = compose_frame(base, view_, aw, ah, pins_, marker_, selected_, s.show_pin_labels,
                                      hover_ && marker_.has_value(), toast_, assets_.font);
    pin_rects_ = std::move(composed.pin_rects);
    marker_rect_ = composed.marker_rect;
    picture_ = share(std::move(composed.image));
    render_key_ = std::move(key);
    ++composed_;
    redraw_s_.push_back(desktop_.now_s() - started);
    if (redraw_s_.size() > REDRAWS_KEPT) redraw_s_.pop_front();
    update_status_bar();
    return true;
}

// Rebuilt from the marker, reason, zoom, credits and flush forecast, then fitted to the window
// width less the resize grip, measured with the UI's own text widths.
void MapApp::update_status_bar() {
    if (!assets_.source) {
        status_text_ = std::string(STATUS_MAP_NOT_LOADED);
        return;
    }
    std::optional<LocalMoment> last_write;
    if (last_write_) last_write = moment_of(*last_write_);
    const std::optional<std::string> forecast =
        flush_forecast(last_write, moment_of(desktop_.local_now()), FLUSH_PERIOD_S);
    const auto credits = credit_parts();
    const std::vector<StatusSegment> segments =
        status_segments(marker_, reason_, view_.zoom, std::span<const std::string_view>(credits), forecast);
    const int budget = status_budget_px(usable_window_w(store_.values().window_w), ui_.grip_width_px());
    status_text_ = join_status(segments, budget, [this](std::string_view text) { return ui_.status_text_width(text); });
}

// ---------------------------------------------------------------- mouse

MapDragCallbacks MapApp::drag_callbacks() {
    // The drag origin is a std::any whose type depends on the mode: a WindowRect for move and
    // resize, a MapPoint for pan. apply casts it back to that type. Each apply works from the
    // origin plus the offset it is given, not from the previous step.
    return MapDragCallbacks{
        .hit_test = [this](int x, int y) { return hit_test(x, y); },
        // A move or a resize starts from the window as it is shown, which may be the clamp of
        // a place saved off screen: from the saved one, the first pixels of the drag would
        // be spent inside the clamp and the window would not follow the pointer.
        .read_origin = [this](const std::string& mode) -> DragOrigin {
            if (mode == MODE_MOVE || mode == MODE_RESIZE) return place_map_window().value();
            if (mode == MODE_PAN && map_loaded()) return MapPoint{view_.center_x, view_.center_y};
            return {};
        },
        .apply =
            [this](const std::string& mode, const DragOrigin& origin, int dx, int dy) {
                if (mode == MODE_MOVE) {
                    const auto& from = std::any_cast<const WindowRect&>(origin);
                    place_window_at({from.x + dx, from.y + dy, from.width, from.height});
                } else if (mode == MODE_RESIZE) {
                    const auto& from = std::any_cast<const WindowRect&>(origin);
                    place_window_at(
                        {from.x, from.y, std::max(MIN_WINDOW_W, from.width + dx), std::max(MIN_WINDOW_H, from.height + dy)});
                } else if (mode == MODE_PAN) {
                    const auto& from = std::any_cast<const MapPoint&>(origin);
                    // The centre is reset to where the drag began before panning by the offset.
                    view_.center_x = from.x;
                    view_.center_y = from.y;
                    view_.pan_by_screen(dx, dy, area_width(), area_height());
                }
            },
        // The shell shows refresh() after every mouse event: the window moves or the
        // map redraws there.
        .moved = [](const std::string&) {},
        .commit = [this](const std::string&) { save_everything(); },
        .on_click =
            [this](int x, int y, const std::string& mode) {
                // In pan mode, a click selects the pin under it or clears the selection. y -
                // HEADER_H turns window rows into map-area rows.
                if (mode != MODE_PAN || !map_loaded()) return;
                const std::optional<Pin> pin = pins_.pick(x, y - HEADER_H, pin_rects_);
                if (pin) {
                    selected_ = pin->pin_id;
                } else {
                    selected_.reset();
                }
                redraw();
            },
    };
}

// Names the drag mode for a press at window coordinates. The header gives move, the grip width at
// the right end of the status bar gives resize, and the rest of the status bar gives no drag (an
// empty string). The map area gives pan.
std::string MapApp::hit_test(int x, int y) {
    const int w = area_width();
    const int h = usable_window_h(store_.values().window_h);
    if (y < HEADER_H) return std::string(MODE_MOVE);
    if (y >= h - STATUS_H) {
        const int grip = grip_allowance_px(ui_.grip_width_px());
        return x >= w - grip ? std::string(MODE_RESIZE) : std::string();
    }
    return std::string(MODE_PAN);
}

void MapApp::press(int screen_x, int screen_y, int x, int y) { drag_.press(screen_x, screen_y, x, y); }
void MapApp::motion(int screen_x, int screen_y) { drag_.motion(screen_x, screen_y); }
void MapApp::release() { drag_.release(); }

// Zooms about the pointer by ZOOM_STEP raised to `notches`, so negative notches zoom out. A
// pointer outside the map area zooms about the area's centre. Every wheel event is saved.
void MapApp::wheel(int screen_x, int screen_y, int notches) {
    if (notches == 0 || store_.values().collapsed || !assets_.source) return;
    // applied_ is the last placed rectangle; the window is placed here only if no frame has placed
    // it yet.
    const WindowRect at = applied_ ? *applied_ : place_map_window().value();
    const int aw = area_width();
    const int ah = area_height();
    double sx = screen_x - at.x;
    double sy = screen_y - at.y - HEADER_H;
    if (sx < 0 || sy < 0 || sx >= aw || sy >= ah) {
        sx = aw / 2.0;
        sy = ah / 2.0;
    }
    if (view_.zoom <= 0) view_.fit(aw, ah);
    view_.zoom_at(std::pow(ZOOM_STEP, notches), sx, sy, aw, ah);
    redraw();
    save_everything();
}

void MapApp::pointer_moved(int x, int y) {
    const double ax = x;
    const double ay = y - HEADER_H;
    bool hover = false;
    // Hover means the pointer is within PICK_SLOP_PX of the marker's drawn rectangle. A redraw
    // happens only when hover flips, since hover is part of the render key.
    if (marker_ && marker_rect_ && ax >= 0 && ay >= 0 && ax < area_width() && ay < area_height())
        hover = distance_to_rect(ax, ay, *marker_rect_) <= PICK_SLOP_PX;
    if (hover == hover_) return;
    hover_ = hover;
    redraw();
}

void MapApp::pointer_left() {
    if (!hover_) return;
    hover_ = false;
    redraw();
}

// A double-click on a pin renames it; anywhere else in the map area it adds a pin there.
void MapApp::double_click(int x, int y) {
    if (!assets_.source) return;
    const ScreenPoint at{static_cast<double>(x), static_cast<double>(y - HEADER_H)};
    if (at.y < 0 || at.y >= area_height()) return;
    if (const std::optional<Pin> pin = pins_.pick(at.x, at.y, pin_rects_)) {
        rename_pin(pin->pin_id);
    } else {
        add_pin_at(at);
    }
}

// ---------------------------------------------------------------- menu

std::vector<MenuEntry> MapApp::menu_at(int x, int y) {
    std::vector<MenuEntry> menu;
    if (!assets_.source) return menu;
    const ScreenPoint at{static_cast<double>(x), static_cast<double>(y - HEADER_H)};
    // The menu is about a point of the map: the header and the status bar have none.
    if (at.x < 0 || at.y < 0 || at.x >= area_width() || at.y >= area_height()) return menu;
    using Action = MenuEntry::Action;
    const auto add = [&](std::string text, bool enabled, Action action = Action::none, std::string argument = {}) {
        menu.push_back(MenuEntry{std::move(text), enabled, action, std::move(argument), at});
    };
    const auto separator = [&] { add({}, false); };
    // Null when the registration is unavailable, so no reading is offered.
    const MapRegistration* registration = assets_.registration.available() ? &assets_.registration : nullptr;
    if (const std::optional<Pin> pin = pins_.pick(at.x, at.y, pin_rects_)) {
        add(pin->name.empty() ? std::string(UNNAMED_PIN) : pin->name, false);
        if (const std::optional<std::string> reading = reading_for(*pin, registration))
            add(copy_label(*reading), true, Action::copy_reading, *reading);
        separator();
        add(std::string(MENU_RENAME), true, Action::rename_pin, pin->pin_id);
        add(std::string(MENU_DELETE), true, Action::delete_pin, pin->pin_id);
    } else {
        if (registration != nullptr) {
            const MapPoint point = view_.screen_to_map(at.x, at.y, area_width(), area_height());
            if (const std::optional<std::string> reading = registration->map_to_sextant_text(point.x, point.y)) {
                add(copy_label(*reading), true, Action::copy_reading, *reading);
                separator();
            }
        }
        add(std::string(MENU_ADD_PIN), true, Action::add_pin);
    }
    separator();
    add(std::string(MENU_CENTRE_ON_ME), marker_.has_value(), Action::centre_on_me);
    add(std::string(MENU_FIT), true, Action::fit_map);
    separator();
    add(std::string(MENU_SYNC), true, Action::sync);
    add(std::string(MENU_WHERE_LOGS), true, Action::where_are_my_logs);
    add(std::string(MENU_SET_BY_HAND), true, Action::set_by_hand);
    separator();
    add(menu_credit_line(), false);
    add(std::string(MENU_APPROXIMATE), false);
    add(std::string(MENU_FLUSH), false);
    add(version_line(), false);
    return menu;
}

void MapApp::run_menu(const MenuEntry& entry) {
    using Action = MenuEntry::Action;
    // Dispatches on the action; label and separator entries carry none and do nothing.
    switch (entry.action) {
    case Action::copy_reading:
        copy_reading(entry.argument);
        break;
    case Action::rename_pin:
        rename_pin(entry.argument);
        break;
    case Action::delete_pin:
        delete_pin(entry.argument);
        break;
    case Action::add_pin:
        add_pin_at(entry.at);
        break;
    case Action::centre_on_me:
        centre_on_me();
        break;
    case Action::fit_map:
        fit_map();
        break;
    case Action::sync:
        sync_location();
        break;
    case Action::where_are_my_logs:
        where_are_my_logs();
        break;
    case Action::set_by_hand:
        set_location_by_hand();
        break;
    case Action::none:
        break;
    }
}

// ---------------------------------------------------------------- actions

void MapApp::copy_reading(const std::string& reading) {
    // copy_text returns an error text on failure; the toast then shows the reading so it can be
    // copied by hand.
    if (const std::optional<std::string> error = ui_.copy_text(reading)) {
        show_toast("could not copy to the clipboard (" + *error + ") — the reading is " + reading);
    } else {
        show_toast("copied  " + reading +
                   "   ·   paste it in chat, or into Go to coordinates   ·   approximate — several tiles");
    }
    redraw();
}

// A poll on demand, on the calling thread, under the same lock as the poller. `previous` is the
// last real stamp before this poll, so sync_reply can tell whether a new reading came. An
// exception becomes the reply's error, and nothing is published then.
void MapApp::sync_location() {
    const std::optional<LocalTime> previous = newest_stamp_;
    std::optional<std::string> error;
    Status status;
    try {
        bool has_reader = false;
        {
            std::lock_guard lock(reader_lock_);
            has_reader = reader_ != nullptr;
        }
        // No reader exists until rebuild_reader has run once.
        if (!has_reader) rebuild_reader();
        std::lock_guard lock(reader_lock_);
        status = reader_->poll();
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::optional<std::string> reading_text;
    if (!error) {
        if (status.reading) reading_text = status.reading->text();
        publish(status);
    }
    consume_reading();
    // The poll's own reason first: with the marker off the marker's reason is "marker off",
    // which says nothing about why no reading came.
    std::optional<std::string> reason = reason_;
    if (!status.reason.empty() && (!reason || !store_.values().show_marker)) reason = status.reason;
    std::optional<LocalMoment> last_write;
    if (last_write_) last_write = moment_of(*last_write_);
    const LocalTime now = desktop_.local_now();
    const std::optional<std::string> forecast = flush_forecast(last_write, moment_of(now), FLUSH_PERIOD_S);
    std::optional<LocalTime> stamp;
    if (!error && status.reading) stamp = status.reading->stamp;
    show_toast(sync_reply(previous, stamp, reading_text, reason, error, now, forecast).text);
    redraw(true);
}

void MapApp::where_are_my_logs() {
    // Searches afresh, so the dialog shows the current result, then lets the player choose a
    // folder; cancelling changes nothing.
    rebuild_reader();
    LogDirSearch search;
    {
        std::lock_guard lock(reader_lock_);
        search = last_search_;
    }
    const std::optional<fs::path> chosen = ui_.ask_log_dir(search, store_.values().log_dir, load_error_);
    if (!chosen) return;
    const std::string folder = path_to_utf8(*chosen);
    (void)store_.edit([&](Settings& s) { s.log_dir = folder; });
    // The same folder again is searched again too: the player may have just made it.
    if (!apply_settings_changes()) rebuild_reader();
    sync_location();
}

std::optional<std::pair<MapPoint, std::string>> MapApp::ask_reading(std::string_view title, std::string_view hint,
                                                                    std::string_view button) {
    // Prompts for a typed reading and returns its map point with the parsed reading's text;
    // otherwise it shows why in a toast and returns nothing. Cancelling returns nothing, with no
    // toast.
    const std::optional<std::string> text = ui_.ask_text(title, "", hint, button);
    if (!text) return std::nullopt;
    const std::optional<TypedReading> typed = parse_typed_reading(*text);
    if (!typed) {
        const std::string shown = trimmed(*text);
        show_toast("'" + (shown.empty() ? std::string("nothing") : shown) +
                   "' is not a reading — type it the way the game prints it, e.g. '150 N by 1069 E', or just "
                   "'150 1069'");
        redraw();
        return std::nullopt;
    }
    // The registration may refuse a reading; its reason becomes the toast's sentence.
    const Placement placement = assets_.registration.reading_to_map(typed->north, typed->east, typed->ns, typed->ew);
    if (!placement.ok()) {
        show_toast(refusal_sentence(placement.reason, typed->text()));
        redraw();
        return std::nullopt;
    }
    return std::pair{*placement.point, typed->text()};
}

void MapApp::set_location_by_hand() {
    if (!assets_.source) {
        show_toast("the map is not loaded, so there is nowhere to put you — nothing was changed");
        redraw();
        return;
    }
    const auto typed = ask_reading(SET_BY_HAND_TITLE, SET_BY_HAND_HINT, "Set");
    if (!typed) return;
    const auto& [point, text] = *typed;
    // Stamped with the local time at which it was set.
    manual_ = ManualPosition{point.x, point.y, text, desktop_.local_now()};
    // A newer real reading replaces it at once.
    consume_reading();
    // consume_reading may already have dropped it for a real reading, and its own toast then
    // stands.
    if (manual_) {
        if (!store_.values().show_marker) {
            show_toast("set to " + text + ", but *Show my position* is off — switch it on to see it");
        } else {
            show_toast("set to " + text +
                       " by hand  ·  approximate — several tiles  ·  a real sextant reading will take over");
        }
    }
    redraw(true);
}

void MapApp::go_to() {
    if (!assets_.source) {
        show_toast("the map is not loaded, so there is nowhere to go — nothing was changed");
        redraw();
        return;
    }
    const auto typed = ask_reading(GO_TO_TITLE, GO_TO_HINT, "Go");
    if (!typed) return;
    const auto& [point, text] = *typed;
    view_.center_on(point.x, point.y, area_width(), area_height());
    // The destination gets a new pin named after the reading, and that pin is selected.
    selected_ = pins_.add(point.x, point.y, text).pin_id;
    save_everything();
    show_toast("went to " + text + " and dropped a pin  ·  approximate — several tiles");
    redraw(true);
}

std::string MapApp::pin_hint(const std::optional<std::string>& reading) const {
    if (reading) return *reading + "  (" + std::string(ACCURACY_NOTE) + ")";
    return std::string(NO_READING_HINT);
}

void MapApp::add_pin_at(ScreenPoint area_point) {
    if (!assets_.source) return;
    // The pin goes where the screen point maps to. Its hint shows the sextant reading there when
    // the registration gives one. Cancelling the name prompt adds nothing.
    const MapPoint point = view_.screen_to_map(area_point.x, area_point.y, area_width(), area_height());
    std::optional<std::string> reading;
    if (assets_.registration.available()) reading = assets_.registration.map_to_sextant_text(point.x, point.y);
    const std::optional<std::string> name = ui_.ask_text(NAME_PIN_TITLE, "", pin_hint(reading), PIN_BUTTON);
    if (!name) return;
    selected_ = pins_.add(point.x, point.y, *name).pin_id;
    save_everything();
    redraw(true);
}

void MapApp::rename_pin(const std::string& pin_id) {
    const std::optional<Pin> pin = pins_.get(pin_id);
    // A pin that no longer exists is ignored. The prompt opens with the current name.
    if (!pin) return;
    const MapRegistration* registration = assets_.registration.available() ? &assets_.registration : nullptr;
    const std::optional<std::string> name =
        ui_.ask_text(RENAME_PIN_TITLE, pin->name, pin_hint(reading_for(*pin, registration)), PIN_BUTTON);
    if (!name) return;
    pins_.rename(pin_id, *name);
    save_everything();
    redraw(true);
}

void MapApp::delete_pin(const std::string& pin_id) {
    pins_.remove(pin_id);
    // The selection is cleared only when it pointed at the deleted pin.
    if (selected_ == pin_id) selected_.reset();
    save_everything();
    redraw(true);
}

void MapApp::centre_on_me() {
    // Needs a marker; the menu entry is disabled without one.
    if (!marker_ || !assets_.source) return;
    view_.center_on(marker_->map_x, marker_->map_y, area_width(), area_height());
    redraw();
    save_everything();
}

void MapApp::fit_map() {
    if (!assets_.source) return;
    view_.fit(area_width(), area_height());
    redraw();
    save_everything();
}

void MapApp::collapse() {
    if (store_.values().collapsed) return;
    // Saved at once: a crash while collapsed still comes back collapsed.
    (void)store_.edit([](Settings& s) { s.collapsed = true; });
    // Hover is cleared, since the map window is no longer shown.
    hover_ = false;
    save_everything();
}

void MapApp::restore() {
    if (!store_.values().collapsed) return;
    (void)store_.edit([](Settings& s) { s.collapsed = false; });
    // apply_settings_changes sees `collapsed` turn false and also applies any other change made
    // while collapsed.
    apply_settings_changes();
    redraw(true);
}

// Only sets a flag; the next tick does the shutting down.
void MapApp::quit() { quitting_ = true; }

void MapApp::save_everything() {
    // The window's place changed in memory by a drag is carried through the take-in of a
    // change on disk that edit() does first; only the keys the drag changed win over the
    // file, so a width the pack wrote a moment ago is not put back.
    const WindowGeometry own = geometry_of(store_.values());
    // Example: a drag moved window_x from 100 to 300 while a pack wrote window_w 900 to the file.
    // own.w equals was.w, so the file's 900 stays, and x becomes 300. Pins and view always
    // overwrite the file's.
    const WindowGeometry was = saved_geometry_;
    const Json pins = pins_.to_dicts();
    const double cx = view_.center_x;
    const double cy = view_.center_y;
    const double zoom = view_.zoom;
    (void)store_.edit([&](Settings& s) {
        s.pins = pins;
        s.center_x = cx;
        s.center_y = cy;
        s.zoom = zoom;
        if (own.x != was.x) s.window_x = own.x;
        if (own.y != was.y) s.window_y = own.y;
        if (own.w != was.w) s.window_w = own.w;
        if (own.h != was.h) s.window_h = own.h;
    });
    // The new baseline: what is now both in memory and on disk.
    saved_geometry_ = geometry_of(store_.values());
    // What the take-in brought (a new log folder, a poll interval) is applied now: the next
    // watch compares with what is applied and would see nothing new.
    if (!shut_down_) apply_settings_changes();
}

MapApp::WindowGeometry MapApp::geometry_of(const Settings& s) {
    return WindowGeometry{s.window_x, s.window_y, s.window_w, s.window_h};
}

bool MapApp::stop() {
    // Returns whether the poller stopped within its default grace.
    const bool stopped = stop_polling();
    shut_down();
    return stopped;
}

void MapApp::shut_down() {
    // Runs once: it stops polling, saves and logs redraw times. With shut_down_ set,
    // save_everything skips apply_settings_changes, so no reader is rebuilt during shutdown.
    if (shut_down_) return;
    shut_down_ = true;
    stop_polling();
    save_everything();
    if (!redraw_s_.empty()) {
        double sum = 0.0;
        double worst = 0.0;
        for (const double s : redraw_s_) {
            sum += s;
            worst = std::max(worst, s);
        }
        const double mean_ms = sum / static_cast<double>(redraw_s_.size()) * 1000.0;
        log_.info("redraw time over the last " + std::to_string(redraw_s_.size()) + " redraws: mean " +
                  std::to_string(static_cast<int>(std::lround(mean_ms))) + " ms, worst " +
                  std::to_string(static_cast<int>(std::lround(worst * 1000.0))) + " ms");
    }
}

// ---------------------------------------------------------------- settings watch

MapApp::Snapshot MapApp::snapshot() const {
    // The settings whose change needs action. Pins, view and sync_now are not part of it, so edits
    // to them alone trigger nothing here.
    const Settings& s = store_.values();
    return Snapshot{s.log_dir,  s.show_marker, s.show_pin_labels, s.stale_after_minutes, s.collapsed, s.window_x,
                    s.window_y, s.window_w,    s.window_h,        s.puck_x,              s.puck_y,    s.poll_interval_s};
}

void MapApp::watch() {
    // Takes in an outside change to the settings file, runs a requested sync and applies what
    // changed. When a new file was taken in, the geometry baseline is reset to it, so a later save
    // does not count the file's values as drag changes.
    if (quitting_) return;
    try {
        const auto taken_in = store_.watcher().remembered();
        (void)store_.reload_if_changed();
        if (store_.watcher().remembered() != taken_in) saved_geometry_ = geometry_of(store_.values());
        // sync_now is cleared first, so the request runs once even if the sync throws.
        if (store_.values().sync_now) {
            (void)store_.edit([](Settings& s) { s.sync_now = false; });
            // A pack's file carries pins and a view of its own: the app's are written back.
            save_everything();
            sync_location();
        }
        apply_settings_changes();
    } catch (const std::exception& e) {
        log_.error(std::string("settings watch failed this tick; continuing (") + e.what() + ")");
    }
}

bool MapApp::apply_settings_changes() {
    // Applies the settings changed since the last snapshot: the poll interval at once, and a new
    // log folder by rebuilding the reader. Both render keys are dropped so the next redraw is not
    // skipped, and the marker is decided again for settings such as show_marker. The map redraws
    // unless collapsed. Returns whether the reader was rebuilt.
    const Snapshot now = snapshot();
    if (now == snapshot_) return false;
    const Snapshot before = std::exchange(snapshot_, now);
    poll_interval_s_.store(now.poll_interval_s);
    const bool rebuilt = now.log_dir != before.log_dir;
    if (rebuilt) rebuild_reader();
    // A change of `collapsed` shows at the next refresh: the map window or the puck.
    render_key_.reset();
    message_key_size_.reset();
    consume_reading();
    if (!now.collapsed) redraw(true);
    return rebuilt;
}

}  // namespace vessik::map
