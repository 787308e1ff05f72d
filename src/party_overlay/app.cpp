/*
 * Runs the party overlay. A poll captures the game's party panel through read_once, while tick()
 * and refresh() turn the latest reading into a placed picture for the display. Rendering is
 * skipped when a RenderKey, built from the settings, the notice and a per-row content signature,
 * matches the last one, so an unchanged panel is only placed again. watch() reloads the settings
 * file, passes a new interval to the poll and gives a fresh frame when a shown value changed.
 * drag_callbacks() move the panel's margins in memory and save them only on commit.
 */
#include "party_overlay/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "overlay_common/display.hpp"
#include "party_overlay/version.hpp"

namespace vessik::party {
namespace {

// FNV-1a over the crop's bytes: any content hash serves, only equal content must give
// equal keys.
std::uint64_t content_hash(const imaging::RgbImage& crop) {
    std::uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(crop.data());
    // n is the pixel count times the pixel size, so the hash covers exactly the pixels. Width and
    // height are kept beside the hash in each signature, because a 2×3 and a 3×2 crop of the same
    // bytes hash alike.
    const std::size_t n = crop.pixels().size() * sizeof(imaging::Rgb);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The drag origin: the two margins the panel stood at when the drag began, carried through
// MoveDragCallbacks as a DragOrigin.
struct DragMargins {
    int right = 0;
    int top = 0;
};

}  // namespace

std::vector<RowSignature> reading_signature(const PartyPanelReading& reading) {
    // One signature per row, in reading order. Two readings compare equal only with the same row
    // count and, row by row, equal online state, tags and crops.
    std::vector<RowSignature> rows;
    rows.reserve(reading.rows.size());
    for (const PartyRow& row : reading.rows) {
        RowSignature sig;
        sig.online = row.online;
        for (const TagMatch& tag : row.tags) {
            sig.tag_labels.push_back(tag.label);
            if (tag.crop) {
                sig.tag_crops.push_back(CropSignature{tag.crop->width(), tag.crop->height(), content_hash(*tag.crop)});
            } else {
                // A tag without a crop still takes a slot, keeping tag_crops aligned by index with
                // tag_labels.
                sig.tag_crops.push_back(std::nullopt);
            }
        }
        sig.crop_height = row.name_crop.height();
        sig.crop_width = row.name_crop.width();
        sig.crop_hash = content_hash(row.name_crop);
        rows.push_back(std::move(sig));
    }
    return rows;
}

// The poll gets read_once as its reading step and starts from an empty Readings. Its null reading
// keeps refresh() showing nothing until the first read ends. forget_hints does nothing, and the
// wait between reads comes from poll_wait_s of the current interval.
PartyApp::PartyApp(AppFolders folders, screen::CapturePort& capture, DesktopPort& desktop, ConfigReader read_config)
    : folders_(std::move(folders)),
      capture_port_(capture),
      desktop_(desktop),
      read_config_(std::move(read_config)),
      store_((
          [&] {
              // Built and loaded in one expression, so store_ already holds the file's values when
              // initialization moves on.
              SettingsStore store = make_settings_store();
              store.load(folders_.state_dir / SETTINGS_FILE_NAME);
              return store;
          })()),
      identity_(folders_.state_dir / MEMBERS_FOLDER),
      vocab_(folders_.data_dir / TAG_TEMPLATES_FOLDER),
      backend_reason_(capture_.backend_reason),
      poll_(desktop, Logger("party_overlay.app"),
            {
                .read = [this](const PollInputs& in) { return read_once(in); },
                // A poll that threw leaves the previous reading on screen.
                .failed = [this](const std::string&) { return last_readings_; },
                .forget_hints = [] {},
                .wait_s = [](const PollInputs& in) { return poll_wait_s(in.poll_interval_s); },
            },
            poll_inputs(), Readings{}) {
    // A failure to open the member folder is logged here and also shown on the panel through
    // notice_for.
    if (!identity_.open_error().empty())
        log_.error("member pictures cannot be kept between runs: " + identity_.open_error());
    // Seeded with the loaded values, so the first watch() acts only on a change made after
    // construction.
    applied_poll_interval_s_ = store_.values().poll_interval_s;
    applied_shown_ = shown_values();
}

// Stops the poll with no time limit, so it ends before the members its reading step uses are
// destroyed.
PartyApp::~PartyApp() { stop_polling(POLL_STOP_FOREVER); }

void PartyApp::run_self_test(screen::ProbeHost& probe) {
    // A self-test that throws falls back to BACKEND_PRINT_WINDOW rather than ending start-up.
    try {
        verify_fast_capture(capture_, capture_port_, probe, capture_log_);
    } catch (const std::exception& e) {
        log_.error(std::string(SELF_TEST_CRASHED) + " (" + e.what() + ")");
        capture_.backend = screen::BACKEND_PRINT_WINDOW;
    }
    // Copied after the test in both cases, for the capture line of menu().
    backend_reason_ = capture_.backend_reason;
}

void PartyApp::start_polling() { poll_.start(); }

bool PartyApp::stop_polling(std::chrono::milliseconds grace) {
    // False when the poll did not end within grace. Nothing is logged then, so a later stop that
    // succeeds can still log the cost.
    if (!poll_.stop(grace)) return false;
    // The cost line is logged at most once, and not at all when capture_cost_line() is empty.
    if (!cost_logged_) {
        cost_logged_ = true;
        if (const std::string cost = capture_cost_line(); !cost.empty())
            log_.info("capture cost this session: " + cost);
    }
    return true;
}

void PartyApp::poll_once() { poll_.poll_once(); }

std::string PartyApp::capture_cost_line() const { return capture_stats_text(capture_stats(capture_)); }

PollInputs PartyApp::poll_inputs() const { return PollInputs{store_.values().poll_interval_s}; }

Readings PartyApp::read_once(const PollInputs&) {
    // The poll's inputs go unused here; the interval only paces the waits, which wait_s reads.
    const CaptureInputs in{capture_port_, read_config_, desktop_, vocab_, capture_log_};
    Readings fresh;
    fresh.reading = std::make_shared<const PartyPanelReading>(capture_and_read(capture_, in));
    fresh.scale_reason = capture_.scale.reason;
    // Kept so that a later failed read can hand back this reading, and the screen keeps it.
    last_readings_ = fresh;
    return fresh;
}

std::string PartyApp::notice_for(const PartyPanelReading& reading) const {
    // The player's own values are at stake first; then pictures that will not outlive the
    // run; then what the reading itself says (an unmeasured scale).
    if (!store_.last_error().empty()) return store_.last_error();
    if (!identity_.open_error().empty()) return "member pictures are not being kept: " + identity_.open_error();
    return reading.notice;
}

const PanelFonts& PartyApp::fonts() {
    const int px = store_.values().font_px;
    // Reloaded only when font_px changes: 14 then 14 reuses the fonts, while 14 then 16 loads the
    // file again.
    if (!fonts_ || fonts_->first != px)
        fonts_.emplace(px, PanelFonts::load(folders_.data_dir / std::string(FONT_FILE), px));
    return fonts_->second;
}

Frame PartyApp::tick() {
    Frame frame = refresh();
    frame.next_tick_ms = tick_interval_ms(store_.values().poll_interval_s);
    return frame;
}

Frame PartyApp::refresh() {
    Frame frame;
    // Set first, so every early return and the failure path still tell the caller when to tick
    // next.
    frame.next_tick_ms = tick_interval_ms(store_.values().poll_interval_s);
    try {
        // An empty frame.panel means no panel is shown this tick.
        if (!desktop_.overlay_may_show()) return frame;  // hidden; polling goes on
        const std::shared_ptr<const PartyPanelReading> reading = poll_.latest().value.reading;
        if (!reading) return frame;  // nothing is shown before the first poll ends
        const Settings& s = store_.values();
        // The key holds everything the picture depends on. A render happens only when the key
        // differs from render_key_, so an unchanged reading costs only the comparison.
        RenderKey key;
        key.font_px = s.font_px;
        key.notice = notice_for(*reading);
        if (!reading->visible) {
            key.reason = reading->reason;
            if (key != render_key_) {
                picture_ = share(render_not_visible(reading->reason, fonts(), key.notice));
                render_key_ = std::move(key);
            }
        } else {
            std::vector<const imaging::RgbImage*> crops;
            crops.reserve(reading->rows.size());
            for (const PartyRow& row : reading->rows) crops.push_back(&row.name_crop);
            // Matches are read by index below, one per crop, so rows, crops and matches share one
            // order.
            const std::vector<MemberMatch> matches = identity_.match_reading(crops);
            std::vector<DisplayRow> rows;
            std::map<std::string, bool> online;
            rows.reserve(reading->rows.size());
            for (std::size_t i = 0; i < reading->rows.size(); ++i) {
                const std::string& id = matches[i].member_id;
                // Rebuilt from this reading alone, so a member no longer in the panel drops out of
                // online_by_id_.
                online[id] = reading->rows[i].online;
                rows.push_back(DisplayRow{id, reading->rows[i], s.shows_member(id)});
            }
            online_by_id_ = std::move(online);
            key.visible = true;
            key.rows = reading_signature(*reading);
            key.hide_offline = s.hide_offline;
            // Ticked members are part of the key because each row's shown flag comes from
            // shows_member.
            key.ticked.assign(s.ticked_members.begin(), s.ticked_members.end());
            if (key != render_key_) {
                picture_ = share(render_party_panel(rows, fonts(), s.hide_offline, key.notice));
                render_key_ = std::move(key);
            }
        }
        // Placed on every refresh, even without a new render, so a margin or work-area change
        // moves the panel at once.
        frame.panel = place(picture_);
    } catch (const std::exception& e) {
        // The frame is marked failed and carries no panel; the next tick tries again.
        log_.error(std::string("refresh failed this tick; continuing (") + e.what() + ")");
        frame.failed = true;
    }
    return frame;
}

std::optional<ShownPicture> PartyApp::place(const std::shared_ptr<const imaging::RgbImage>& picture) {
    if (!picture || picture->empty()) return std::nullopt;
    Settings& s = store_.values();
    // The work area is that of the game's monitor or of the primary one, as the setting chooses.
    const WorkArea area = s.anchor_to_game_monitor ? game_monitor_work_area(desktop_) : desktop_.primary_work_area();
    const int w = picture->width();
    const int h = picture->height();
    // Anchored right and top: with right 1920, margin_right_px 20 and a picture 300 px wide, x is
    // 1600; y is top plus margin_top_px.
    const int x = area.right - s.margin_right_px - w;
    const int y = area.top + s.margin_top_px;
    const ScreenPoint at = clamp_to_area(x, y, w, h, area);
    if (at.x != x || at.y != y) {
        // Kept in memory only, so the next drag starts where the panel is; a drag saves it.
        s.margin_right_px = std::max(0, area.right - at.x - w);
        s.margin_top_px = std::max(0, at.y - area.top);
    }
    return ShownPicture{at.x, at.y, picture, true};
}

PartyApp::Shown PartyApp::shown_values() const {
    const Settings& s = store_.values();
    // Every value whose change must reach the screen, the store's error included, so a new error
    // re-renders the notice.
    return Shown{s.hide_offline,          s.font_px,        s.margin_right_px,  s.margin_top_px,
                 s.anchor_to_game_monitor, s.ticked_members, store_.last_error()};
}

// Picks up edits of the settings file. Gives a fresh frame when a shown value differs from what
// was last applied, and nothing otherwise.
std::optional<Frame> PartyApp::watch() {
    (void)store_.reload_if_changed();
    // Compared with what was last applied, not with the values before this reload: the
    // program's own saves (a drag, a picker click) take in a pack edit first, and that edit
    // must reach the poll and the panel all the same.
    if (store_.values().poll_interval_s != applied_poll_interval_s_) {
        applied_poll_interval_s_ = store_.values().poll_interval_s;
        // Only the interval goes to the poll, which uses it for its next wait.
        poll_.publish(poll_inputs());
    }
    const Shown now = shown_values();
    if (applied_shown_ == now) return std::nullopt;
    applied_shown_ = now;
    // Clearing the key forces refresh() to render again rather than only place the panel.
    render_key_.reset();
    return refresh();
}

MoveDragCallbacks PartyApp::drag_callbacks() {
    MoveDragCallbacks callbacks;
    // From the margins the panel is shown at, and each step kept as it shows: a margin past
    // the edge would be saved and leave a dead zone at the start of the next drag.
    callbacks.read_origin = [this](const std::string&) -> DragOrigin {
        (void)place(picture_);
        // place() runs first, so the origin is the clamped margins the panel really stands at.
        return DragMargins{store_.values().margin_right_px, store_.values().margin_top_px};
    };
    callbacks.apply = [this](const std::string&, const DragOrigin& origin, int dx, int dy) {
        const auto& from = std::any_cast<const DragMargins&>(origin);
        // Dragging right (dx > 0) narrows the right margin, and dragging down widens the top one.
        // From right 20, dx 50 gives max(0, -30) = 0.
        store_.values().margin_right_px = std::max(0, from.right - dx);
        store_.values().margin_top_px = std::max(0, from.top + dy);
        (void)place(picture_);
    };
    callbacks.moved = [](const std::string&) {};  // the shell shows refresh() at once
    // Only the commit saves, through store_.edit, with the margins the last step left; the steps
    // before it live in memory only.
    callbacks.commit = [this] {
        const DragMargins to{store_.values().margin_right_px, store_.values().margin_top_px};
        (void)store_.edit([&](Settings& s) {
            s.margin_right_px = to.right;
            s.margin_top_px = to.top;
        });
    };
    // The panel can always be dragged; no lock applies to it.
    callbacks.is_unlocked = [] { return true; };
    return callbacks;
}

std::vector<MenuEntry> PartyApp::menu() const {
    // The scale line comes from the latest finished reading, or from the initial Readings before
    // the first read.
    const Stamped<Readings> latest = poll_.latest();
    // Entries marked false carry no action and only show text: the version, the capture backend's
    // reason and the scale reason.
    return {
        {std::string(MENU_MANAGE_MEMBERS), true, MenuEntry::Action::manage_members},
        {},
        {std::string(MENU_VERSION_PREFIX) + std::string(PROGRAM_VERSION), false, MenuEntry::Action::none},
        {std::string(MENU_CAPTURE_PREFIX) + backend_reason_, false, MenuEntry::Action::none},
        {latest.value.scale_reason, false, MenuEntry::Action::none},
        {},
        {std::string(MENU_QUIT), true, MenuEntry::Action::quit},
    };
}

}  // namespace vessik::party
