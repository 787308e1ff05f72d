#pragma once
// The hotkey bar's picture: one parchment tile per binding of the dump (icon, caption, the
// key in a grey bar), potions on the top row or rows and everything else after them; the
// border and resize grip the grid shows while the overlays are unlocked; and the note that
// stands in for the grid when there is nothing to show. Only pictures with alpha come out
// of here; the window, its placement and its colour key belong to the app.
//
// The fonts are the system's, looked up by file name (FontShelf), also used by the cast
// panel.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "hotkey_overlay/hotkeys_dump.hpp"
#include "hotkey_overlay/tile_texture.hpp"
#include "imaging/image.hpp"
#include "imaging/text.hpp"

namespace vessik::hotkey {

inline constexpr imaging::Rgb INK{69, 48, 27};
inline constexpr imaging::Rgb CAPTION_TEXT{94, 66, 38};
inline constexpr imaging::Rgb LABEL_BAR{222, 222, 222};
inline constexpr imaging::Rgb LABEL_BAR_BORDER{60, 60, 60};
inline constexpr imaging::Rgb LABEL_TEXT{0, 0, 0};
inline constexpr imaging::Rgb UNLOCKED_BORDER{208, 176, 96};
inline constexpr imaging::Rgb GRIP_SHADE{46, 44, 40};
inline constexpr std::uint8_t GRIP_SHADE_ALPHA = 220;
inline constexpr imaging::Rgb GRIP_INK{250, 236, 190};

// The resize grip: the square of this side at the grid's top-left corner. The same square
// is painted and hit-tested.
inline constexpr int GRIP_SIZE_PX = 22;

// The colour a potion's flask glyph is filled with; none for an item that is no potion of
// the table.
std::optional<imaging::Rgb> potion_tint(std::string_view item_id);

// Where the icon files lie inside the data folder.
inline constexpr std::string_view GLYPH_DIR = "icons/licensed";
inline constexpr std::string_view RENDER_DIR = "icons/render";
inline constexpr std::string_view POTION_GLYPH = "potion_flask";

// Font files by name, the first that loads winning.
inline constexpr std::string_view LABEL_FONTS[] = {"segoeui.ttf", "arial.ttf", "tahoma.ttf"};
inline constexpr std::string_view CAPTION_FONTS[] = {"georgia.ttf", "times.ttf",  "constan.ttf",
                                                     "segoeui.ttf", "arial.ttf", "tahoma.ttf"};

// Fonts looked up by file name in a list of folders (the system's Fonts folder), then in
// the fallback files (the shipped DejaVu Sans), then the image library's built-in font, so
// text is never lost. Faces are loaded once per candidate list and sized on request;
// sized fonts are kept per (first candidate, size) for the life of the process.
class FontShelf {
public:
    explicit FontShelf(std::vector<std::filesystem::path> font_dirs = {},
                       std::vector<std::filesystem::path> fallbacks = {});
    imaging::Font get(std::span<const std::string_view> candidates, double size_px);

private:
    std::vector<std::filesystem::path> font_dirs_;
    std::vector<std::filesystem::path> fallbacks_;
    std::map<std::string, imaging::Font, std::less<>> faces_;
    std::map<std::pair<std::string, double>, imaging::Font> sized_;
};

// Sizes of one tile of side T: icon I = floor(0.72 T), key bar L = T − I, tile T × (T + L),
// outer border W = max(2, T div 22). For T = 64: I = 46, L = 18, 64 × 82, W = 2.
struct TileSizes {
    int tile = 0;
    int icon = 0;
    int bar = 0;
    int height = 0;
    int border = 0;
    friend bool operator==(const TileSizes&, const TileSizes&) = default;
};
TileSizes tile_sizes(int tile_size);

// Values from the settings file are used within these bounds: beyond them a value is a
// typo, and the picture would be the size of a wall.
inline constexpr int MIN_TILE_PX = 8;
inline constexpr int MAX_TILE_PX = 512;
inline constexpr int MAX_GAP_PX = 512;
inline constexpr int MAX_COLUMNS = 256;

// The shipped icons and the caches of one process: fonts, papers, and icons already
// loaded and scaled.
class TileArt {
public:
    TileArt(std::filesystem::path data_dir, FontShelf fonts);

    FontShelf& fonts() { return fonts_; }
    PaperCache& papers() { return papers_; }

    // The icon of `item_id` at size × size: the glyph of icons/licensed tinted as one
    // colour (potions share the flask glyph), else the ready-drawn icon of icons/render at
    // the nearest size (the smaller on a tie). None when neither file exists. Fails when
    // icons/render is needed and cannot be listed or holds anything but folders named by
    // whole numbers.
    Result<std::optional<imaging::RgbaImage>> icon(const std::string& item_id, int size);
    // The numbered sizes of icons/render, ascending.
    Result<std::vector<int>> render_sizes();

    // Logs a warning on "hotkey_overlay.tile" the first time only, until forget_warnings():
    // the grid is drawn again on every layout change and grip drag step, and one unknown
    // binding or missing icon need not fill the log.
    void warn_once(const std::string& text);
    // New bindings (a new dump): their warnings are said again.
    void forget_warnings() { warned_.clear(); }

private:
    std::filesystem::path data_dir_;
    FontShelf fonts_;
    PaperCache papers_;
    std::optional<std::vector<int>> render_sizes_;
    std::map<std::pair<std::string, int>, imaging::RgbaImage> icons_;
    std::set<std::string, std::less<>> warned_;
};

// The caption as a tile of side T shows it: at max(7, floor(0.17 T)) px, shrunk a pixel
// at a time while wider than the room inside the inner line (down to 6 px), then cut
// character by character from its end until it fits.
struct FittedCaption {
    std::string text;
    int size_px = 0;
    bool operator==(const FittedCaption&) const = default;
};
FittedCaption fit_caption(FontShelf& fonts, std::string caption, int tile_size);
// The widest a caption may be: T − 2(W + 1) − 2.
int caption_room(int tile_size);

// One tile. Fails only as TileArt::icon does. An unknown binding or a missing icon is
// warned about through art.warn_once.
Result<imaging::RgbaImage> render_tile(TileArt& art, const HotkeyBinding& binding, int tile_size);

// A potion is an ABILITY that resolves to a catalog entry of category potion; each part
// keeps the dump's order.
bool is_potion(const HotkeyBinding& binding);
std::pair<std::vector<HotkeyBinding>, std::vector<HotkeyBinding>> split_potions_first(
    const std::vector<HotkeyBinding>& bindings);

// The grid's slots in reading order: the potions, then (only when there are both potions
// and other bindings) empty slots up to the next multiple of `columns`, then the rest.
std::vector<std::optional<HotkeyBinding>> grid_slots(const std::vector<HotkeyBinding>& bindings, int columns);

struct GridSize {
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const GridSize&, const GridSize&) = default;
};
// Always `columns` wide, however few slots there are.
GridSize grid_size(int slot_count, int tile_size, int gap, int columns);

// The whole grid, or none for an empty list (the caller then shows the note). Unlocked, the
// border and the grip are drawn over the finished grid, so no tile moves. Tile size, gap
// and columns are used within the bounds above (at least one column).
Result<std::optional<imaging::RgbaImage>> render_overlay_image(TileArt& art,
                                                               const std::vector<HotkeyBinding>& bindings,
                                                               int tile_size, int gap, int columns, bool unlocked);

// The parchment note with one line of text per entry.
imaging::RgbaImage render_note_image(TileArt& art, const std::vector<std::string>& lines, int tile_size);

// Whether a point relative to the grid window lies in the grip.
bool grip_contains(int x, int y);

// The column count a grip drag lands on: the grid's width at the press less dx, in steps
// (tile size + gap) rounded to the nearest (halves to even), within 1..max(1, max_columns).
// The grid is anchored at its bottom-right corner, so dragging left widens it.
int columns_after_drag(int columns_at_press, int dx, int step_px, int max_columns);

}  // namespace vessik::hotkey
