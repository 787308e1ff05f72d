#pragma once
// The cast tracker panel's picture: bare white text with a thin dark outline over the
// top-left of the game, saying whose log is counted and since when, then a table with a
// session and a today column (spells with their fizzles, the arrow ledger, skill rows,
// class abilities with their crits). It sits over the playfield, so it is text only; the
// outline keeps it legible over sand, snow or daylight terrain. The window that shows it
// lives in the shell.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotkey_overlay/arrow_ledger.hpp"
#include "hotkey_overlay/cast_tally.hpp"
#include "hotkey_overlay/combat_lines.hpp"
#include "hotkey_overlay/panel_row.hpp"
#include "hotkey_overlay/tile_render.hpp"
#include "imaging/image.hpp"
#include "overlay_common/local_time.hpp"

namespace vessik::hotkey {

// Near-black rather than the grid's blue: the anti-aliased fringe of a white glyph blends
// toward the key colour, and a near-black fringe reads as part of the dark outline.
inline constexpr imaging::Rgb CAST_PANEL_KEY{1, 2, 3};

inline constexpr imaging::Rgb PANEL_TEXT{255, 255, 255};
inline constexpr imaging::Rgb PANEL_OUTLINE{0, 0, 0};
inline constexpr imaging::Rgb PANEL_HEADER{206, 206, 206};  // the lines above and the headings
inline constexpr imaging::Rgb PANEL_CAVEAT{198, 186, 150};  // the notes under the header line
inline constexpr imaging::Rgb PANEL_BACKING{46, 44, 40};    // unlocked, so it can be grabbed
inline constexpr imaging::Rgb PANEL_BACKING_BORDER{208, 176, 96};
inline constexpr int COL_GAP_PX = 10;
inline constexpr int ROW_PAD_PX = 2;
inline constexpr int EDGE_PAD_PX = 4;
inline constexpr int MAX_ROWS_DEFAULT = 30;
inline constexpr int DEFAULT_FONT_PX = 11;
inline constexpr int MIN_PANEL_FONT_PX = 7;
// A bigger size in the settings file is a typo; bounded so the picture stays screen-sized.
inline constexpr int MAX_PANEL_FONT_PX = 96;

inline constexpr std::string_view PANEL_FONTS[] = {"segoeui.ttf", "arial.ttf", "tahoma.ttf"};
inline constexpr std::string_view PANEL_BOLD_FONTS[] = {"segoeuib.ttf", "arialbd.ttf", "tahomabd.ttf",
                                                        "segoeui.ttf",  "arial.ttf",   "tahoma.ttf"};

// The character as configured (each word capitalised when the name is written all in
// lower case, as the log file names spell it), " · session from " and the start as HH:MM.
std::string header_line(std::string_view character, LocalTime session_start);

struct PanelLine {
    std::string text;
    bool caveat = false;  // the caveat colour; the first line is in the header colour
    bool operator==(const PanelLine&) const = default;
};

// What the panel says, before any pixel is drawn.
struct PanelTexts {
    std::vector<PanelLine> above;  // header, no-file note, cut rows, arrow footer
    PanelRow heading;              // "Spell" / "Arrows" / "Skill" / "Combat" / "Counts", "session", "today"
    std::vector<PanelRow> rows;    // spells, arrows, skills, abilities
};

// max_rows > 0 keeps the first max_rows spell rows and says how many were cut.
PanelTexts cast_panel_texts(const CastTally& tally, int max_rows, const std::optional<ArrowTally>& arrows,
                            const std::vector<CombatRow>& combat, const std::vector<SkillRow>& skills, bool casts);

// The panel's one picture, never empty (at least 1 × 1): unlocked, on a solid dark backing
// with a gold border; locked, on `background` (the window's key colour) so only the text
// shows. Text at font_px within MIN_PANEL_FONT_PX..MAX_PANEL_FONT_PX, with a one-pixel outline when `outline`.
imaging::RgbImage render_cast_panel(FontShelf& fonts, const CastTally& tally, int font_px, bool outline,
                                    imaging::Rgb background, int max_rows, bool unlocked,
                                    const std::optional<ArrowTally>& arrows, const std::vector<CombatRow>& combat,
                                    const std::vector<SkillRow>& skills, bool casts);

}  // namespace vessik::hotkey
