#pragma once
// The party overlay's application object: everything the program does between start-up and
// being ended, with the desktop behind ports so that it runs without Windows.
//
//   poll thread  capture and read the party window (party_capture), nothing else: the
//                reading is handed over whole.
//   GUI thread   tick(): the latest reading matched to member ids, the panel redrawn only
//                when what it draws changed, placed at the top-right of the work area
//                (the primary monitor's, or the game's with anchor_to_game_monitor); or
//                hidden while another program is in front. watch(): settings taken in.
//                The member picker changes the settings and the identity store here too,
//                so each has one writer.
//
// The app keeps no record of whether the panel is shown: the shell does.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "overlay_app/desktop_port.hpp"
#include "overlay_app/poll_worker.hpp"
#include "overlay_app/shown_picture.hpp"
#include "overlay_common/frame_drag.hpp"
#include "overlay_common/game_config.hpp"
#include "overlay_common/logging.hpp"
#include "party_overlay/member_identity.hpp"
#include "party_overlay/party_capture.hpp"
#include "party_overlay/party_render.hpp"
#include "party_overlay/settings.hpp"
#include "screen_reading/capture_check.hpp"
#include "screen_reading/capture_view.hpp"
#include "screen_reading/tag_reader.hpp"

namespace vessik::party {

inline constexpr int FIRST_TICK_MS = 100;
inline constexpr int MENU_WATCH_MS = 200;
inline constexpr std::string_view PANEL_TITLE = "VessikPartyOverlay";
inline constexpr std::string_view TAG_TEMPLATES_FOLDER = "party_tag_templates";

inline constexpr std::string_view MENU_MANAGE_MEMBERS = "Manage members...";
inline constexpr std::string_view MENU_VERSION_PREFIX = "Party overlay v";
inline constexpr std::string_view MENU_CAPTURE_PREFIX = "capture: ";
inline constexpr std::string_view MENU_QUIT = "Quit Party overlay";
inline constexpr std::string_view SELF_TEST_CRASHED = "capture self-test crashed; staying on the slow path";

// Where the app's files are.
struct AppFolders {
    std::filesystem::path data_dir;   // the shipped tag pictures and font
    std::filesystem::path state_dir;  // settings.json and party_members/
};

// What a poll needs from the GUI thread, frozen: the pace the poll thread keeps.
struct PollInputs {
    double poll_interval_s = 1.0;
};

// The poll's product, handed over whole.
struct Readings {
    std::shared_ptr<const PartyPanelReading> reading;  // none: no poll has ended yet
    std::string scale_reason = "not measured";          // for the right-click menu
};

// One line of the right-click menu.
struct MenuEntry {
    enum class Action { none, manage_members, quit };
    std::string text;  // empty: a separator
    bool enabled = false;
    Action action = Action::none;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// What the panel draws as, compared by content: two readings that draw alike give equal
// keys though every poll builds a new reading. The name crop's bytes take part because a
// name can change without changing width (the client's cursor crossing the row).
struct CropSignature {
    int width = 0;
    int height = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const CropSignature&, const CropSignature&) = default;
};
struct RowSignature {
    bool online = false;
    std::vector<std::string> tag_labels;
    int crop_height = 0;
    int crop_width = 0;
    std::uint64_t crop_hash = 0;
    // An unread tag is drawn from its crop, so a changed crop is a changed picture.
    std::vector<std::optional<CropSignature>> tag_crops;  // by position; none for a read tag
    friend bool operator==(const RowSignature&, const RowSignature&) = default;
};
std::vector<RowSignature> reading_signature(const PartyPanelReading& reading);

struct RenderKey {
    bool visible = false;
    std::string reason;                    // not visible
    std::vector<RowSignature> rows;        // visible
    bool hide_offline = false;             // visible
    std::vector<std::pair<std::string, bool>> ticked;  // visible: the settings' map, sorted
    int font_px = 0;
    std::string notice;
    friend bool operator==(const RenderKey&, const RenderKey&) = default;
};

struct Frame {
    bool failed = false;                 // the refresh threw: leave the panel as it is
    std::optional<ShownPicture> panel;   // none: hidden
    int next_tick_ms = FIRST_TICK_MS;
};

class PartyApp {
public:
    using ConfigReader = std::function<Result<GameConfig>()>;

    // Loads the settings (a missing file is created with the defaults), opens the identity
    // store and the tag pictures. Polling starts with start_polling().
    PartyApp(AppFolders folders, screen::CapturePort& capture, DesktopPort& desktop, ConfigReader read_config);
    ~PartyApp();
    PartyApp(const PartyApp&) = delete;
    PartyApp& operator=(const PartyApp&) = delete;

    // The start-up self-test with the program's probe window; GUI thread, before polling.
    // A self-test that throws leaves the slow capture in force.
    void run_self_test(screen::ProbeHost& probe);

    void start_polling();
    // False when the poll did not end within `grace`. Logs the session's capture cost
    // once, when the poll stopped.
    bool stop_polling(std::chrono::milliseconds grace = POLL_STOP_GRACE);
    void poll_once();  // one poll on the calling thread (tests)

    // One tick: the panel as it should be now, and the delay to the next tick.
    Frame tick();
    // The panel now, without a new reading: after a drag step.
    Frame refresh();
    // One settings watch; a change that shows on the panel gives the panel at once.
    std::optional<Frame> watch();
    // The poll's pace as the watch last applied it.
    double applied_poll_interval_s() const { return applied_poll_interval_s_; }

    MoveDragCallbacks drag_callbacks();
    std::vector<MenuEntry> menu() const;

    // What the member picker works on, and its callback (the panel redraws at the next tick).
    SettingsStore& settings_store() { return store_; }
    const Settings& settings() const { return store_.values(); }
    PartyIdentityStore& identity() { return identity_; }
    std::map<std::string, bool> online_by_id() const { return online_by_id_; }
    void reset_render_key() { render_key_.reset(); }

    // For the shell and tests.
    const CaptureState& capture_state() const { return capture_; }
    std::string capture_cost_line() const;

private:
    Readings read_once(const PollInputs& in);
    PollInputs poll_inputs() const;
    std::string notice_for(const PartyPanelReading& reading) const;
    const PanelFonts& fonts();
    std::optional<ShownPicture> place(const std::shared_ptr<const imaging::RgbImage>& picture);
    // The values whose change shows on the panel.
    struct Shown {
        bool hide_offline;
        int font_px;
        int margin_right_px;
        int margin_top_px;
        bool anchor_to_game_monitor;
        TickedMembers ticked;
        std::string error;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown shown_values() const;

    AppFolders folders_;
    screen::CapturePort& capture_port_;
    DesktopPort& desktop_;
    ConfigReader read_config_;
    Logger log_{"party_overlay.app"};
    Logger capture_log_{"party_overlay.capture"};

    SettingsStore store_;
    PartyIdentityStore identity_;
    std::optional<std::pair<int, PanelFonts>> fonts_;  // by font_px

    // The poll thread's own, once polling started.
    CaptureState capture_;
    screen::TagVocabulary vocab_;
    Readings last_readings_;
    bool cost_logged_ = false;

    std::optional<RenderKey> render_key_;
    // What the watch last applied from the settings.
    double applied_poll_interval_s_ = 0.0;
    std::optional<Shown> applied_shown_;
    std::shared_ptr<const imaging::RgbImage> picture_;
    std::map<std::string, bool> online_by_id_;
    std::string backend_reason_;

    PollWorker<PollInputs, Readings> poll_;
};

}  // namespace vessik::party
