/*
 * Ties the buff tracker's settings store and watcher, the background poller, the two potion
 * countdowns and the draggable box frames into one application. The constructor loads settings,
 * the shipped and learned pictures, registers the watcher's reactions to a character switch and to
 * Set up ending elsewhere, builds one frame per box spec and publishes the first poll inputs.
 * republish rebuilds PollInputs from settings and learned pictures, and it runs after every change
 * that affects them and at every tick and watch. tick feeds fresh potion readings to the
 * countdowns, then builds the scene and writes the status line. watch takes in file changes, and
 * done, drags and finish_setup write through watcher_.edit, so that what the user did outlasts
 * what is on disk.
 */
#include "buff_tracker/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "base/utf8.hpp"
#include "buff_tracker/own_row_store.hpp"
#include "buff_tracker/potion_row.hpp"
#include "buff_tracker/report.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;

// An empty name shows as '' in the log line.
std::string in_quotes(std::string_view name) { return "'" + std::string(name) + "'"; }

// Without a picture this gives null, which republish replaces with the shipped vocabulary for the
// mana row only.
std::shared_ptr<const Vocabulary> learned_vocabulary(const std::optional<imaging::RgbImage>& picture,
                                                     std::string_view item) {
    if (!picture) return nullptr;
    return std::make_shared<const Vocabulary>(potion_row::as_vocabulary(picture, item));
}

// Any kind other than mana maps to the healing item.
std::string_view item_of(potion_row::Kind kind) {
    return kind == potion_row::Kind::mana ? potion_row::MANA_ITEM : potion_row::HEAL_ITEM;
}

}  // namespace

// The poll hooks send each read to reads_, turn a failed read into Readings marked
// REASON_READ_FAILED and let forget_hints clear reads_' hints. The poller starts from empty inputs
// until republish publishes real ones.
BuffTrackerApp::BuffTrackerApp(AppFolders folders, screen::CapturePort& capture, DesktopPort& desktop,
                               imaging::Font caption_font)
    : folders_(std::move(folders)),
      capture_(capture),
      desktop_(desktop),
      caption_font_(std::move(caption_font)),
      store_(make_settings_store()),
      watcher_(store_),
      gui_tags_(folders_.tag_dir),
      fonts_(ReadoutFonts::standard(folders_.data_dir, folders_.program_dir)),
      clocks_{Countdown(tier_seconds()), Countdown(heal_tier_seconds())},
      status_(folders_.state_dir / STATUS_FILE_NAME, log_),
      reads_(capture, folders_.tag_dir),
      poll_(desktop, log_,
            {.read = [this](const PollInputs& in) { return reads_.read(in); },
             .failed = [](const std::string&) { return Readings::failed(REASON_READ_FAILED); },
             .forget_hints = [this] { reads_.forget_hints(); },
             .wait_s = [](const PollInputs& in) { return poll_wait_s(in.poll_interval_s); }},
            PollInputs{}, Readings{}) {
    // Settings come first, because load_character_set and every later step read the character and
    // scale from them.
    store_.load(folders_.state_dir / SETTINGS_FILE_NAME);
    shipped_vocabulary_ = std::make_shared<const Vocabulary>(load_vocabulary(folders_.data_dir / "templates"));
    load_character_set();

    // Switching characters reloads that character's learned pictures and drops the Set up message,
    // which belonged to the previous one.
    watcher_.on_character_changed(&Settings::character, [this](const std::string& from, const std::string& to) {
        load_character_set();
        setup_message_.clear();
        log_.info(fmt::format("character switched: {} -> {}", in_quotes(from), in_quotes(to)));
    });
    // When another writer turns setup_mode off, Set up ends the same way done() ends it.
    watcher_.on_mode_ended(&Settings::setup_mode, [this] {
        log_.info("Set up ended from the settings window");
        end_setup();
    });

    Settings& s = store_.values();
    frames_.reserve(BOX_SPECS.size());
    for (const BoxSpec& spec : BOX_SPECS) {
        Region& region = s.*spec.region;
        // A finished drag keeps the box where the user left it, over any change on disk.
        auto on_change = [this, member = spec.region] {
            const Region dragged = settings().*member;
            watcher_.edit([&](Settings& values) { values.*member = dragged; });
            republish();
        };
        frames_.emplace_back(BoxRef(region.x, region.y, region.w, region.h), spec.tint, std::string(spec.caption),
                             std::move(on_change), [this] { return current_scale(); });
    }
    // This publishes before the first tick, so the poller never works from the empty PollInputs it
    // was built with.
    republish();
}

// Polling stops before any member goes away, because the poll hooks use this object.
BuffTrackerApp::~BuffTrackerApp() { poll_.stop(POLL_STOP_FOREVER); }

// A scale of 0.0 means not yet measured and gives screen::REFERENCE_UI_SCALE.
double BuffTrackerApp::current_scale() const {
    const double stored = settings().ui_scale;
    return stored != 0.0 ? stored : screen::REFERENCE_UI_SCALE;
}

void BuffTrackerApp::load_character_set() {
    const Settings& s = settings();
    // A character with no saved own row clears the previous character's picture instead of keeping
    // it.
    if (auto own = own_row::load(folders_.state_dir, s.character)) {
        own_picture_ = share(std::move(*own));
    } else {
        own_picture_.reset();
    }
    for (const PotionTrack& track : POTION_TRACKS)
        set_potion_picture(track.kind, potion_row::load(folders_.state_dir, s.character, track.kind));
    // This is also needed when only the own row changed, since set_potion_picture does not run for
    // that.
    poll_.forget_hints();
    if (!s.character.empty()) {
        // For example, a stored 1.25 logs as "1.25".
        const std::string scale = s.ui_scale == 0.0 ? std::string("not measured") : fmt::format("{:.2f}", s.ui_scale);
        log_.info(fmt::format("character {}: own row {}, potion row {}, scale {}", in_quotes(s.character),
                              own_picture_ ? "learned" : "NOT learned",
                              learned_vocabularies_[index_of(potion_row::Kind::mana)] ? "learned" : "NOT learned",
                              scale));
    }
}

void BuffTrackerApp::set_potion_picture(potion_row::Kind kind, std::optional<imaging::RgbImage> picture) {
    // A missing picture leaves this slot null.
    learned_vocabularies_[index_of(kind)] = learned_vocabulary(picture, item_of(kind));
    // The old picture's rows are no hints for the new one.
    poll_.forget_hints();
}

void BuffTrackerApp::republish() {
    const Settings& s = settings();
    PollInputs in;
    for (const PotionTrack& track : POTION_TRACKS) {
        PotionInputs& potion = in.potions[index_of(track.kind)];
        potion.shown = s.*track.shown;
        potion.box = s.*track.box;
        potion.vocabulary = learned_vocabularies_[index_of(track.kind)];
    }
    // The learned mana picture alone when there is one: merged with the shipped pictures, a
    // shipped name could outscore the user's own row. The shipped pictures are mana-potion
    // names, never used for the healing row.
    PotionInputs& mana = in.potions[index_of(potion_row::Kind::mana)];
    if (!mana.vocabulary) mana.vocabulary = shipped_vocabulary_;
    // The heal row is flagged when the character has not learned it, so the poller can report that
    // instead of reading with no vocabulary.
    in.potions[index_of(potion_row::Kind::heal)].not_learned = heal_not_learned(s.character);
    in.party_box = s.party_region;
    in.character = s.character;
    in.ui_scale = current_scale();
    in.poll_interval_s = s.poll_interval_s;
    in.own_picture = own_picture_;
    poll_.publish(std::move(in));
}

// ------------------------------------------------------------------ self-test, polling

void BuffTrackerApp::set_self_test(screen::CheckResult result) {
    self_test_ = std::move(result);
    log_.info(fmt::format("capture backend: {} ({})", screen::backend(), self_test_->reason));
}

void BuffTrackerApp::self_test_failed_to_run(std::string_view error) {
    log_.warning(fmt::format("capture self-test failed to run; keeping the slower capture ({})", error));
    // The result is recorded as a failed check with REASON_SELF_TEST_FAILED, so the status line
    // and the log show it like any other outcome.
    screen::CheckResult failed;
    failed.passed = false;
    failed.reason = std::string(REASON_SELF_TEST_FAILED);
    set_self_test(std::move(failed));
}

void BuffTrackerApp::start_polling() { poll_.start(); }

bool BuffTrackerApp::stop_polling(std::chrono::milliseconds grace) { return poll_.stop(grace); }

void BuffTrackerApp::poll_once() { poll_.poll_once(); }

Readings BuffTrackerApp::latest_readings() const {
    const Stamped<Readings> latest = poll_.latest();
    // The limit is never under 3 s. For example, if STALE_AFTER_POLLS times the wait came to 2 s,
    // the limit would still be 3 s.
    const double stale_after_s = std::max(3.0, STALE_AFTER_POLLS * poll_wait_s(settings().poll_interval_s));
    // Old readings become a REASON_STALE failure, so the countdowns stop being fed and the status
    // shows the stall.
    if (desktop_.now_s() - latest.taken_s > stale_after_s) return Readings::failed(REASON_STALE);
    return latest.value;
}

// ------------------------------------------------------------------ tick and scene

Frame BuffTrackerApp::tick() {
    // The current settings reach the poller before this tick uses its readings.
    republish();
    Frame frame;
    try {
        if (desktop_.overlay_may_show()) {
            const Readings r = latest_readings();
            const double now = desktop_.now_s();
            for (const PotionTrack& track : POTION_TRACKS) {
                const PotionReading& reading = r.potion(track.kind);
                // Only OK readings advance a countdown, and only while the overlay may show.
                if (reading.state == ReadState::OK) clocks_[index_of(track.kind)].observe(reading.marks, now);
            }
        }
        frame.scene = scene();
        status_.write(current_status_line());
    } catch (const std::exception& e) {
        log_.error(fmt::format("refresh failed this tick; continuing ({})", e.what()));
    }
    // Read outside the try, so next_tick_ms is set even after an exception.
    const Readings r = latest_readings();
    frame.next_tick_ms = tick_interval_ms(r.potion(potion_row::Kind::mana), r.potion(potion_row::Kind::heal),
                                          settings().setup_mode, settings().poll_interval_s);
    return frame;
}

std::optional<imaging::RgbImage> BuffTrackerApp::readout_picture(const Settings& s, const Readings& r) {
    BuffState buffs;
    // The stat buff is copied only when tracked, and the two reflections only count when both
    // found and tracked.
    if (s.track_stat_buff) buffs.stat = r.buffs.stat;
    buffs.reflective_armor = r.buffs.reflective_armor && s.track_reflective_armor;
    buffs.magic_reflection = r.buffs.magic_reflection && s.track_magic_reflection;
    // A buff row found with an unread tail counts as unreadable.
    buffs.readable = r.buffs.found && !r.buffs.unread_tail;
    ClusterOptions options;
    options.tile_px = s.tile_px;
    options.show_buffs = s.show_buffs;
    options.show_countdown = s.show_countdown;
    options.show_potions = s.show_potions;
    options.show_heals = s.show_heals;
    const std::size_t mana = index_of(potion_row::Kind::mana);
    const std::size_t heal = index_of(potion_row::Kind::heal);
    std::optional<imaging::RgbImage> picture = render_cluster(r.potions[mana], clocks_[mana], buffs, options,
                                                              desktop_.now_s(), &r.potions[heal], clocks_[heal], fonts_);
    // In Set up something is always shown, so the user has something to drag: a placeholder when
    // nothing rendered, then the drag plate around it.
    if (s.setup_mode) {
        if (!picture) picture = render_placeholder(options.tile_px, fonts_);
        picture = add_drag_plate(*picture);
    }
    return picture;
}

std::optional<ShownPicture> BuffTrackerApp::box_window(BoxKind kind, const std::optional<GameWindow>& game) {
    // Frames are indexed by BoxKind, which matches only because the constructor builds them in
    // BOX_SPECS order.
    PlacementFrame& frame = frames_[static_cast<std::size_t>(kind)];
    // Without a game window, boxes are placed from the screen origin.
    const int game_left = game ? game->left : 0;
    const int game_top = game ? game->top : 0;
    const FrameWindow wanted = frame.wanted_window(game_left, game_top);
    const FrameWindow where =
        frame.place(game_left, game_top, desktop_.work_area_near(wanted.x, wanted.y, wanted.width, wanted.height));
    auto& picture = box_pictures_[static_cast<std::size_t>(kind)];
    // The cached picture is redrawn only when the placed size differs from the last one.
    if (!picture || picture->width() != where.width || picture->height() != where.height)
        picture = share(frame.render(caption_font_));
    return ShownPicture{where.x, where.y, picture, true};
}

Scene BuffTrackerApp::scene() {
    Scene out;
    if (!desktop_.overlay_may_show()) return out;
    Settings& s = store_.values();
    const std::optional<GameWindow> game = desktop_.game_window();
    const WorkArea primary = desktop_.primary_work_area();

    if (std::optional<imaging::RgbImage> picture = readout_picture(s, latest_readings())) {
        const ScreenPoint origin = readout_origin(s, game, primary);
        // In Set up the window starts `pad` pixels above and left of the origin to hold the drag
        // plate, so the correction is measured against that corner.
        const int pad = s.setup_mode ? DRAG_PLATE_PAD_PX : 0;
        const ScreenPoint kept = readout_window_spot(origin, picture->width(), picture->height(), s.setup_mode, desktop_);
        // The stored offsets follow the correction, so the next save keeps the readout on screen.
        s.cluster_x += kept.x - (origin.x - pad);
        // For example, origin.y = 500, pad 0 and kept.y = 460 lower cluster_y by 40.
        s.cluster_y += kept.y - (origin.y - pad);
        out.readout = ShownPicture{kept.x, kept.y, share(std::move(*picture)), s.setup_mode};
    }
    // Boxes and the done button exist only during Set up.
    if (!s.setup_mode) return out;

    // Boxes are sized against the game's client area, or the primary work area when there is no
    // game window.
    const int width = game ? game->width : primary.right - primary.left;
    const int height = game ? game->height : primary.bottom - primary.top;
    place_unplaced_boxes(s, width, height, current_scale());
    for (const BoxSpec& spec : BOX_SPECS) {
        if (spec.kind == BoxKind::heal && !s.show_heals) continue;
        out.boxes[static_cast<std::size_t>(spec.kind)] = box_window(spec.kind, game);
    }
    const std::optional<int> readout_width = out.readout ? std::optional<int>(out.readout->width()) : std::nullopt;
    // The done button is placed against the readout's origin, and it is given no width when there
    // is no readout.
    out.done_button = done_button_spot(readout_origin(s, game, primary), readout_width);
    return out;
}

// ------------------------------------------------------------------ status

std::string BuffTrackerApp::current_status_line() const { return status_line_with(store_.last_error()); }

std::string BuffTrackerApp::status_line_with(const std::string& settings_error) const {
    const Readings r = latest_readings();
    StatusInputs in;
    in.settings_error = settings_error;
    in.setup_message = setup_message_;
    // The status line says what Set up still needs from whether the own row and each potion row
    // are learned.
    in.setup_needed = setup_needed_text(settings(), own_picture_ != nullptr,
                                        learned_vocabularies_[index_of(potion_row::Kind::mana)] != nullptr,
                                        learned_vocabularies_[index_of(potion_row::Kind::heal)] != nullptr);
    in.settings = &settings();
    in.readings = &r;
    in.calibration = calibration_;
    in.self_test = self_test_;
    return status_line(in);
}

// ------------------------------------------------------------------ settings watch, Set up

void BuffTrackerApp::watch() {
    try {
        // Taking in changes may run the character and mode callbacks registered in the
        // constructor.
        watcher_.take_in_changes();
        retry_unsaved_pictures();
        if (settings().save_report) write_report();
    } catch (const std::exception& e) {
        log_.error(fmt::format("settings watch failed; continuing ({})", e.what()));
    }
    // This publishes even after a failed watch, so poll inputs follow whatever settings were taken
    // in.
    republish();
}

void BuffTrackerApp::done() {
    // A writer may have changed the file since the last watch (the pack's Save ends Set up
    // too): take that in first, so its edits survive and Set up ends once.
    if (watcher_.take_in_changes()) return;
    // A second done() while Set up is already off does nothing.
    if (!settings().setup_mode) return;
    watcher_.edit([](Settings& s) { s.setup_mode = false; });
    end_setup();
}

void BuffTrackerApp::end_setup() {
    if (setup_ending_) setup_ending_();
    finish_setup();
    republish();
}

void BuffTrackerApp::finish_setup() {
    // Without a usable client view, finish_setup still runs, given a null view.
    const std::optional<screen::ClientView> opened = screen::open_client_view(capture_);
    SetupInputs in;
    in.view = opened && opened->ok() ? &*opened : nullptr;
    in.settings = &settings();
    in.ui_scale = current_scale();
    in.shipped = shipped_vocabulary_.get();
    in.tags = &gui_tags_;
    in.state_dir = folders_.state_dir;
    SetupOutcome outcome = buff_tracker::finish_setup(in, log_);

    calibration_ = outcome.calibration;
    for (const PotionTrack& track : POTION_TRACKS) {
        // Only the rows this Set up produced replace learned ones; the others stay.
        if (auto& picture = outcome.potion_pictures[index_of(track.kind)])
            set_potion_picture(track.kind, std::move(picture));
    }
    if (outcome.own_picture) {
        own_picture_ = share(std::move(*outcome.own_picture));
        poll_.forget_hints();
    }
    setup_message_ = outcome.message;
    if (!setup_message_.empty()) {
        const std::string& who = settings().character;
        log_.info(fmt::format("Set up ({}): {}", who.empty() ? std::string("unnamed") : who, setup_message_));
    }
    watcher_.edit([&](Settings& s) {
        // A refused measurement leaves the previous scale.
        if (outcome.calibration.measured) s.ui_scale = outcome.ui_scale;
        // The party box changes only when Set up fitted a new one.
        if (outcome.fitted_party_box) s.party_region = *outcome.fitted_party_box;
    });
}

void BuffTrackerApp::write_report() {
    // The request is cleared first: a report that fails is said so, never written twice.
    watcher_.edit([](Settings& s) { s.save_report = false; });
    try {
        const ReportFrame frame = take_report_frame(capture_, screen::backend());
        std::optional<std::array<int, 4>> client_rect;
        // The client rectangle goes into the report only when the game's client area was found.
        if (const auto game = capture_.find_client())
            client_rect = std::array{game->left, game->top, game->width, game->height};
        const auto saved = save_report(folders_.state_dir, settings(), frame, client_rect,
                                       screen::backend(), desktop_.windows_display_scale(), status_line_with({}),
                                       desktop_.local_now());
        if (!saved.ok()) {
            // Both a failed save and an exception leave the same message for the status line.
            log_.error(fmt::format("could not save the report ({})", saved.error()));
            setup_message_ = "couldn't save the report — see the log";
            return;
        }
        const fs::path& zip = saved.value();
        setup_message_ = fmt::format("report saved — {} in {}", path_to_utf8(zip.filename()),
                                     path_to_utf8(zip.parent_path()));
        log_.info("report saved: " + path_to_utf8(zip));
        // Opens the folder holding the new archive so the user can find it.
        desktop_.open_folder(zip.parent_path());
    } catch (const std::exception& e) {
        log_.error(fmt::format("could not save the report ({})", e.what()));
        setup_message_ = "couldn't save the report — see the log";
    }
}

// ------------------------------------------------------------------ drags

MoveDragCallbacks BuffTrackerApp::readout_drag_callbacks() {
    MoveDragCallbacks callbacks;
    callbacks.read_origin = [this](const std::string&) -> DragOrigin {
        return ScreenPoint{settings().cluster_x, settings().cluster_y};
    };
    callbacks.apply = [this](const std::string&, const DragOrigin& origin, int dx, int dy) {
        // An origin of any other type makes the move do nothing.
        const auto* start = std::any_cast<ScreenPoint>(&origin);
        if (start == nullptr) return;
        // During the drag only the values in memory move; commit writes them.
        store_.values().cluster_x = start->x + dx;
        store_.values().cluster_y = start->y + dy;
    };
    callbacks.commit = [this] {
        // Where the user let go wins over anything on disk.
        const int x = settings().cluster_x;
        const int y = settings().cluster_y;
        watcher_.edit([&](Settings& s) {
            s.cluster_x = x;
            s.cluster_y = y;
        });
    };
    // The readout can be dragged only in Set up.
    callbacks.is_unlocked = [this] { return settings().setup_mode; };
    return callbacks;
}

MoveDragCallbacks BuffTrackerApp::box_drag_callbacks(BoxKind kind) {
    return frames_[static_cast<std::size_t>(kind)].drag_callbacks({});
}

}  // namespace vessik::buff_tracker
