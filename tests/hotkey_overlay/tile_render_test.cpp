/*
 * Tests how the hotkey bar draws its tiles, grid and note. tile_sizes derives the tile's measures
 * from its side. tile_seed chooses the paper texture, so the same key and item always give the
 * same pixels. grid_slots puts potions first, and grid_size and render_overlay_image lay the tiles
 * out. TileArt holds the fonts and icon folders and keeps caches and warnings between renders. The
 * fixture builds a private data folder with two glyphs and a ready-drawn generic icon at sizes 32
 * and 48, and it captures the log so warnings can be counted.
 */
#include "hotkey_overlay/tile_render.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/png_io.hpp"
#include "test_support.hpp"

namespace vessik::hotkey {
namespace {

namespace fs = std::filesystem;
using imaging::Rgb;
using imaging::Rgba;
using imaging::RgbaImage;
using B = HotkeyBinding;

// Fonts come from the real data folder rather than the scratch one, so the caption widths measured
// here match the ones the renderer uses.
FontShelf test_fonts() { return FontShelf({}, {fs::path(VESSIK_DATA_DIR) / "fonts" / "DejaVuSans.ttf"}); }

// A round glyph: opaque inside a circle, transparent outside, in a colour the tint must
// replace.
RgbaImage disc_glyph(int size) {
    RgbaImage glyph(size, size);
    // For size 40, c is 19.5. A pixel is opaque when its squared distance from the centre is at
    // most 0.8 × 19.5², about 304, so the disc stops short of the edges and the corners stay
    // transparent.
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x - c) * (x - c) + (y - c) * (y - c) <= c * c * 0.8) glyph.at(x, y) = Rgba{10, 200, 10, 255};
    return glyph;
}

// A fully opaque square of one colour, which reaches the tile unchanged wherever the icon is
// sampled.
RgbaImage solid(int size, Rgb colour) { return RgbaImage(size, size, imaging::with_alpha(colour)); }

// A data folder of its own: glyphs for a few ids, ready-drawn icons at sizes 32 and 48.
class TileRenderTest : public ::testing::Test {
protected:
    // Glyphs go under icons/licensed by id, and ready-drawn icons under icons/render/<size>. The
    // two generic icons differ in colour, so a sampled pixel shows which size was chosen.
    void SetUp() override {
        glyph("magic_arrow");
        glyph("potion_flask");
        ready(32, "generic", Rgb{0, 0, 255});
        ready(48, "generic", Rgb{255, 0, 0});
    }
    void glyph(const std::string& id) {
        fs::create_directories(scratch_ / "icons/licensed");
        ASSERT_TRUE(imaging::write_png(scratch_ / "icons/licensed" / (id + ".png"), disc_glyph(40)));
    }
    void ready(int size, const std::string& id, Rgb colour) {
        const fs::path dir = scratch_ / "icons/render" / std::to_string(size);
        fs::create_directories(dir);
        ASSERT_TRUE(imaging::write_png(dir / (id + ".png"), solid(size, colour)));
    }
    // Each call returns a new TileArt with nothing cached yet.
    TileArt art() { return TileArt(scratch_.path(), test_fonts()); }
    static Rgba icon_centre(const RgbaImage& tile, int tile_size) {
        const TileSizes sz = tile_sizes(tile_size);
        // For a 64 px tile, a border of 2 and 64 × 3 / 100 = 1 give a top of 4. With an icon of
        // 46, the sample lands at (32, 27).
        const int y = std::max(sz.border + 2, tile_size * 3 / 100);
        return tile.at(tile_size / 2, y + sz.icon / 2);
    }

    test::ScratchDir scratch_;
    test::LogCapture log_;
};

// Five measures per side. The fourth is the side plus the third (64 + 18 = 82, 100 + 28 = 128),
// matching the 82 px height of a 64 px tile.
TEST(TileSizes, FollowFromTheTileSide) {
    const struct {
        int t;
        TileSizes expected;
    } cases[] = {
        {64, {64, 46, 18, 82, 2}},
        {44, {44, 31, 13, 57, 2}},
        {22, {22, 15, 7, 29, 2}},
        {100, {100, 72, 28, 128, 4}},
        {66, {66, 47, 19, 85, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(tile_sizes(c.t), c.expected) << c.t;
}

TEST(TileSeed, IsTheCrcOfKeyAndItemWithNonAsciiAsQuestionMarks) {
    EXPECT_EQ(tile_seed("F1", "magic_arrow"), 2554276778u);  // zlib.crc32(b"F1|magic_arrow")
    // "é" is one character (two bytes in UTF-8): one "?".
    EXPECT_EQ(tile_seed("F\xc3\xa9", "x"), 1834530212u);  // zlib.crc32(b"F?|x")
    // Changing only the key changes the seed, so each key gets its own paper.
    EXPECT_NE(tile_seed("F1", "magic_arrow"), tile_seed("F2", "magic_arrow"));
}

TEST(PaperTexture, SameSeedSamePixelsOtherSeedOtherPaper) {
    const imaging::RgbImage a = paper_texture(64, 1234);
    EXPECT_EQ(a.width(), 64);
    EXPECT_EQ(a.height(), 64);
    // The same seed gives equal images and the next seed a different one, so the texture depends
    // only on size and seed.
    EXPECT_EQ(paper_texture(64, 1234), a);
    EXPECT_NE(paper_texture(64, 1235), a);
    // The vignette darkens the edge against the middle.
    const auto lum = [](Rgb p) { return p.r + p.g + p.b; };
    // A loose check: the edge's channel sum must stay below the middle's sum plus 40.
    EXPECT_LT(lum(a.at(0, 32)), lum(a.at(32, 32)) + 40);
    PaperCache cache;
    const imaging::RgbImage* first = &cache.get(64, 1234);
    // The cache returns the same object for a repeated size and seed, so each texture is built
    // once.
    EXPECT_EQ(&cache.get(64, 1234), first) << "made once per size and seed";
    EXPECT_EQ(*first, a);
    // Size 0 gives an empty image rather than a failure.
    EXPECT_TRUE(paper_texture(0, 1).empty());
}

// Only ABILITY payloads count as potions, and they come first. If they leave their row
// part-filled, empty slots pad it to the column count before the others start. With three potions
// and six columns, three empties follow, and the five others fill slots 6 to 10. There is no
// padding after the last row.
TEST(GridSlots, PotionsFirstThenTheRestOnAFreshRow) {
    const B p1{"F1", "ABILITY", "Greater Heal Potion"}, p2{"F2", "ABILITY", "Lesser Mana Potion"},
        p3{"F3", "ABILITY", "Invisibility Potion"};
    const B o1{"1", "ABILITY", "Magic Arrow"}, o2{"2", "TEXT", "/Hiding"}, o3{"3", "ABILITY", "Fireball"},
        o4{"4", "TEXT", "hello"}, o5{"5", "ABILITY", "Nothing Known"};
    // A potion only as an ABILITY: the same words typed as chat are no potion.
    const B chat_potion{"6", "TEXT", "Greater Heal Potion"};
    // An empty optional named _, so the expected slot lists read like a grid.
    const std::optional<B> _;
    const struct {
        const char* name;
        std::vector<B> bindings;
        int columns;
        std::vector<std::optional<B>> slots;
    } cases[] = {
        {"three potions, five others, six columns", {o1, p1, o2, p2, o3, o4, p3, o5}, 6,
         {p1, p2, p3, _, _, _, o1, o2, o3, o4, o5}},
        {"only potions", {p1, p2, p3}, 6, {p1, p2, p3}},
        {"no potions", {o1, o2, chat_potion}, 2, {o1, o2, chat_potion}},
        {"potions filling their row", {p1, o1, p2}, 2, {p1, p2, o1}},
        {"columns below one count as one", {p1, o1}, 0, {p1, o1}},
    };
    for (const auto& c : cases) EXPECT_EQ(grid_slots(c.bindings, c.columns), c.slots) << c.name;
    const auto [potions, rest] = split_potions_first({o1, p1, chat_potion, p2});
    EXPECT_EQ(potions, (std::vector<B>{p1, p2}));
    EXPECT_EQ(rest, (std::vector<B>{o1, chat_potion}));
}

// Width always spans the full column count: 6 × 64 + 5 × 4 = 404, even for two slots. Height is
// rows × 82 plus the gaps between rows, 2 × 82 + 4 = 168. Zero slots give zero rows and zero
// height.
TEST(GridSize, AlwaysCountsTheFullColumnCount) {
    const struct {
        int slots, tile, gap, columns;
        GridSize expected;
    } cases[] = {
        {8, 64, 4, 6, {6, 2, 404, 168}},
        {2, 64, 4, 6, {6, 1, 404, 82}},
        {11, 64, 4, 6, {6, 2, 404, 168}},
        {3, 48, 0, 1, {1, 3, 48, 186}},
        {0, 64, 4, 6, {6, 0, 404, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(grid_size(c.slots, c.tile, c.gap, c.columns), c.expected) << c.slots;
}

TEST(GripDrag, ColumnsRoundToTheNearestStepWithinBounds) {
    const int step = 64 + 4;
    const struct {
        int at_press, dx, step, max_columns, expected;
    } cases[] = {
        {4, -step * 5 / 2, step, 8, 6},  // 6.5 rounds to the even 6
        {4, -step * 7 / 2, step, 8, 8},  // 7.5 rounds to 8
        {4, step * 10, step, 8, 1},
        {4, -step * 10, step, 8, 8},
        {4, 0, step, 8, 4},
        {4, step / 2 - 1, step, 8, 4},
        {4, step / 2 + 1, step, 8, 3},
        {3, -50, 0, 100, 53},  // a step below one counts as one
        {3, -5, step, 0, 1},   // no bindings and no columns: one
    };
    for (const auto& c : cases)
        EXPECT_EQ(columns_after_drag(c.at_press, c.dx, c.step, c.max_columns), c.expected)
            << c.at_press << " " << c.dx << " " << c.step << " " << c.max_columns;
}

// The grip is the 22 × 22 square at the top-left, with x and y from 0 to 21 inclusive.
TEST(GripDrag, GripIsTheTopLeftSquare) {
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {21, 21, true}, {22, 0, false}, {0, 22, false}, {-1, 5, false}, {5, -1, false}};
    for (const auto& c : cases) EXPECT_EQ(grip_contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

// Equal pixels from a reused TileArt and from a fresh one show that caching never changes the
// drawing. A 64 px tile is 82 px tall.
TEST_F(TileRenderTest, SameBindingGivesIdenticalPixelsOnEveryCall) {
    TileArt first = art();
    const B binding{"CTRL 9", "ABILITY", "Magic Arrow"};
    const Result<RgbaImage> a = render_tile(first, binding, 64);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->width(), 64);
    EXPECT_EQ(a->height(), 82);
    EXPECT_EQ(render_tile(first, binding, 64).value(), a.value()) << "from the caches";
    TileArt fresh = art();
    EXPECT_EQ(render_tile(fresh, binding, 64).value(), a.value()) << "drawn anew";
    // Another key gives other paper under the same icon.
    EXPECT_NE(render_tile(first, B{"F1", "ABILITY", "Magic Arrow"}, 64).value(), a.value());
}

// The glyph's own green is replaced: the icon's centre takes INK for an ordinary ability and a
// colour of its own for each potion. potion_tint works on the item id and returns nullopt for
// anything that is not a potion.
TEST_F(TileRenderTest, GlyphsAreTintedSilhouettes) {
    TileArt tiles = art();
    const struct {
        B binding;
        Rgb tint;
    } cases[] = {
        {{"F1", "ABILITY", "Magic Arrow"}, INK},
        {{"F2", "ABILITY", "Greater Heal Potion"}, Rgb{150, 40, 45}},
        {{"F3", "ABILITY", "Lesser Mana Potion"}, Rgb{110, 150, 190}},
    };
    for (const auto& c : cases) {
        const Result<RgbaImage> tile = render_tile(tiles, c.binding, 64);
        ASSERT_TRUE(tile.ok()) << tile.error();
        EXPECT_EQ(icon_centre(tile.value(), 64), imaging::with_alpha(c.tint)) << c.binding.payload;
    }
    EXPECT_EQ(potion_tint("night_vision_potion"), (Rgb{140, 150, 120}));
    EXPECT_EQ(potion_tint("magic_arrow"), std::nullopt);
}

TEST_F(TileRenderTest, ReadyDrawnIconOfTheNearestSizeSmallerOnATie) {
    // Icon size 46: 48 is nearer than 32.
    TileArt tiles = art();
    const B unknown{"F9", "ABILITY", "Nothing Known"};
    EXPECT_EQ(icon_centre(render_tile(tiles, unknown, 64).value(), 64), (Rgba{255, 0, 0, 255}));
    // Sizes 44 and 48 around 46: the smaller wins.
    ready(44, "generic", Rgb{0, 255, 0});
    // Built after the 44 px icon is written, so this TileArt sees it. 44 and 48 are then both 2
    // away from 46.
    TileArt with_tie = art();
    EXPECT_EQ(icon_centre(render_tile(with_tie, unknown, 64).value(), 64), (Rgba{0, 255, 0, 255}));
}

TEST_F(TileRenderTest, MissingIconLeavesThePaperAndWarns) {
    TileArt tiles = art();
    const B binding{"F4", "ABILITY", "Fireball"};  // no glyph, no ready-drawn icon
    const Result<RgbaImage> tile = render_tile(tiles, binding, 64);
    ASSERT_TRUE(tile.ok()) << tile.error();
    const Rgba centre = icon_centre(tile.value(), 64);
    EXPECT_EQ(centre.a, 255);
    EXPECT_NEAR(centre.r, PARCHMENT.r, 30) << "paper, not an icon";
    // The warning must name the item id in lower case, along with the logger and level.
    bool warned = false;
    for (const std::string& line : log_.lines())
        warned = warned || (line.find("hotkey_overlay.tile WARNING") != std::string::npos &&
                            line.find("icon file missing") != std::string::npos && line.find("fireball") != std::string::npos);
    EXPECT_TRUE(warned);
}

// Three renders at two sizes, one of them unlocked, still warn only once per binding.
// forget_warnings() clears that memory, so the next render warns again.
TEST_F(TileRenderTest, RedrawsWarnOnceUntilTheBindingsChange) {
    TileArt tiles = art();
    const std::vector<HotkeyBinding> bindings = {{"F4", "ABILITY", "Fireball"},        // no icon file
                                                 {"F6", "ABILITY", "Summon Dragon"},   // unknown
                                                 {"F1", "ABILITY", "Magic Arrow"}};
    const auto count = [&](std::string_view text) {
        return std::count_if(log_.lines().begin(), log_.lines().end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // The last argument unlocks the chrome only for size 48, so neither a size change nor
    // unlocking brings the warnings back.
    for (const int size : {64, 48, 64}) ASSERT_TRUE(render_overlay_image(tiles, bindings, size, 4, 6, size == 48).ok());
    EXPECT_EQ(count("icon file missing for F4 (fireball)"), 1);
    EXPECT_EQ(count("unknown ABILITY 'Summon Dragon' bound to F6"), 1);

    tiles.forget_warnings();
    ASSERT_TRUE(render_overlay_image(tiles, bindings, 64, 4, 6, false).ok());
    EXPECT_EQ(count("icon file missing for F4 (fireball)"), 2);
    EXPECT_EQ(count("unknown ABILITY 'Summon Dragon' bound to F6"), 2);
}

// A stray file in icons/render makes a drawing that needs a ready-drawn icon fail, and the error
// names the file. A binding with a glyph still draws. With the folder removed, the ready-drawn
// case fails too.
TEST_F(TileRenderTest, BrokenRenderFolderFailsTheDrawing) {
    const B needs_render{"F4", "ABILITY", "Fireball"};
    const B has_glyph{"F1", "ABILITY", "Magic Arrow"};
    testing::write_text(scratch_ / "icons/render/readme.txt", "not a size");
    TileArt stray = art();
    const auto drawn = render_overlay_image(stray, {needs_render}, 64, 4, 6, false);
    ASSERT_FALSE(drawn.ok());
    EXPECT_NE(drawn.error().find("readme.txt"), std::string::npos) << drawn.error();
    EXPECT_TRUE(render_overlay_image(stray, {has_glyph}, 64, 4, 6, false).ok()) << "a glyph needs no listing";

    fs::remove_all(scratch_ / "icons/render");
    TileArt missing = art();
    EXPECT_FALSE(render_overlay_image(missing, {needs_render}, 64, 4, 6, false).ok());
}

TEST_F(TileRenderTest, GridPlacesTilesAndLeavesEmptySlotsTransparent) {
    TileArt tiles = art();
    std::vector<B> bindings = {{"1", "ABILITY", "Magic Arrow"}, {"2", "ABILITY", "Greater Heal Potion"},
                               {"3", "TEXT", "hello"},          {"4", "ABILITY", "Lesser Mana Potion"},
                               {"5", "ABILITY", "Fireball"},    {"6", "ABILITY", "Invisibility Potion"},
                               {"7", "ABILITY", "Poison"},      {"8", "ABILITY", "Weaken"}};
    const auto grid = render_overlay_image(tiles, bindings, 64, 4, 6, false);
    ASSERT_TRUE(grid.ok()) << grid.error();
    ASSERT_TRUE(grid.value());
    const RgbaImage& image = *grid.value();
    EXPECT_EQ(image.width(), 404);
    EXPECT_EQ(image.height(), 168);
    // Row one: three potions, then three empty slots; row two: the five others.
    const auto slot_alpha = [&](int row, int column) { return image.at(column * 68 + 32, row * 86 + 40).a; };
    for (int column = 0; column < 3; ++column) EXPECT_EQ(slot_alpha(0, column), 255) << column;
    for (int column = 3; column < 6; ++column) EXPECT_EQ(slot_alpha(0, column), 0) << column;
    for (int column = 0; column < 5; ++column) EXPECT_EQ(slot_alpha(1, column), 255) << column;
    EXPECT_EQ(slot_alpha(1, 5), 0);
    // Tile 0 ends at x = 63, so x = 65 falls in the gap between the first and second columns.
    EXPECT_EQ(image.at(65, 40).a, 0) << "the gap is transparent";
    // The first potion's tile is the tile drawn alone.
    const RgbaImage first = render_tile(tiles, bindings[1], 64).value();
    // The first slot holds the first potion, bindings[1], so its 64 × 82 crop must equal that tile
    // drawn alone.
    EXPECT_EQ(imaging::crop(image, imaging::Rect{0, 0, 64, 82}), first);

    const auto two = render_overlay_image(tiles, {bindings[0], bindings[2]}, 64, 4, 6, false);
    EXPECT_EQ(two.value()->width(), 404) << "six tiles wide for two bindings";
    EXPECT_FALSE(render_overlay_image(tiles, {}, 64, 4, 6, false).value()) << "no bindings, no image";
}

// Unlocking keeps the canvas size and adds only a border round the whole canvas and a grip at the
// top-left. Everything outside those matches the locked image.
TEST_F(TileRenderTest, UnlockingAddsBorderAndGripWithoutMovingATile) {
    TileArt tiles = art();
    const std::vector<B> bindings = {{"1", "ABILITY", "Magic Arrow"}, {"2", "ABILITY", "Fireball"}};
    const RgbaImage locked = *render_overlay_image(tiles, bindings, 64, 4, 3, false).value();
    const RgbaImage unlocked = *render_overlay_image(tiles, bindings, 64, 4, 3, true).value();
    ASSERT_EQ(unlocked.width(), locked.width());
    ASSERT_EQ(unlocked.height(), locked.height());
    const Rgba border = imaging::with_alpha(UNLOCKED_BORDER);
    // The border runs round the whole canvas, empty slots included.
    for (const auto& [x, y] : {std::pair{0, 40}, {1, 40}, {locked.width() - 1, 40}, {locked.width() - 2, 81},
                               {170, 0}, {170, locked.height() - 1}})
        EXPECT_EQ(unlocked.at(x, y), border) << x << "," << y;
    // Column 2 starts at 2 × 68 = 136, so x = 170 falls in the empty third slot, which is
    // transparent when locked.
    EXPECT_EQ(locked.at(170, 40).a, 0);
    // The grip: shade inside its outline, hatch lines from (2, k) to (k, 2).
    EXPECT_EQ(unlocked.at(21, 10), border);
    EXPECT_EQ(unlocked.at(10, 21), border);
    // Hatch lines run from (2, k) to (k, 2), so (5, 2) and (2, 15) lie on them. (21, 10) and (10,
    // 21) lie on the grip's outline.
    EXPECT_EQ(unlocked.at(5, 2), imaging::with_alpha(GRIP_INK));
    EXPECT_EQ(unlocked.at(2, 15), imaging::with_alpha(GRIP_INK));
    const Rgba shade = unlocked.at(18, 18);
    EXPECT_LT(shade.r, 80) << "dark grip over the first tile";
    EXPECT_EQ(shade.a, 255);
    // Outside the chrome nothing changed.
    EXPECT_EQ(imaging::crop(unlocked, imaging::Rect{22, 22, 60, 80}), imaging::crop(locked, imaging::Rect{22, 22, 60, 80}));
}

// fit_caption first lowers the font size, to 6 px for the long text, and only then cuts characters
// off the end until the text fits caption_room. That room is 56 px for a 64 px tile; a short word
// keeps 10 px.
TEST_F(TileRenderTest, CaptionsShrinkThenLoseTheirEnd) {
    FontShelf fonts = test_fonts();
    const FittedCaption short_caption = fit_caption(fonts, "Poison", 64);
    EXPECT_EQ(short_caption, (FittedCaption{"Poison", 10}));
    const std::string long_caption = "Greater Defensive Stance of the Everlasting Mountain";
    const FittedCaption cut = fit_caption(fonts, long_caption, 64);
    EXPECT_EQ(cut.size_px, 6);
    ASSERT_FALSE(cut.text.empty());
    EXPECT_LT(cut.text.size(), long_caption.size());
    EXPECT_EQ(long_caption.substr(0, cut.text.size()), cut.text);
    // Together with the next check, this shows the cut keeps the longest prefix that fits.
    EXPECT_LE(imaging::text_bbox(fonts.get(CAPTION_FONTS, 6), cut.text).width(), caption_room(64));
    // One more character would not have fitted.
    EXPECT_GT(imaging::text_bbox(fonts.get(CAPTION_FONTS, 6), long_caption.substr(0, cut.text.size() + 1)).width(),
              caption_room(64));
    EXPECT_EQ(caption_room(64), 56);
    // Empty text fits as empty text.
    EXPECT_EQ(fit_caption(fonts, "", 64).text, "");
}

// The note is sized from its text: the widest line plus 16 px across, and the number of lines
// times the line height plus 16 px down. Rendering it again gives the same image.
TEST_F(TileRenderTest, NoteSizeFollowsItsLongestLine) {
    TileArt tiles = art();
    const std::vector<std::string> lines = {"Hotkey bar: nothing to show yet.",
                                            "In the game, type  /display hotkeys  once on Corwen.",
                                            "Then it appears here."};
    const RgbaImage note = render_note_image(tiles, lines, 64);
    const imaging::Font font = tiles.fonts().get(CAPTION_FONTS, 12);  // max(11, 64 div 5)
    double widest = 0;
    for (const auto& line : lines) widest = std::max(widest, imaging::text_length(font, line));
    EXPECT_EQ(note.width(), static_cast<int>(widest) + 16);
    EXPECT_EQ(note.height(), 17 * 3 + 16);  // floor(12 × 1.45) per line, margins of 8
    EXPECT_EQ(note.at(0, 0), imaging::with_alpha(PARCHMENT_BORDER));
    EXPECT_EQ(note.at(1, note.height() / 2), imaging::with_alpha(PARCHMENT_BORDER));
    EXPECT_EQ(render_note_image(tiles, lines, 64), note);
    // Some ink inside the first line.
    bool inked = false;
    // Any pixel with red below 120 in the first line's band, y from 8 to 24, counts as ink.
    for (int x = 8; x < note.width() - 8 && !inked; ++x)
        for (int y = 8; y < 25 && !inked; ++y) inked = note.at(x, y).r < 120;
    EXPECT_TRUE(inked);
}

}  // namespace
}  // namespace vessik::hotkey
