#pragma once
// The panel's picture: a reading already matched to member ids and filtered by the
// player's choices, laid out as rows of a drawn dot, the re-inked name, a coloured badge per
// recognised tag, the raw crop of an unrecognised tag in a grey box, and a red hollow badge
// per missing buff; or, when the panel cannot be read, one line saying why. Pure: no
// window, no settings, no file but the font.
//
// The panel window keys (255, 0, 255) out as transparent; no picture drawn here ever holds
// that colour, so the whole plate is opaque and can be grabbed anywhere.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "party_overlay/party_panel_reader.hpp"

namespace vessik::party {

inline constexpr imaging::Rgb BACKGROUND{10, 8, 7};
inline constexpr std::string_view BACKGROUND_HEX = "#0a0807";
inline constexpr imaging::Rgb NOT_VISIBLE_COLOR{200, 120, 90};
inline constexpr imaging::Rgb COLOR_RA{110, 200, 110};
inline constexpr imaging::Rgb COLOR_MR{110, 160, 230};
inline constexpr imaging::Rgb COLOR_STAT_BUFF{216, 178, 76};
inline constexpr imaging::Rgb COLOR_CURSE{210, 90, 90};
inline constexpr imaging::Rgb COLOR_UNKNOWN{160, 160, 160};
inline constexpr imaging::Rgb COLOR_MISSING{225, 70, 70};
inline constexpr imaging::Rgb BADGE_FILL{30, 30, 30};
inline constexpr imaging::Rgb DOT_ONLINE{220, 40, 45};
inline constexpr imaging::Rgb DOT_OFFLINE{70, 70, 70};
inline constexpr imaging::Rgb DOT_OUTLINE{20, 20, 20};
inline constexpr imaging::Rgb TRANSPARENT_KEY{255, 0, 255};

inline constexpr int PAD_PX = 6;
inline constexpr int ROW_GAP_PX = 4;
inline constexpr int DOT_RADIUS_PX = 5;
inline constexpr int BADGE_GAP_PX = 8;
inline constexpr int OUTLINE_PX = 1;
inline constexpr int DEFAULT_FONT_PX = 14;

inline constexpr std::string_view NOT_VISIBLE_PREFIX = "Party frame: ";
inline constexpr std::string_view REASON_NO_MEMBERS_TO_SHOW = "no members to show";
inline constexpr std::string_view REASON_NO_MEMBERS_YET = "no members yet";

// fonts/DejaVuSans.ttf of the party overlay's data folder; the built-in face when missing.
inline constexpr std::string_view FONT_FILE = "fonts/DejaVuSans.ttf";

// The panel's three text sizes from one font file: names and the not-visible line at
// font_px, badges at max(10, font_px - 2), the notice line at max(9, font_px - 3).
struct PanelFonts {
    imaging::Font names;
    imaging::Font badges;
    imaging::Font notice;
    static PanelFonts load(const std::filesystem::path& font_file, int font_px);
};

struct DisplayRow {
    std::string member_id;
    PartyRow row;
    bool ticked = true;
};

// A badge's colour and whether its border is 2 px (a greater buff), and its text.
struct TagStyle {
    imaging::Rgb colour;
    bool bold = false;
};
TagStyle tag_style(std::string_view label);
std::string badge_text(std::string_view label);

// The ticked rows, and of those only the online ones when hide_offline.
std::vector<const DisplayRow*> visible_rows(const std::vector<DisplayRow>& rows, bool hide_offline);

imaging::RgbImage render_party_panel(const std::vector<DisplayRow>& rows, const PanelFonts& fonts,
                                     bool hide_offline = false, std::string_view notice = {});
// "Party frame: <reason>", with the notice line under it.
imaging::RgbImage render_not_visible(std::string_view reason, const PanelFonts& fonts, std::string_view notice = {});
// The image with one line of notice text appended under it; unchanged for an empty notice.
imaging::RgbImage with_notice(imaging::RgbImage image, std::string_view notice, const imaging::Font& font);

}  // namespace vessik::party
