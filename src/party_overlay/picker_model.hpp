#pragma once
// The "Manage members..." window without the window: its sizes, the name pictures, which
// members get a row and what each row offers, and every action the window takes on the
// settings and the identity store. The Win32 dialog only lays these out and forwards
// clicks here, so all of it is tested without a window.
//
// GUI thread only, like the store: the picker changes the settings and the store directly.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.hpp"
#include "party_overlay/member_identity.hpp"
#include "party_overlay/settings.hpp"

namespace vessik::party {

inline constexpr int DIALOG_WIDTH_PX = 340;        // the member list's width
inline constexpr int DIALOG_MAX_HEIGHT_PX = 620;   // tallest initial window
inline constexpr int NAME_BAND_PX = 21;            // a name's height at scale 1
inline constexpr int ROW_PAD_V_PX = 8;             // added to a row's height
inline constexpr int CHECKBOX_W_PX = 22;
inline constexpr int DOT_W_PX = 16;
inline constexpr int FORGET_W_PX = 20;
inline constexpr int ROW_PAD_PX = 8;
inline constexpr int NAME_MAX_W_PX = DIALOG_WIDTH_PX - CHECKBOX_W_PX - DOT_W_PX - FORGET_W_PX - 3 * ROW_PAD_PX;
static_assert(NAME_MAX_W_PX == 258);
inline constexpr int FADE_PX = 20;                 // columns faded at a clipped name's right end
inline constexpr double NAME_SCALE = 1.5;          // default name scale
inline constexpr std::array<double, 7> NAME_SCALE_STEPS{1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
inline constexpr double NAME_GAMMA = 0.35;         // alpha firming exponent
inline constexpr int REFRESH_MS = 1000;            // refresh period while open

// The window's own texts.
inline constexpr std::string_view PICKER_TITLE = "Party panel — members";
inline constexpr std::string_view PICKER_HEADLINE = "Tick who to show in the panel";
inline constexpr std::string_view PICKER_BIGGER = "A+";
inline constexpr std::string_view PICKER_SMALLER = "A\u2212";  // the minus sign, not a hyphen
inline constexpr std::string_view PICKER_HIDE_OFFLINE = "Hide offline";
inline constexpr std::string_view PICKER_TICK_ALL = "Tick everyone";
inline constexpr std::string_view PICKER_UNTICK_ALL = "Untick everyone";
inline constexpr std::string_view PICKER_FORGET_MARK = "×";
inline constexpr std::string_view PICKER_FORGET_NOT_SEEN = "Forget members not seen this session";
inline constexpr std::string_view PICKER_RESCRAPE = "Re-scrape every name from the game window";
inline constexpr std::string_view PICKER_CLOSE = "Close";

// Colours as "#rrggbb" text, and the same as pixels.
inline constexpr imaging::Rgb PICKER_TEXT{0xff, 0xff, 0xff};
inline constexpr imaging::Rgb PICKER_TICK{0x4c, 0xd9, 0x64};
inline constexpr imaging::Rgb PICKER_BOX_INTERIOR{0x3a, 0x3a, 0x3a};
inline constexpr imaging::Rgb PICKER_DIMMED{0x9a, 0x9a, 0x9a};
inline constexpr imaging::Rgb PICKER_DIVIDER{0x3a, 0x3a, 0x3a};
inline constexpr imaging::Rgb PICKER_BUTTON{0x24, 0x24, 0x24};
inline constexpr imaging::Rgb PICKER_BUTTON_PRESSED{0x33, 0x33, 0x33};
inline constexpr imaging::Rgb PICKER_FORGET{0xc8, 0x6a, 0x6a};
inline constexpr imaging::Rgb PICKER_FORGET_PRESSED{0xff, 0x8a, 0x8a};

// Member id -> online, from the panel's last visible reading.
using OnlineMap = std::map<std::string, bool>;

// The step nearest to s, a tie going to the smaller step; a value that is not a number
// gives the default.
double clamp_scale(double s);
// The next step up (direction > 0) or down from clamp_scale(s), held at the ends.
double step_scale(double s, int direction);
// round(21 × s) + 8, an exact half going to the even neighbour.
int row_height(double scale);

// The row's name picture: the glyphs re-inked white without the outline (the dot already
// says online or offline, and a dimmed name is hard to find in a list; an outline would
// be smeared into thin strokes by the enlargement), alpha firmed by NAME_GAMMA, enlarged
// with Lanczos unless the scale is 1, then clipped to NAME_MAX_W_PX. `online` does not
// change the picture; it is taken so the caller need not know that.
imaging::RgbaImage member_name_image(const imaging::RgbImage& crop, bool online, double scale);
// Unchanged when no wider than max_w; else cut to max_w with the last fade_px columns'
// alpha multiplied by a ramp from 1.0 down to 0.0 (both ends included; truncated), so a
// long name reads as continuing rather than chopped.
imaging::RgbaImage clip_to_width(imaging::RgbaImage image, int max_w = NAME_MAX_W_PX, int fade_px = FADE_PX);
// The picture laid onto BACKGROUND, as the list shows it.
imaging::RgbImage name_on_background(const imaging::RgbaImage& name);
// "(member " + the id's first 6 characters + ")": the row's text when no crop is cached.
std::string placeholder_name(std::string_view member_id);

enum class DotState { online, offline, not_seen };
struct DotLook {
    std::string_view glyph;  // UTF-8
    imaging::Rgb colour;
};
DotState dot_state(const OnlineMap& online, const std::string& member_id);
DotLook dot_look(DotState state);

// The ids that get a row, sorted: every known id, or with hide_offline only those the last
// reading saw online.
std::vector<std::string> listed_members(const std::vector<std::string>& known_ids, const OnlineMap& online,
                                        bool hide_offline);
// "×" is offered only for members the last reading did not see: a member still on screen
// would be registered again at the next poll.
bool offers_forget(const OnlineMap& online, const std::string& member_id);

struct PickerRow {
    std::string member_id;
    bool ticked = false;
    DotState dot = DotState::not_seen;
    bool forget_offered = false;
    friend bool operator==(const PickerRow&, const PickerRow&) = default;
};
// The list as it stands: one row per listed member.
std::vector<PickerRow> picker_rows(const Settings& settings, const std::vector<std::string>& known_ids,
                                   const OnlineMap& online);

// What an action did. Every action that changes anything saves settings.json once.
struct PickerOutcome {
    bool panel_redraw = false;  // tell the app (its render key is stale)
    bool rebuild_list = false;  // the rows or their sizes changed
    std::string save_error;     // empty when the save landed (or nothing was saved)
};

// One member's box. With nobody chosen yet (an empty map), every known id is first written
// as shown, so the click changes exactly the row clicked.
PickerOutcome set_member_ticked(SettingsStore& settings, const PartyIdentityStore& store,
                                const std::string& member_id, bool ticked);
// Every known id (the whole cache, listed or not) set to `ticked`.
PickerOutcome set_everyone_ticked(SettingsStore& settings, const PartyIdentityStore& store, bool ticked);
// Forgets the member in the store (memory and file) and drops their map entry.
PickerOutcome forget_member(SettingsStore& settings, PartyIdentityStore& store, const std::string& member_id);
// forget_member for every known id absent from the online map.
PickerOutcome forget_not_seen(SettingsStore& settings, PartyIdentityStore& store, const OnlineMap& online);
// Forgets every member and clears the map (everyone shown): the next poll registers the
// whole roster afresh, since the game's party window lists offline members too.
PickerOutcome rescrape(SettingsStore& settings, PartyIdentityStore& store);
PickerOutcome set_hide_offline(SettingsStore& settings, bool hide_offline);
// Steps `scale` (already clamped) up or down; when it moved, stores it as
// picker_name_scale and updates `scale`. The panel does not show it.
PickerOutcome step_name_scale(SettingsStore& settings, double& scale, int direction);

}  // namespace vessik::party
