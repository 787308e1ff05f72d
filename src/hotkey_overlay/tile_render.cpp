/*
 * Renders the hotkey bar's image: each binding becomes a parchment tile with its icon, a category
 * caption and a key-label bar beneath, and the tiles are laid out in a grid with potions first.
 * TileArt holds the data folder and a FontShelf, and caches icons by item id and size, the list of
 * pre-rendered sizes, and the warnings already logged; render_tile asks it for paper, fonts and
 * icons. FontShelf caches loaded faces by first candidate name and sized fonts by name and size.
 * render_overlay_image sizes the canvas through grid_slots and grid_size, pastes each tile and
 * adds the drag chrome when unlocked.
 */
#include "hotkey_overlay/tile_render.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/utf8.hpp"
#include "hotkey_overlay/catalog.hpp"
#include "imaging/draw.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "imaging/rounding.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::hotkey {

namespace fs = std::filesystem;
using imaging::Box;
using imaging::Font;
using imaging::Ink;
using imaging::PointF;
using imaging::Rgb;
using imaging::RgbaImage;

namespace {

const Logger& tile_log() {
    static const Logger log{"hotkey_overlay.tile"};
    return log;
}

struct PotionTint {
    std::string_view item_id;
    Rgb tint;
};
// Searched linearly by exact item id; a potion missing here is drawn in INK by TileArt::icon.
constexpr PotionTint POTION_TINTS[] = {
    {"lesser_heal_potion", {196, 96, 100}},    {"greater_heal_potion", {150, 40, 45}},
    {"full_heal_potion", {94, 24, 30}},        {"lesser_mana_potion", {110, 150, 190}},
    {"greater_mana_potion", {52, 84, 140}},    {"lesser_detoxify_potion", {128, 168, 70}},
    {"greater_detoxify_potion", {58, 110, 60}}, {"invisibility_potion", {104, 62, 132}},
    {"night_vision_potion", {140, 150, 120}},  {"elevate_mind_potion", {176, 122, 30}},
};

// Only 1 to 6 ASCII digits pass, so std::stoi cannot overflow on a size folder's name; "064" also
// passes and reads as 64.
bool all_digits(std::string_view s) {
    return !s.empty() && s.size() <= 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Drops the last character, not just its last byte.
void drop_last_character(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // E.g. for "ab" followed by a two-byte character, the loop removes the continuation byte and
    // this line removes its lead byte.
    if (!text.empty()) text.pop_back();
}

std::optional<RgbaImage> read_icon(TileArt& art, const fs::path& path, int size) {
    Result<RgbaImage> read = imaging::read_image_rgba(path);
    if (!read.ok()) {
        art.warn_once("icon file unreadable: " + path_to_utf8(path) + " (" + read.error() + ")");
        return std::nullopt;
    }
    // An empty image counts as no icon without a warning; an image already size×size is moved out
    // unresized, any other goes through Lanczos.
    if (read->empty()) return std::nullopt;
    if (read->width() == size && read->height() == size) return std::move(read).value();
    return imaging::resize(read.value(), size, size, imaging::Filter::lanczos);
}

void draw_caption(RgbaImage& tile, FontShelf& fonts, const std::string& caption, const TileSizes& sz) {
    const FittedCaption fitted = fit_caption(fonts, caption, sz.tile);
    // fit_caption returns an empty text when even one character is too wide, and then no caption
    // is drawn.
    if (fitted.text.empty()) return;
    const Font font = fonts.get(CAPTION_FONTS, fitted.size_px);
    const imaging::TextBox ink = imaging::text_bbox(font, fitted.text);
    if (ink.empty()) return;
    const int t = sz.tile;
    const int x = (t - ink.width()) / 2;
    // The caption's ink ends just above the inner border line: for a 64 px tile the border is 2
    // and t/24 is 2, so its bottom is at 64 − 3 − 2 = 59.
    const int y = t - (sz.border + 1) - ink.height() - std::max(1, t / 24);
    imaging::draw_text_ink_at(tile, x, y, fitted.text, font, Ink(CAPTION_TEXT));
}

void draw_key_bar(RgbaImage& tile, FontShelf& fonts, const std::string& raw_label, const TileSizes& sz) {
    const int t = sz.tile;
    // The bar fills the rows below the square tile, from y = t to the image's last row, with a 1
    // px border.
    imaging::draw_rectangle(tile, Box{0, t, t - 1, sz.height - 1}, Ink(LABEL_BAR), Ink(LABEL_BAR_BORDER), 1);
    const std::string label = normalize_key_label(raw_label);
    // Label size is the bar height less 6, but at least 9: a 64 px tile has an 18 px bar and a 12
    // px label font.
    const Font font = fonts.get(LABEL_FONTS, std::max(9, sz.bar - 6));
    const imaging::TextBox ink = imaging::text_bbox(font, label);
    if (ink.empty()) return;
    imaging::draw_text_ink_at(tile, (t - ink.width()) / 2, t + (sz.bar - ink.height()) / 2, label, font,
                              Ink(LABEL_TEXT));
}

void draw_unlocked_chrome(RgbaImage& canvas) {
    const int w = canvas.width();
    const int h = canvas.height();
    imaging::draw_rectangle(canvas, Box{0, 0, w - 1, h - 1}, std::nullopt, Ink(UNLOCKED_BORDER), 2);
    // The grip is cut to the canvas when the canvas is smaller; each of the three ridges at 5, 10
    // and 15 px is drawn only if it fits inside.
    const int grip = std::min({GRIP_SIZE_PX, w, h});
    imaging::draw_rectangle(canvas, Box{0, 0, grip - 1, grip - 1},
                            Ink(imaging::with_alpha(GRIP_SHADE, GRIP_SHADE_ALPHA), imaging::Blend::over),
                            Ink(UNLOCKED_BORDER), 1);
    for (const int k : {5, 10, 15})
        if (k < grip) imaging::draw_line(canvas, PointF{2, static_cast<double>(k)}, PointF{static_cast<double>(k), 2},
                                         Ink(GRIP_INK));
}

}  // namespace

std::optional<Rgb> potion_tint(std::string_view item_id) {
    for (const PotionTint& p : POTION_TINTS)
        if (p.item_id == item_id) return p.tint;
    return std::nullopt;
}

// ---------------------------------------------------------------- fonts

FontShelf::FontShelf(std::vector<fs::path> font_dirs, std::vector<fs::path> fallbacks)
    : font_dirs_(std::move(font_dirs)), fallbacks_(std::move(fallbacks)) {}

Font FontShelf::get(std::span<const std::string_view> candidates, double size_px) {
    const std::string first = candidates.empty() ? std::string() : std::string(candidates.front());
    // The cache key uses only the first candidate name and the size, so two lists beginning with
    // the same name share fonts.
    const auto key = std::make_pair(first, size_px);
    if (const auto it = sized_.find(key); it != sized_.end()) return it->second;

    auto face = faces_.find(first);
    if (face == faces_.end()) {
        std::vector<fs::path> paths;
        // Every candidate is tried in every font folder, in order, then the fallbacks; the face is
        // loaded once per first name, and other sizes come from it through with_size.
        for (const std::string_view name : candidates)
            for (const fs::path& dir : font_dirs_) paths.push_back(dir / path_from_utf8(name));
        paths.insert(paths.end(), fallbacks_.begin(), fallbacks_.end());
        face = faces_.emplace(first, Font::load_or_builtin(paths, size_px)).first;
    }
    return sized_.emplace(key, face->second.with_size(size_px)).first->second;
}

// ---------------------------------------------------------------- sizes and icons

TileSizes tile_sizes(int tile_size) {
    TileSizes s;
    s.tile = tile_size;
    // For a 64 px tile: icon floor(46.08) = 46, bar 18, height 82, border max(2, 64/22 = 2) = 2.
    s.icon = static_cast<int>(std::floor(tile_size * 0.72));
    s.bar = tile_size - s.icon;
    s.height = tile_size + s.bar;
    s.border = std::max(2, tile_size / 22);
    return s;
}

TileArt::TileArt(fs::path data_dir, FontShelf fonts) : data_dir_(std::move(data_dir)), fonts_(std::move(fonts)) {}

void TileArt::warn_once(const std::string& text) {
    // Logs a text only the first time this TileArt sees it, so rendering the same tiles again
    // repeats no warning.
    if (warned_.insert(text).second) tile_log().warning(text);
}

Result<std::vector<int>> TileArt::render_sizes() {
    // Cached only on success; after a failure the folder is listed again on the next call.
    if (render_sizes_) return *render_sizes_;
    const fs::path dir = data_dir_ / path_from_utf8(RENDER_DIR);
    std::vector<int> sizes;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return Result<std::vector<int>>::failure("cannot list " + path_to_utf8(dir) + " (" + ec.message() + ")");
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        std::error_code type_ec;
        // Any entry that is not a digit-named folder fails the whole listing rather than being
        // skipped.
        if (!all_digits(name) || !it->is_directory(type_ec))
            return Result<std::vector<int>>::failure(path_to_utf8(dir) + " holds " + name +
                                                     ", which is not a folder named by a pixel size");
        sizes.push_back(std::stoi(name));
    }
    if (ec) return Result<std::vector<int>>::failure("cannot list " + path_to_utf8(dir) + " (" + ec.message() + ")");
    std::sort(sizes.begin(), sizes.end());
    render_sizes_ = sizes;
    return sizes;
}

Result<std::optional<RgbaImage>> TileArt::icon(const std::string& item_id, int size) {
    using Answer = Result<std::optional<RgbaImage>>;
    if (size < 1) return Answer(std::nullopt);
    const auto key = std::make_pair(item_id, size);
    if (const auto it = icons_.find(key); it != icons_.end()) return Answer(it->second);

    std::error_code ec;
    // Every item id ending in "_potion" shares one glyph file, coloured by potion_tint.
    const bool potion = item_id.ends_with("_potion");
    const fs::path glyph = data_dir_ / path_from_utf8(GLYPH_DIR) /
                           path_from_utf8((potion ? std::string(POTION_GLYPH) : item_id) + ".png");
    std::optional<RgbaImage> found;
    // A glyph lends only its alpha: the icon becomes a solid colour, the potion's tint or INK, in
    // the glyph's shape.
    if (fs::is_regular_file(glyph, ec)) {
        if (std::optional<RgbaImage> scaled = read_icon(*this, glyph, size))
            found = imaging::solid_with_alpha(potion_tint(item_id).value_or(INK), imaging::alpha_channel(*scaled));
    } else {
        Result<std::vector<int>> sizes = render_sizes();
        if (!sizes.ok()) return Answer::failure(sizes.error());
        int nearest = size;
        int best = -1;
        // The pre-rendered size nearest the request; on a tie the smaller wins, since sizes are
        // sorted and only a strictly smaller difference replaces. E.g. sizes 32, 48 and a request
        // of 40 read from 32. With no size folders, nearest stays the requested size.
        for (const int s : sizes.value()) {
            const int diff = std::abs(s - size);
            if (best < 0 || diff < best) {
                best = diff;
                nearest = s;
            }
        }
        const fs::path ready = data_dir_ / path_from_utf8(RENDER_DIR) / path_from_utf8(std::to_string(nearest)) /
                               path_from_utf8(item_id + ".png");
        if (fs::is_regular_file(ready, ec)) found = read_icon(*this, ready, size);
    }
    // Only found icons are cached, so a missing file is looked for again on every call.
    if (found) icons_.emplace(key, *found);
    return Answer(std::move(found));
}

// ---------------------------------------------------------------- one tile

int caption_room(int tile_size) { return tile_size - 2 * (tile_sizes(tile_size).border + 1) - 2; }

FittedCaption fit_caption(FontShelf& fonts, std::string caption, int tile_size) {
    const int room = caption_room(tile_size);
    // Starts at 17% of the tile (at least 7 px), steps down to 6 px, then drops trailing
    // characters until the ink fits. E.g. a 64 px tile: room 64 − 6 − 2 = 56, starting size 10.
    int size = std::max(7, static_cast<int>(std::floor(tile_size * 0.17)));
    if (caption.empty()) return {std::move(caption), size};
    const auto width = [&] { return imaging::text_bbox(fonts.get(CAPTION_FONTS, size), caption).width(); };
    while (size > 6 && width() > room) --size;
    while (!caption.empty() && width() > room) drop_last_character(caption);
    return {std::move(caption), size};
}

Result<RgbaImage> render_tile(TileArt& art, const HotkeyBinding& binding, int tile_size) {
    // The size is clamped here, so any value may be passed in.
    const TileSizes sz = tile_sizes(std::clamp(tile_size, MIN_TILE_PX, MAX_TILE_PX));
    const int t = sz.tile;
    const Resolution resolution = resolve_binding(binding);
    // An unresolved binding warns once per distinct message and still renders with the item id its
    // resolution gave.
    if (std::optional<std::string> warning = unresolved_binding_warning(binding, resolution)) art.warn_once(*warning);
    const std::string caption = category_caption(resolution.entry, binding.binding_type, binding.payload);

    RgbaImage tile(t, sz.height);
    // Paper is picked by tile size and by a seed made from the key label and item id.
    imaging::paste(tile, imaging::to_rgba(art.papers().get(t, tile_seed(binding.key_label, resolution.item_id))), 0, 0);

    const int w = sz.border;
    imaging::draw_rectangle(tile, Box{0, 0, t - 1, t - 1}, std::nullopt, Ink(PARCHMENT_BORDER), w);
    imaging::draw_rectangle(tile, Box{w + 1, w + 1, t - 1 - (w + 1), t - 1 - (w + 1)}, std::nullopt,
                            Ink(PARCHMENT_SCORCH), 1);

    Result<std::optional<RgbaImage>> icon = art.icon(resolution.item_id, sz.icon);
    // Only a failure to list the render folders fails the tile; a missing icon file just leaves
    // its space empty.
    if (!icon.ok()) return Result<RgbaImage>::failure(icon.error());
    if (icon.value()) {
        // The icon's top sits at 3% of the tile but clear of the border lines: y = 4 for a 64 px
        // tile with border 2.
        const int y = std::max(w + 2, static_cast<int>(std::floor(t * 0.03)));
        imaging::alpha_composite(tile, *icon.value(), (t - sz.icon) / 2, y);
    } else {
        art.warn_once("icon file missing for " + binding.key_label + " (" + resolution.item_id +
                      ") — leaving its icon empty");
    }

    draw_caption(tile, art.fonts(), caption, sz);
    draw_key_bar(tile, art.fonts(), binding.key_label, sz);
    return tile;
}

// ---------------------------------------------------------------- the grid

bool is_potion(const HotkeyBinding& binding) {
    // Only an ABILITY payload whose catalog entry has category "potion" counts; TEXT bindings
    // never do.
    if (binding.binding_type != "ABILITY") return false;
    const Resolution r = resolve_ability(binding.payload);
    return r.entry && r.entry->category == "potion";
}

std::pair<std::vector<HotkeyBinding>, std::vector<HotkeyBinding>> split_potions_first(
    const std::vector<HotkeyBinding>& bindings) {
    std::pair<std::vector<HotkeyBinding>, std::vector<HotkeyBinding>> parts;
    for (const HotkeyBinding& b : bindings) (is_potion(b) ? parts.first : parts.second).push_back(b);
    return parts;
}

std::vector<std::optional<HotkeyBinding>> grid_slots(const std::vector<HotkeyBinding>& bindings, int columns) {
    const std::size_t c = static_cast<std::size_t>(std::max(1, columns));
    auto [potions, rest] = split_potions_first(bindings);
    std::vector<std::optional<HotkeyBinding>> slots(potions.begin(), potions.end());
    // Blank slots pad the potions to a full row so the rest begin on a new row: 3 potions and 4
    // others in 2 columns give three potions, one blank, then the four.
    if (!potions.empty() && !rest.empty())
        while (slots.size() % c != 0) slots.emplace_back(std::nullopt);
    slots.insert(slots.end(), rest.begin(), rest.end());
    return slots;
}

GridSize grid_size(int slot_count, int tile_size, int gap, int columns) {
    const TileSizes sz = tile_sizes(tile_size);
    GridSize g;
    g.columns = std::max(1, columns);
    // Rows round up, so 7 slots in 3 columns make 3 rows; zero slots give height 0 but still the
    // full width of the columns.
    g.rows = (std::max(0, slot_count) + g.columns - 1) / g.columns;
    g.width = g.columns * sz.tile + (g.columns - 1) * gap;
    g.height = g.rows > 0 ? g.rows * sz.height + (g.rows - 1) * gap : 0;
    return g;
}

Result<std::optional<RgbaImage>> render_overlay_image(TileArt& art, const std::vector<HotkeyBinding>& bindings,
                                                      int tile_size, int gap, int columns, bool unlocked) {
    using Answer = Result<std::optional<RgbaImage>>;
    if (bindings.empty()) return Answer(std::nullopt);
    const int t = std::clamp(tile_size, MIN_TILE_PX, MAX_TILE_PX);
    const int g = std::clamp(gap, 0, MAX_GAP_PX);
    const int c = std::clamp(columns, 1, MAX_COLUMNS);
    const TileSizes sz = tile_sizes(t);

    // Slots fill row by row; an empty slot is skipped, leaving its cell undrawn.
    const std::vector<std::optional<HotkeyBinding>> slots = grid_slots(bindings, c);
    const GridSize size = grid_size(static_cast<int>(slots.size()), t, g, c);
    RgbaImage canvas(size.width, size.height);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) continue;
        Result<RgbaImage> tile = render_tile(art, *slots[i], t);
        if (!tile.ok()) return Answer::failure(tile.error());
        const int row = static_cast<int>(i) / c;
        const int column = static_cast<int>(i) % c;
        // Slot 4 in 3 columns of 64 px tiles with gap 4 is at x = 68, y = 82 + 4 = 86.
        imaging::paste(canvas, tile.value(), column * (t + g), row * (sz.height + g));
    }
    if (unlocked) draw_unlocked_chrome(canvas);
    return Answer(std::move(canvas));
}

// ---------------------------------------------------------------- the note

RgbaImage render_note_image(TileArt& art, const std::vector<std::string>& lines, int tile_size) {
    const int t = std::clamp(tile_size, MIN_TILE_PX, MAX_TILE_PX);
    // A fifth of the tile, at least 11 px; lines are 1.45 font heights apart, so a 64 px tile
    // gives 12 px text on 17 px lines with an 8 px margin.
    const int font_px = std::max(11, t / 5);
    const Font font = art.fonts().get(CAPTION_FONTS, font_px);
    const int line_height = static_cast<int>(std::floor(font_px * 1.45));
    const int margin = std::max(8, t / 8);
    double widest = 0.0;
    for (const std::string& line : lines) widest = std::max(widest, imaging::text_length(font, line));
    const int width = static_cast<int>(std::floor(widest)) + 2 * margin;
    const int height = line_height * static_cast<int>(lines.size()) + 2 * margin;

    // One square sheet, as large as the note's longer side, is cropped to the note's size.
    const imaging::RgbImage& paper = art.papers().get(std::max(width, height), NOTE_SEED);
    RgbaImage note = imaging::to_rgba(imaging::crop(paper, imaging::Rect{0, 0, width, height}));
    imaging::draw_rectangle(note, Box{0, 0, width - 1, height - 1}, std::nullopt, Ink(PARCHMENT_BORDER), 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
        imaging::draw_text(note, PointF{static_cast<double>(margin), static_cast<double>(margin + static_cast<int>(i) * line_height)},
                           lines[i], font, Ink(INK));
    return note;
}

// ---------------------------------------------------------------- grip

bool grip_contains(int x, int y) { return x >= 0 && x < GRIP_SIZE_PX && y >= 0 && y < GRIP_SIZE_PX; }

int columns_after_drag(int columns_at_press, int dx, int step_px, int max_columns) {
    // Dragging left (negative dx) widens the bar: 6 columns of 68 px and dx = −100 give 508 / 68 ≈
    // 7.47, rounded to 7; exact halves round to even.
    const double step = std::max(1, step_px);
    const double width_at_press = static_cast<double>(columns_at_press) * step;
    const double columns = imaging::round_half_even((width_at_press - static_cast<double>(dx)) / step);
    const double upper = std::max(1, max_columns);
    // Clamped to 1 through max_columns, which is itself raised to at least 1.
    return static_cast<int>(std::clamp(columns, 1.0, upper));
}

}  // namespace vessik::hotkey
