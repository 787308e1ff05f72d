#include "buff_tracker/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "buff_tracker/own_row_store.hpp"
#include "buff_tracker/potion_row.hpp"
#include "buff_tracker/report.hpp"
#include "imaging/rounding.hpp"
#include "overlay_common/utf8.hpp"
#include "overlay_common/whole_file.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view REASON_OFF = "off for this character";
constexpr std::string_view REASON_NOT_SET_UP = "not set up yet — Set up from the pack's window";
constexpr std::string_view REASON_NO_VIEW = "can't see the Vessik window";
constexpr std::string_view REASON_BOX_OFF_WINDOW = "your box is off the game window — run Set up again";
constexpr std::string_view UNREAD_TAIL_ADVICE =
    "but there is more on your row the pictures can't read — is your UI font DejaVu Sans, size Base? (Fonts menu)";
// Beyond an hour the poll interval is a typo; the conversions below stay in range.
constexpr double MAX_POLL_INTERVAL_S = 3600.0;

std::string in_quotes(std::string_view name) { return "'" + std::string(name) + "'"; }

std::string heal_not_learned(std::string_view character) {
    if (character.empty()) return "your healing row hasn't been learned yet — run Set up";
    return fmt::format("Set up needed for {} — your healing row hasn't been learned", character);
}

std::string own_not_learned(std::string_view character) {
    if (character.empty()) return "your row hasn't been learned yet — run Set up";
    return fmt::format("Set up needed for {} — your row hasn't been learned", character);
}

screen::Region to_screen_region(const Region& r) { return {r.x, r.y, r.w, r.h}; }

double bounded_poll_interval(double seconds) {
    if (!std::isfinite(seconds)) return MIN_POLL_S;
    return std::clamp(seconds, MIN_POLL_S, MAX_POLL_INTERVAL_S);
}

std::string potion_segment(std::string_view word, bool shown, std::string_view character,
                           const PotionReading& reading) {
    if (!shown) return fmt::format("{} off for {}", word, character.empty() ? "this character" : character);
    switch (reading.state) {
    case ReadState::ROW_NOT_FOUND:
        return fmt::format("{} nothing to count in that box", word);
    case ReadState::OK:
        if (reading.marks <= 0) return fmt::format("{} no penalty", word);
        return fmt::format("{} penalty ({})", word, mark_text(reading.marks));
    default:
        return fmt::format("{} can't read — {}", word, reading.reason);
    }
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

std::string buffs_segment(const own_row::BuffReading& buffs) {
    if (!buffs.found) return "buffs: can't read — " + buffs.reason;
    const std::string labels = buffs.tags.empty() ? std::string("none active") : joined(buffs.tags, ", ");
    if (buffs.unread_tail) return fmt::format("buffs: read {}, {}", labels, UNREAD_TAIL_ADVICE);
    return "buffs: " + labels;
}

// Scales are judged at the two decimals they are shown with: 1.504 reads "1.50" and is
// inside the tested range.
bool outside_tested_range(double scale) {
    const double shown = imaging::round_half_even(scale * 100.0) / 100.0;
    return shown < screen::SUPPORTED_MIN_UI_SCALE || shown > screen::SUPPORTED_MAX_UI_SCALE;
}

std::string scale_note(const Settings& settings, const std::optional<screen::Calibration>& calibration) {
    if (calibration && !calibration->measured) return "scale: " + calibration->reason;
    if (settings.ui_scale == 0.0) {
        const std::string whom = settings.character.empty() ? std::string() : " for " + settings.character;
        return fmt::format("scale: {:.2f} (assumed — run Set up{})", REFERENCE_UI_SCALE, whom);
    }
    if (outside_tested_range(settings.ui_scale)) {
        return fmt::format("scale: {:.2f} (measured, but outside the {:.1f}-{:.1f} this build was tested at)",
                           settings.ui_scale, screen::SUPPORTED_MIN_UI_SCALE, screen::SUPPORTED_MAX_UI_SCALE);
    }
    return fmt::format("scale: {:.2f} (measured)", settings.ui_scale);
}

std::string capture_note(const std::optional<screen::CheckResult>& self_test) {
    if (!self_test) return "capture: starting up";
    if (self_test->passed) return "capture: fast";
    return "capture: slower — " + self_test->reason;
}

std::shared_ptr<const imaging::RgbImage> shared_picture(std::optional<imaging::RgbImage> picture) {
    if (!picture) return nullptr;
    return std::make_shared<const imaging::RgbImage>(std::move(*picture));
}

std::shared_ptr<const Vocabulary> learned_vocabulary(const std::optional<imaging::RgbImage>& picture,
                                                     std::string_view item) {
    if (!picture) return nullptr;
    return std::make_shared<const Vocabulary>(potion_row::as_vocabulary(picture, item));
}

}  // namespace

// ------------------------------------------------------------------ free functions

std::optional<SearchCrop> search_crop(const screen::ClientView* view, const Region& box) {
    if (view == nullptr || !view->ok() || !box.is_set()) return std::nullopt;
    // The box itself must lie on the window; its padding may not, and is clamped instead.
    if (!view->region_fits(to_screen_region(box))) return std::nullopt;
    const int left = std::max(0, box.x - SEARCH_PAD_X_PX);
    const int top = std::max(0, box.y - SEARCH_PAD_PX);
    const int right = std::min(view->width(), box.x + box.w + SEARCH_PAD_X_PX);
    const int bottom = std::min(view->height(), box.y + box.h + SEARCH_PAD_PX);
    if (right - left < 2 || bottom - top < 2) return std::nullopt;
    std::optional<imaging::RgbImage> image = view->rect(left, top, right - left, bottom - top);
    if (!image) return std::nullopt;
    // The band's rows are the box's first and last rows, both included.
    return SearchCrop{std::move(*image), box.y - top, box.y + box.h - 1 - top};
}

int tick_interval_ms(const PotionReading& mana, const PotionReading& heal, bool setup_mode, double poll_interval_s) {
    const bool flashing = (mana.state == ReadState::OK && mana.marks > 0) || (heal.state == ReadState::OK && heal.marks > 0);
    if (flashing || setup_mode) {
        return std::max(FAST_TICK_MIN_MS, static_cast<int>(std::floor(FLASH_PERIOD_S * 1000.0 / 8.0)));
    }
    const double interval = std::isfinite(poll_interval_s) ? std::min(poll_interval_s, MAX_POLL_INTERVAL_S) : 0.0;
    return std::max(IDLE_TICK_MIN_MS, static_cast<int>(std::floor(interval * 1000.0 / 2.0)));
}

std::string status_line(const StatusInputs& in) {
    const Settings& s = *in.settings;
    const Readings& r = *in.readings;
    std::string line;
    if (!in.settings_error.empty()) line += in.settings_error + std::string(STATUS_SEPARATOR);
    if (!in.setup_message.empty()) line += "Set up: " + in.setup_message + std::string(STATUS_SEPARATOR);
    if (!in.setup_needed.empty()) line += in.setup_needed + std::string(STATUS_SEPARATOR);
    line += joined({potion_segment("potions:", s.show_potions, s.character, r.mana),
                    potion_segment("healing:", s.show_heals, s.character, r.heal), buffs_segment(r.buffs),
                    scale_note(s, in.calibration), capture_note(in.self_test)},
                   STATUS_SEPARATOR);
    return line;
}

PotionReading read_potion_box(const screen::ClientView* view, bool shown, const Region& box,
                              const Vocabulary* vocabulary, const std::string& not_learned, double ui_scale,
                              std::vector<int>& hints) {
    if (!shown) return PotionReading::not_read(ReadState::NO_REGION, std::string(REASON_OFF));
    if (!box.is_set()) return PotionReading::not_read(ReadState::NO_REGION, std::string(REASON_NOT_SET_UP));
    if (view == nullptr) return PotionReading::not_read(ReadState::NO_FRAME, std::string(REASON_NO_VIEW));
    const std::optional<SearchCrop> crop = search_crop(view, box);
    if (!crop) return PotionReading::not_read(ReadState::NO_REGION, std::string(REASON_BOX_OFF_WINDOW));
    if (vocabulary == nullptr) return PotionReading::not_read(ReadState::NO_REGION, not_learned);
    PotionReading reading = read_region(crop->image, *vocabulary, ui_scale, hints);
    hints = reading.row_ys;
    return reading;
}

// ------------------------------------------------------------------ the app

BuffTrackerApp::BuffTrackerApp(AppFolders folders, screen::CapturePort& capture, DesktopPort& desktop,
                               OverlayWindows& windows, imaging::Font caption_font)
    : folders_(std::move(folders)),
      capture_(capture),
      desktop_(desktop),
      windows_(windows),
      caption_font_(std::move(caption_font)),
      store_(make_settings_store()),
      gui_tags_(folders_.tag_dir),
      poll_tags_(folders_.tag_dir),
      fonts_(ReadoutFonts::standard(folders_.data_dir, folders_.program_dir)),
      mana_clock_(tier_seconds()),
      heal_clock_(heal_tier_seconds()) {
    store_.load(folders_.state_dir / SETTINGS_FILE_NAME);
    shipped_vocabulary_ = std::make_shared<const Vocabulary>(load_vocabulary(folders_.data_dir / "templates"));
    load_character_set();

    auto on_change = [this] {
        store_.save();
        republish();
    };
    auto scale_source = [this] { return current_scale(); };
    Settings& s = store_.values();
    boxes_.reserve(3);
    boxes_.push_back({BoxKind::mana,
                      PlacementFrame(BoxRef(s.potion_region.x, s.potion_region.y, s.potion_region.w, s.potion_region.h),
                                     POTION_TINT, std::string(POTION_CAPTION), on_change, scale_source)});
    boxes_.push_back({BoxKind::heal,
                      PlacementFrame(BoxRef(s.heal_region.x, s.heal_region.y, s.heal_region.w, s.heal_region.h),
                                     HEAL_TINT, std::string(HEAL_CAPTION), on_change, scale_source)});
    boxes_.push_back({BoxKind::party,
                      PlacementFrame(BoxRef(s.party_region.x, s.party_region.y, s.party_region.w, s.party_region.h),
                                     PARTY_TINT, std::string(PARTY_CAPTION), on_change, scale_source)});
    republish();
}

BuffTrackerApp::~BuffTrackerApp() { stop_polling(); }

double BuffTrackerApp::current_scale() const {
    const double stored = settings().ui_scale;
    return stored != 0.0 ? stored : REFERENCE_UI_SCALE;
}

Region& BuffTrackerApp::region(BoxKind kind) {
    Settings& s = store_.values();
    switch (kind) {
    case BoxKind::mana:
        return s.potion_region;
    case BoxKind::heal:
        return s.heal_region;
    case BoxKind::party:
        break;
    }
    return s.party_region;
}

void BuffTrackerApp::load_character_set() {
    const Settings& s = settings();
    own_picture_ = shared_picture(own_row::load(folders_.state_dir, s.character));
    // Setting a picture clears every row hint.
    for (const potion_row::Kind kind : {potion_row::Kind::mana, potion_row::Kind::heal})
        set_potion_picture(kind, potion_row::load(folders_.state_dir, s.character, kind));
    loaded_character_ = s.character;
    if (!s.character.empty()) {
        const std::string scale = s.ui_scale == 0.0 ? std::string("not measured") : fmt::format("{:.2f}", s.ui_scale);
        log_.info(fmt::format("character {}: own row {}, potion row {}, scale {}", in_quotes(s.character),
                              own_picture_ ? "learned" : "NOT learned", mana_picture_ ? "learned" : "NOT learned",
                              scale));
    }
}

void BuffTrackerApp::set_potion_picture(potion_row::Kind kind, std::optional<imaging::RgbImage> picture) {
    const bool mana = kind == potion_row::Kind::mana;
    (mana ? mana_learned_vocabulary_ : heal_learned_vocabulary_) =
        learned_vocabulary(picture, mana ? potion_row::MANA_ITEM : potion_row::HEAL_ITEM);
    (mana ? mana_picture_ : heal_picture_) = std::move(picture);
    // The old picture's rows are no hints for the new one.
    hint_epoch_.fetch_add(1);
}

void BuffTrackerApp::republish() {
    const Settings& s = settings();
    auto inputs = std::make_shared<PollInputs>();
    inputs->mana_box = s.potion_region;
    inputs->heal_box = s.heal_region;
    inputs->party_box = s.party_region;
    inputs->show_potions = s.show_potions;
    inputs->show_heals = s.show_heals;
    inputs->character = s.character;
    inputs->ui_scale = current_scale();
    inputs->poll_interval_s = s.poll_interval_s;
    // The learned mana picture alone when there is one: merged with the shipped pictures,
    // a shipped name could outscore the user's own row.
    inputs->mana_vocabulary = mana_learned_vocabulary_ ? mana_learned_vocabulary_ : shipped_vocabulary_;
    inputs->heal_vocabulary = heal_learned_vocabulary_;
    inputs->own_picture = own_picture_;
    std::lock_guard lock(inputs_lock_);
    inputs_ = std::move(inputs);
}

// ------------------------------------------------------------------ self-test, polling

void BuffTrackerApp::set_self_test(screen::CheckResult result) {
    self_test_ = std::move(result);
    log_.info(fmt::format("capture backend: {} ({})", screen::backend(), self_test_->reason));
}

void BuffTrackerApp::self_test_failed_to_run(std::string_view error) {
    log_.warning(fmt::format("capture self-test failed to run; keeping the slower capture ({})", error));
    screen::CheckResult failed;
    failed.passed = false;
    failed.reason = std::string(REASON_SELF_TEST_FAILED);
    set_self_test(std::move(failed));
}

void BuffTrackerApp::start_polling() {
    if (poll_thread_.joinable()) return;
    {
        std::lock_guard lock(stop_lock_);
        stopping_ = false;
    }
    poll_thread_ = std::thread([this] { poll_loop(); });
}

void BuffTrackerApp::stop_polling() {
    {
        std::lock_guard lock(stop_lock_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    if (poll_thread_.joinable()) poll_thread_.join();
}

void BuffTrackerApp::poll_loop() {
    for (;;) {
        poll_once();
        std::shared_ptr<const PollInputs> inputs;
        {
            std::lock_guard lock(inputs_lock_);
            inputs = inputs_;
        }
        const auto wait = std::chrono::duration<double>(bounded_poll_interval(inputs->poll_interval_s));
        std::unique_lock lock(stop_lock_);
        if (stop_signal_.wait_for(lock, wait, [this] { return stopping_; })) return;
    }
}

void BuffTrackerApp::poll_once() {
    std::shared_ptr<const PollInputs> in;
    {
        std::lock_guard lock(inputs_lock_);
        in = inputs_;
    }
    if (const unsigned epoch = hint_epoch_.load(); epoch != seen_hint_epoch_) {
        seen_hint_epoch_ = epoch;
        mana_hints_.clear();
        heal_hints_.clear();
        own_hint_.reset();
    }

    Readings fresh;
    try {
        const std::optional<screen::ClientView> opened = screen::open_client_view(capture_);
        const screen::ClientView* view = opened && opened->ok() ? &*opened : nullptr;

        // The mana row always has a vocabulary (the learned picture, else the shipped ones);
        // the healing row only ever the learned picture.
        fresh.mana = read_potion_box(view, in->show_potions, in->mana_box, in->mana_vocabulary.get(), {},
                                     in->ui_scale, mana_hints_);
        fresh.heal = read_potion_box(view, in->show_heals, in->heal_box, in->heal_vocabulary.get(),
                                     heal_not_learned(in->character), in->ui_scale, heal_hints_);

        // Own party row: read even with the buffs hidden, so the status line can say what it sees.
        if (!in->party_box.is_set()) {
            fresh.buffs = own_row::BuffReading::not_found(REASON_NOT_SET_UP);
        } else if (view == nullptr) {
            fresh.buffs = own_row::BuffReading::not_found(REASON_NO_VIEW);
        } else if (auto crop = search_crop(view, in->party_box); !crop) {
            fresh.buffs = own_row::BuffReading::not_found(REASON_BOX_OFF_WINDOW);
        } else if (!in->own_picture) {
            fresh.buffs = own_row::BuffReading::not_found(own_not_learned(in->character));
        } else {
            fresh.buffs = own_row::read_own_row(crop->image, *in->own_picture, poll_tags_, in->ui_scale, own_hint_);
            own_hint_ = fresh.buffs.row_y;
        }
    } catch (const std::exception& e) {
        log_.error(fmt::format("poll failed this cycle; continuing ({})", e.what()));
        fresh.mana = PotionReading::not_read(ReadState::NO_FRAME, std::string(REASON_READ_FAILED));
        fresh.heal = PotionReading::not_read(ReadState::NO_FRAME, std::string(REASON_READ_FAILED));
        fresh.buffs = own_row::BuffReading::not_found(REASON_READ_FAILED);
    }

    std::lock_guard lock(readings_lock_);
    readings_ = std::move(fresh);
}

Readings BuffTrackerApp::latest_readings() const {
    std::lock_guard lock(readings_lock_);
    return readings_;
}

// ------------------------------------------------------------------ tick

int BuffTrackerApp::tick() {
    republish();
    try {
        refresh();
        write_status();
    } catch (const std::exception& e) {
        log_.error(fmt::format("refresh failed this tick; continuing ({})", e.what()));
    }
    const Readings r = latest_readings();
    return tick_interval_ms(r.mana, r.heal, settings().setup_mode, settings().poll_interval_s);
}

void BuffTrackerApp::refresh() {
    if (!desktop_.overlay_may_show()) {
        if (readout_shown_) windows_.hide_readout();
        readout_shown_ = false;
        hide_setup_windows();
        return;
    }
    const Settings& s = settings();
    const Readings r = latest_readings();
    const double now = desktop_.now_s();
    if (r.mana.state == ReadState::OK) mana_clock_.observe(r.mana.marks, now);
    if (r.heal.state == ReadState::OK) heal_clock_.observe(r.heal.marks, now);

    BuffState buffs;
    if (s.track_stat_buff) buffs.stat = r.buffs.stat;
    buffs.reflective_armor = r.buffs.reflective_armor && s.track_reflective_armor;
    buffs.magic_reflection = r.buffs.magic_reflection && s.track_magic_reflection;
    buffs.readable = r.buffs.found && !r.buffs.unread_tail;
    ClusterOptions options;
    options.tile_px = std::clamp(s.tile_px, MIN_BUFF_PX, MAX_TILE_PX);
    options.show_buffs = s.show_buffs;
    options.show_countdown = s.show_countdown;
    options.show_potions = s.show_potions;
    options.show_heals = s.show_heals;
    std::optional<imaging::RgbImage> picture =
        render_cluster(r.mana, mana_clock_, buffs, options, now, &r.heal, heal_clock_, fonts_);
    if (s.setup_mode) {
        if (!picture) picture = render_placeholder(options.tile_px, fonts_);
        picture = add_drag_plate(*picture);
    }

    if (!picture) {
        readout_picture_.reset();
        if (readout_shown_) windows_.hide_readout();
        readout_shown_ = false;
    } else {
        readout_picture_ = std::move(picture);
        place_readout();
    }

    if (s.setup_mode) {
        show_setup_windows();
    } else {
        hide_setup_windows();
    }
}

ScreenPoint BuffTrackerApp::readout_origin() {
    const Settings& s = settings();
    if (const auto game = desktop_.game_window()) return {game->left + s.cluster_x, game->top + s.cluster_y};
    const WorkArea area = desktop_.primary_work_area();
    return {area.left + s.cluster_x, area.top + s.cluster_y};
}

void BuffTrackerApp::place_readout() {
    if (!readout_picture_) return;
    Settings& s = store_.values();
    const ScreenPoint origin = readout_origin();
    // During Set up the drag plate's padding goes round the glyphs, which stay put.
    const int pad = s.setup_mode ? DRAG_PLATE_PAD_PX : 0;
    const int x = origin.x - pad;
    const int y = origin.y - pad;
    const int w = readout_picture_->width();
    const int h = readout_picture_->height();
    const ScreenPoint kept = clamp_to_area(x, y, w, h, desktop_.work_area_near(x, y, w, h));
    // The stored offsets follow the correction, so the next save keeps the readout on screen.
    s.cluster_x += kept.x - x;
    s.cluster_y += kept.y - y;
    windows_.show_readout(*readout_picture_, kept.x, kept.y, s.setup_mode);
    readout_shown_ = true;
}

void BuffTrackerApp::place_box(Box& b) {
    int game_left = 0;
    int game_top = 0;
    if (const auto game = desktop_.game_window()) {
        game_left = game->left;
        game_top = game->top;
    }
    const FrameWindow wanted = b.frame.wanted_window(game_left, game_top);
    const FrameWindow where =
        b.frame.place(game_left, game_top, desktop_.work_area_near(wanted.x, wanted.y, wanted.width, wanted.height));
    if (!b.picture || b.picture->width() != where.width || b.picture->height() != where.height)
        b.picture = b.frame.render(caption_font_);
    windows_.show_box(b.kind, where, *b.picture);
    b.shown = true;
}

void BuffTrackerApp::give_unplaced_boxes_a_place() {
    int width = 0;
    int height = 0;
    if (const auto game = desktop_.game_window()) {
        width = game->width;
        height = game->height;
    } else {
        const WorkArea area = desktop_.primary_work_area();
        width = area.right - area.left;
        height = area.bottom - area.top;
    }
    const int h = min_height_px(current_scale());
    const int stack = 3 * h + 2 * DEFAULT_BOX_GAP;
    const int x = std::max(0, (width - DEFAULT_BOX_W) / 2);
    int y = std::max(0, (height - stack) / 2);
    for (BoxKind kind : BOX_KINDS) {
        box(kind).frame.default_if_unset(x, y, DEFAULT_BOX_W, h);
        y += h + DEFAULT_BOX_GAP;
    }
}

void BuffTrackerApp::show_setup_windows() {
    give_unplaced_boxes_a_place();
    for (BoxKind kind : BOX_KINDS) {
        Box& b = box(kind);
        if (kind == BoxKind::heal && !settings().show_heals) {
            if (b.shown) windows_.hide_box(kind);
            b.shown = false;
            continue;
        }
        place_box(b);
    }
    // Right of the readout's glyphs, at their origin (before the drag plate's shift).
    const ScreenPoint origin = readout_origin();
    const int picture_w = readout_picture_ ? readout_picture_->width() : DONE_NO_PICTURE_W;
    windows_.show_done_button(origin.x + picture_w + DONE_GAP_PX, origin.y);
    done_shown_ = true;
}

void BuffTrackerApp::hide_setup_windows() {
    for (Box& b : boxes_) {
        if (b.shown) windows_.hide_box(b.kind);
        b.shown = false;
    }
    if (done_shown_) windows_.hide_done_button();
    done_shown_ = false;
}

std::string BuffTrackerApp::setup_needed_text() const {
    const Settings& s = settings();
    const bool needed = !own_picture_ || (!mana_picture_ && s.show_potions) || (!heal_picture_ && s.show_heals);
    if (!needed) return {};
    return s.character.empty() ? std::string("not set up yet") : "Set up needed for " + s.character;
}

std::string BuffTrackerApp::current_status_line() const { return status_line_with(store_.last_error()); }

std::string BuffTrackerApp::status_line_with(const std::string& settings_error) const {
    const Readings r = latest_readings();
    StatusInputs in;
    in.settings_error = settings_error;
    in.setup_message = setup_message_;
    in.setup_needed = setup_needed_text();
    in.settings = &settings();
    in.readings = &r;
    in.calibration = calibration_;
    in.self_test = self_test_;
    return status_line(in);
}

void BuffTrackerApp::write_status() {
    const std::string line = current_status_line();
    if (line == last_status_line_) return;
    // A failed write is not retried until the line changes again.
    (void)write_whole_file(status_path(), line + "\n");
    last_status_line_ = line;
}

// ------------------------------------------------------------------ settings watch, Set up

bool BuffTrackerApp::take_in_file_changes() {
    const std::string old_character = settings().character;
    const bool setup_was_on = settings().setup_mode;
    store_.reload_if_changed();
    const Settings& s = settings();
    if (s.character != loaded_character_) {
        load_character_set();
        setup_message_.clear();
        if (s.character != old_character)
            log_.info(fmt::format("character switched: {} -> {}", in_quotes(old_character), in_quotes(s.character)));
    }
    if (setup_was_on && !s.setup_mode) {
        log_.info("Set up ended from the settings window");
        end_setup();
        return true;
    }
    return false;
}

void BuffTrackerApp::watch() {
    try {
        take_in_file_changes();
        if (settings().save_report) write_report();
        if (readout_shown_) place_readout();
    } catch (const std::exception& e) {
        log_.error(fmt::format("settings watch failed; continuing ({})", e.what()));
    }
    republish();
}

void BuffTrackerApp::done() {
    // A writer may have changed the file since the last watch (the pack's Save ends Set up
    // too): take that in first, so its edits survive the save below and Set up ends once.
    if (take_in_file_changes()) return;
    if (!settings().setup_mode) return;
    store_.values().setup_mode = false;
    store_.save();
    end_setup();
}

void BuffTrackerApp::end_setup() {
    hide_setup_windows();
    finish_setup();
    if (readout_shown_) place_readout();
    republish();
}

void BuffTrackerApp::finish_setup() {
    Settings& s = store_.values();
    const std::optional<screen::ClientView> opened = screen::open_client_view(capture_);
    const screen::ClientView* view = opened && opened->ok() ? &*opened : nullptr;

    // The UI scale, from every box that shows its panel.
    std::vector<screen::PanelToMeasure> panels;
    const struct {
        BoxKind kind;
        const char* name;
        screen::PanelLocator locator;
    } measured_boxes[] = {{BoxKind::mana, "potion box", locate_panel_for_scale},
                          {BoxKind::heal, "healing box", locate_panel_for_scale},
                          {BoxKind::party, "party box", own_row::locate_panel}};
    for (const auto& m : measured_boxes) {
        if (auto crop = search_crop(view, region(m.kind))) panels.push_back({m.name, std::move(crop->image), m.locator});
    }
    calibration_ = screen::calibrate(panels, log_);
    if (calibration_->measured) s.ui_scale = calibration_->scale;
    log_.info("Set up: " + calibration_->reason);

    // The party box is a row pointer: fit it to one row at the measured scale.
    Region& party = s.party_region;
    const int least = min_height_px(current_scale());
    if (party.is_set() && party.h > least) {
        const double centre = party.y + party.h / 2.0;
        party.h = least;
        party.y = std::max(0, static_cast<int>(imaging::round_half_even(centre - least / 2.0)));
        log_.info(fmt::format("Set up: party box fitted to one row at scale {:.2f} ({} px)", current_scale(), least));
    }

    // Learn from the same view, mana, healing, own row; a box never placed points at nothing.
    const double scale = current_scale();
    std::vector<std::string> messages;
    // Each learner gets its box's search crop (empty when there is none) and the box's band.
    const auto learn = [&](BoxKind kind, const auto& learner) {
        static const imaging::RgbImage no_crop;
        const std::optional<SearchCrop> crop = search_crop(view, region(kind));
        std::optional<potion_row::Band> band;
        if (crop) band = potion_row::Band{crop->band_top, crop->band_bottom};
        LearnResult learned = learner(crop ? crop->image : no_crop, band);
        if (!learned.message.empty()) messages.push_back(learned.message);
        return std::move(learned.picture);
    };
    if (s.show_potions && s.potion_region.is_set()) {
        auto picture = learn(BoxKind::mana, [&](const imaging::RgbImage& crop, std::optional<potion_row::Band> band) {
            return potion_row::learn_from_region(crop, band, *shipped_vocabulary_, scale, folders_.state_dir,
                                                 s.character, potion_row::Kind::mana);
        });
        if (picture) set_potion_picture(potion_row::Kind::mana, std::move(picture));
    }
    if (s.show_heals && s.heal_region.is_set()) {
        // Never the shipped pictures: they show mana-potion names.
        auto picture = learn(BoxKind::heal, [&](const imaging::RgbImage& crop, std::optional<potion_row::Band> band) {
            return potion_row::learn_from_region(crop, band, Vocabulary{}, scale, folders_.state_dir, s.character,
                                                 potion_row::Kind::heal);
        });
        if (picture) set_potion_picture(potion_row::Kind::heal, std::move(picture));
    }
    if (s.party_region.is_set()) {
        auto picture = learn(BoxKind::party, [&](const imaging::RgbImage& crop, std::optional<own_row::Band> band) {
            return own_row::learn_from_region(crop, band, gui_tags_, scale, folders_.state_dir, s.character);
        });
        if (picture) {
            own_picture_ = shared_picture(std::move(picture));
            hint_epoch_.fetch_add(1);
        }
    }

    setup_message_ = joined(messages, "; ");
    if (!setup_message_.empty()) {
        log_.info(fmt::format("Set up ({}): {}", s.character.empty() ? std::string("unnamed") : s.character,
                              setup_message_));
    }
    store_.save();
}

void BuffTrackerApp::write_report() {
    Settings& s = store_.values();
    s.save_report = false;
    try {
        const std::optional<imaging::RgbImage> frame = screen::capture_client(capture_);
        std::optional<std::array<int, 4>> client_rect;
        if (const auto game = capture_.find_client()) client_rect = std::array{game->left, game->top, game->width, game->height};
        const auto saved = save_report(folders_.state_dir, s, frame ? &*frame : nullptr, client_rect, screen::backend(),
                                       desktop_.windows_display_scale(), status_line_with({}), desktop_.local_now());
        if (!saved.ok()) throw std::runtime_error(saved.error());
        const fs::path& zip = saved.value();
        setup_message_ = fmt::format("report saved — {} in {}", path_to_utf8(zip.filename()),
                                     path_to_utf8(zip.parent_path()));
        log_.info("report saved: " + path_to_utf8(zip));
        desktop_.open_folder(zip.parent_path());
    } catch (const std::exception& e) {
        log_.error(fmt::format("could not save the report ({})", e.what()));
        setup_message_ = "couldn't save the report — see the log";
    }
    store_.save();
}

// ------------------------------------------------------------------ drags

MoveDragCallbacks BuffTrackerApp::readout_drag_callbacks() {
    MoveDragCallbacks callbacks;
    callbacks.read_origin = [this](const std::string&) -> DragOrigin {
        return ScreenPoint{settings().cluster_x, settings().cluster_y};
    };
    callbacks.apply = [this](const std::string&, const DragOrigin& origin, int dx, int dy) {
        const auto* start = std::any_cast<ScreenPoint>(&origin);
        if (start == nullptr) return;
        store_.values().cluster_x = start->x + dx;
        store_.values().cluster_y = start->y + dy;
    };
    callbacks.moved = [this](const std::string&) { place_readout(); };
    callbacks.commit = [this] { store_.save(); };
    callbacks.is_unlocked = [this] { return settings().setup_mode; };
    return callbacks;
}

MoveDragCallbacks BuffTrackerApp::box_drag_callbacks(BoxKind kind) {
    return box(kind).frame.drag_callbacks([this, kind](const std::string&) { place_box(box(kind)); });
}

}  // namespace vessik::buff_tracker
