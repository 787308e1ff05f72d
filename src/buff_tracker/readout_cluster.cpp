/*
 * Draws the readout cluster as one keyed RGB picture. render_cluster collects buff tiles and
 * potion tiles from the readings, sizes them with cluster_layout, draws each tile left to right
 * with the glyph helpers and flattens the result with flatten_to_key. Every tile uses one ink
 * colour, which pulses through flash_factor while any potion reading shows marks. Countdown keeps
 * the start time of the current mark count and turns it into seconds left from a per-count table.
 * render_placeholder and add_drag_plate build the handle pictures used while the window is being
 * placed.
 */
#include "buff_tracker/readout_cluster.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "imaging/draw.hpp"
#include "imaging/rounding.hpp"

namespace vessik::buff_tracker {

using imaging::Box;
using imaging::Font;
using imaging::Ink;
using imaging::PointF;
using imaging::Rgb;
using imaging::RgbaImage;
using imaging::RgbImage;

namespace {

// Ties go to the even integer, so rnd(2.5) is 2 and rnd(3.5) is 4; every size below goes through
// it.
int rnd(double x) { return imaging::round_half_even_int(x); }

constexpr const char* FONT_FILE = "DejaVuSans.ttf";

// Thin strokes of small text (a hyphen at 9 px) cover under half of any pixel and would
// vanish at the ink threshold; a slight outline in the same ink keeps them.
constexpr double TEXT_EMBOLDEN_PX = 0.35;

// Measured with the same emboldening the drawing uses, so the box matches the ink actually laid
// down.
imaging::TextBox ink_box(const Font& font, const std::string& text) {
    return imaging::text_bbox(font, text, TEXT_EMBOLDEN_PX);
}

// Text whose ink box's top-left lands on (x, y).
void text_ink_at(RgbaImage& image, int x, int y, const std::string& text, const Font& font, Rgb ink) {
    // The second ink is the outline colour, kept equal to the fill so the emboldening widens
    // strokes without adding a second colour.
    imaging::draw_text_ink_at(image, x, y, text, font, Ink(ink), TEXT_EMBOLDEN_PX, Ink(ink));
}

// Text with its ink box centred in the box.
void text_centred(RgbaImage& image, Box box, const std::string& text, const Font& font, Rgb ink) {
    const auto bb = ink_box(font, text);
    // Integer division leaves any odd pixel on the right: a 26 px box and 10 px wide text give x =
    // x0 + 8.
    const int x = box.x0 + (box.x1 - box.x0 + 1 - bb.width()) / 2;
    const int y = box.y0 + (box.y1 - box.y0 + 1 - bb.height()) / 2;
    text_ink_at(image, x, y, text, font, ink);
}

// Boxes use inclusive corners, so box_of(0, 0, 26, 17) is {0, 0, 25, 16}.
Box box_of(int x, int y, int w, int h) { return {x, y, x + w - 1, y + h - 1}; }

bool nothing_to_show(const PotionReading& reading) {
    // Other non-OK states still get a tile showing a question mark, so a reading problem stays
    // visible.
    return (reading.state == ReadState::OK && reading.marks <= 0) || reading.state == ReadState::ROW_NOT_FOUND;
}

// Only a good reading with at least one mark makes the cluster pulse.
bool flashing(const PotionReading& reading) { return reading.state == ReadState::OK && reading.marks > 0; }

enum class BuffKind { reflective_armor, magic_reflection, unreadable, stat };

// width is the tile's pixel width. Shield and unreadable tiles use buff_h, which makes them
// square, and stat tiles widen to fit their text.
struct BuffTile {
    BuffKind kind;
    std::string text;  // the stat's text
    int width = 0;
};

struct PotionTile {
    // Both pointers borrow objects passed to render_cluster and are used only during that call.
    const PotionReading* reading;
    const Countdown* clock;
    Rgb fill;
};

// 0.56 of the buff height, never under 8 px: b = 12 gives rnd(6.72) = 7, which is raised to 8.
Font stat_font(const ReadoutFonts& fonts, int b) { return fonts.at(std::max(8, rnd(0.56 * b))); }

void draw_potion_tile(RgbaImage& image, int x0, int y0, const ClusterLayout& layout, const PotionTile& tile,
                      bool show_countdown, double now, Rgb ink, Rgb fill, const ReadoutFonts& fonts) {
    const int t = layout.tile;
    const int w = layout.potion_w;
    const int h = t;
    const int s = layout.stroke;
    tile_frame(image, box_of(x0, y0, w, h), ink, s);

    // The flask sits pad in from the left edge and is centred vertically. With t = 17, pad is
    // max(2, rnd(2.04)) = 2, and the flask is 7 by 11 px and starts 3 px down.
    const int pad = std::max(2, rnd(0.12 * t));
    const int fw = rnd(0.4 * t);
    const int fh = rnd(0.66 * t);
    const int fx = x0 + pad;
    const int fy = y0 + (h - fh) / 2;
    flask(image, box_of(fx, fy, fw, fh), ink, s, fill);

    const PotionReading& reading = *tile.reading;
    if (reading.state != ReadState::OK) {
        // A reading that is not OK shows the question mark in the space right of the flask,
        // instead of marks or a countdown.
        question(image, Box{fx + fw, y0, x0 + w - 1, y0 + h - 1}, ink, fonts);
        return;
    }
    // Numbers and marks are right-aligned to r, which lies pad inside the right edge.
    const int r = x0 + w - pad;
    const std::string marks = mark_text(reading.marks);
    const auto remaining = tile.clock->remaining(now);
    // The countdown needs the option on, a tile of at least MIN_COUNTDOWN_TILE_PX and a clock with
    // time to give. Otherwise only the marks are drawn, larger and centred vertically.
    if (show_countdown && t >= MIN_COUNTDOWN_TILE_PX && remaining) {
        // Partial seconds round up, so 4.2 s left shows 5, and anything at or below zero shows 0.
        const int seconds = *remaining <= 0.0 ? 0 : static_cast<int>(std::floor(*remaining + 0.999));
        const std::string number = fmt::format("{}", seconds);
        const Font number_font = fonts.at(std::max(9, rnd(0.52 * t)));
        const auto nb = ink_box(number_font, number);
        // The number sits near the top (0.16 h down) and the smaller marks line sits near the
        // bottom, both flush right.
        text_ink_at(image, r - nb.width(), y0 + rnd(0.16 * h), number, number_font, ink);
        const Font mark_font = fonts.at(std::max(7, rnd(0.3 * t)));
        const auto mb = ink_box(mark_font, marks);
        text_ink_at(image, r - mb.width(), y0 + h - rnd(0.3 * h), marks, mark_font, ink);
    } else {
        const Font mark_font = fonts.at(std::max(9, rnd(0.5 * t)));
        const auto mb = ink_box(mark_font, marks);
        text_ink_at(image, r - mb.width(), y0 + (h - mb.height()) / 2, marks, mark_font, ink);
    }
}

void draw_buff_tile(RgbaImage& image, int x0, int y0, const ClusterLayout& layout, const BuffTile& tile, Rgb ink,
                    const ReadoutFonts& fonts) {
    const int b = layout.buff_h;
    const int w = tile.width;
    const int s = layout.stroke;
    const Box box = box_of(x0, y0, w, b);
    switch (tile.kind) {
        case BuffKind::reflective_armor:
            shield(image, box, ink, s);
            break;
        case BuffKind::magic_reflection: {
            shield(image, box, ink, s);
            // The bolt is inset 30% of the width on each side and runs from 18% to 74% of the
            // height, inside the shield outline.
            const int inset = rnd(0.3 * w);
            bolt(image, Box{x0 + inset, y0 + rnd(0.18 * b), x0 + w - 1 - inset, y0 + rnd(0.74 * b)}, ink, s);
            break;
        }
        case BuffKind::unreadable:
            tile_frame(image, box, ink, s);
            question(image, box, ink, fonts);
            break;
        case BuffKind::stat:
            tile_frame(image, box, ink, s);
            text_centred(image, box, tile.text, stat_font(fonts, b), ink);
            break;
    }
}

}  // namespace

const std::map<int, double>& tier_seconds() {
    // Built once on first call; the keys are mark counts and the values are seconds.
    static const std::map<int, double> tiers{{1, 7.0}, {2, 12.0}, {3, 17.0}};
    return tiers;
}

const std::map<int, double>& heal_tier_seconds() {
    static const std::map<int, double> tiers{{1, 3.0}, {2, 8.0}, {3, 10.0}};
    return tiers;
}

void Countdown::observe(int new_marks, double now) {
    // Only a change in mark count restarts the clock. Repeated equal readings leave started_at
    // alone, and a drop to zero is recorded but makes remaining report nothing.
    if (new_marks == marks) return;
    marks = new_marks;
    started_at = now;
}

std::optional<double> Countdown::remaining(double now) const {
    if (marks <= 0) return std::nullopt;
    const auto it = tiers.find(marks);
    if (it == tiers.end()) return std::nullopt;
    // With a 12 s tier started at 100 and now at 105, the result is 7.0; past the end it stays at
    // 0 rather than going negative.
    return std::max(0.0, it->second - (now - started_at));
}

// base_ is first set to the built-in 12 px font so the member holds a font before the search;
// load_or_builtin then tries the candidates in folder order.
ReadoutFonts::ReadoutFonts(std::vector<std::filesystem::path> font_dirs) : base_(Font::builtin(12)) {
    std::vector<std::filesystem::path> candidates;
    for (const auto& dir : font_dirs) candidates.push_back(dir / FONT_FILE);
    base_ = Font::load_or_builtin(candidates, 12);
}

ReadoutFonts ReadoutFonts::standard(const std::filesystem::path& data_dir, const std::filesystem::path& program_dir) {
    return ReadoutFonts({data_dir / "fonts", program_dir / "fonts"});
}

// Every size comes from the one loaded face, resized on each call.
Font ReadoutFonts::at(double size_px) const { return base_.with_size(size_px); }

double flash_factor(double now) {
    // std::fmod keeps the sign of now, so a negative phase is shifted into [0, period) before it
    // is normalised.
    double phase = std::fmod(now, FLASH_PERIOD_S);
    if (phase < 0) phase += FLASH_PERIOD_S;
    phase /= FLASH_PERIOD_S;
    // Phase 0 gives 0 and phase 0.5 gives 1, so the factor is 0.42 at each period start, 1.0 half
    // way through (0.45 s) and back down again.
    const double triangle = 1.0 - std::abs(2.0 * phase - 1.0);
    return FLASH_DIM + (1.0 - FLASH_DIM) * triangle;
}

// Zero or a negative count yields an empty string.
std::string mark_text(int marks) { return std::string(static_cast<std::size_t>(std::max(0, marks)), '-'); }

Rgb scale_colour(Rgb colour, double factor) {
    auto ch = [factor](std::uint8_t v) {
        // With factor 0.42, green 248 becomes rnd(104.16) = 104; the clamp keeps a factor above 1
        // from overflowing the byte.
        return static_cast<std::uint8_t>(std::clamp(rnd(v * factor), 0, 255));
    };
    return {ch(colour.r), ch(colour.g), ch(colour.b)};
}

ClusterLayout cluster_layout(int tile_px) {
    // tile_px 17 gives tile 17, potion_w rnd(26.35) = 26, buff_h 12, gap rnd(2.72) = 3 and stroke
    // 1; anything below 12 is treated as 12.
    const int t = std::max(MIN_BUFF_PX, tile_px);
    ClusterLayout layout;
    layout.tile = t;
    layout.potion_w = rnd(1.55 * t);
    layout.buff_h = std::max(MIN_BUFF_PX, rnd(0.7 * t));
    layout.gap = std::max(2, rnd(0.16 * t));
    layout.stroke = std::max(1, rnd(t * STROKE_RATIO));
    return layout;
}

void tile_frame(RgbaImage& image, Box box, Rgb ink, int width) {
    const int h = box.y1 - box.y0;
    // The corner radius is a fifth of the box's inclusive height span, at least 2 px.
    imaging::draw_rounded_rectangle(image, box, std::max(2, h / 5), std::nullopt, Ink(ink), width);
}

// The bowl is the box's lower part from 0.3 h down. The neck is a centred column a third of the
// width wide with a cork rectangle on top, and two slanted lines join the neck's foot to the
// bowl's sides at 0.62 h.
void flask(RgbaImage& image, Box box, Rgb ink, int width, std::optional<Rgb> fill) {
    const int w = box.x1 - box.x0;
    const int h = box.y1 - box.y0;
    const int neck_w = std::max(2, rnd(0.34 * w));
    const int neck_l = box.x0 + (w - neck_w) / 2;
    const int neck_r = neck_l + neck_w;
    const int cork_h = std::max(1, rnd(0.12 * h));
    const int neck_bottom = box.y0 + rnd(0.38 * h);
    const int shoulder = box.y0 + rnd(0.62 * h);
    const Box bowl{box.x0, box.y0 + rnd(0.3 * h), box.x1, box.y1};
    const std::array<PointF, 4> shoulders{PointF{double(neck_l), double(neck_bottom)},
                                          PointF{double(neck_r), double(neck_bottom)},
                                          PointF{double(box.x1), double(shoulder)},
                                          PointF{double(box.x0), double(shoulder)}};
    // The fill goes down before any outline so the strokes stay on top of it.
    if (fill) {
        imaging::draw_pieslice(image, bowl, 0.0, 180.0, Ink(*fill));
        imaging::draw_polygon(image, shoulders, Ink(*fill));
    }
    imaging::draw_rectangle(image, Box{neck_l, box.y0, neck_r, box.y0 + cork_h}, std::nullopt, Ink(ink), width);
    const double cork_bottom = box.y0 + cork_h;
    imaging::draw_line(image, {double(neck_l), cork_bottom}, {double(neck_l), double(neck_bottom)}, Ink(ink), width);
    imaging::draw_line(image, {double(neck_r), cork_bottom}, {double(neck_r), double(neck_bottom)}, Ink(ink), width);
    imaging::draw_line(image, shoulders[0], shoulders[3], Ink(ink), width);
    imaging::draw_line(image, shoulders[1], shoulders[2], Ink(ink), width);
    imaging::draw_arc(image, bowl, 0.0, 180.0, Ink(ink), width);
}

void shield(RgbaImage& image, Box box, Rgb ink, int width) {
    const int h = box.y1 - box.y0;
    // The sides run straight down to 55% of the height and then meet at a point centred on the
    // bottom edge. The last point repeats the first so that draw_lines closes the outline.
    const double side_end = box.y0 + rnd(0.55 * h);
    const PointF tip{double(box.x0 + (box.x1 - box.x0) / 2), double(box.y1)};
    const std::array<PointF, 6> outline{PointF{double(box.x0), side_end}, PointF{double(box.x0), double(box.y0)},
                                        PointF{double(box.x1), double(box.y0)}, PointF{double(box.x1), side_end},
                                        tip, PointF{double(box.x0), side_end}};
    imaging::draw_lines(image, std::span<const PointF>(outline), Ink(ink), width);
}

void bolt(RgbaImage& image, Box box, Rgb ink, int width) {
    const int w = box.x1 - box.x0;
    const int h = box.y1 - box.y0;
    // The four points make a zigzag: down-left to the middle, across to the right, then down-left
    // to the bottom edge.
    const std::array<PointF, 4> points{PointF{double(box.x0 + rnd(0.62 * w)), double(box.y0)},
                                       PointF{double(box.x0 + rnd(0.28 * w)), double(box.y0 + rnd(0.52 * h))},
                                       PointF{double(box.x0 + rnd(0.68 * w)), double(box.y0 + rnd(0.48 * h))},
                                       PointF{double(box.x0 + rnd(0.34 * w)), double(box.y1)}};
    imaging::draw_lines(image, std::span<const PointF>(points), Ink(ink), width);
}

void question(RgbaImage& image, Box box, Rgb ink, const ReadoutFonts& fonts) {
    const int h = box.y1 - box.y0;
    // The mark is sized from the box height, at 0.86 of it and at least 8 px.
    text_centred(image, box, "?", fonts.at(std::max(8, rnd(0.86 * h))), ink);
}

RgbImage flatten_to_key(const RgbaImage& image) {
    // The output starts as the key colour. Only pixels with alpha at or above OPAQUE_AT copy their
    // colour in, with no blending.
    RgbImage out(image.width(), image.height(), TRANSPARENT_KEY);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const auto p = image.at(x, y);
            if (p.a >= OPAQUE_AT) out.at(x, y) = imaging::rgb_of(p);
        }
    return out;
}

// Both tile lists are built first so the width is known before drawing; buff tiles go on the left,
// then mana, then healing.
std::optional<RgbImage> render_cluster(const PotionReading& mana, const Countdown& mana_clock, const BuffState& buffs,
                                       const ClusterOptions& options, double now, const PotionReading* heal,
                                       const Countdown& heal_clock, const ReadoutFonts& fonts) {
    const ClusterLayout layout = cluster_layout(options.tile_px);
    const int b = layout.buff_h;

    std::vector<PotionTile> potions;
    if (options.show_potions && !nothing_to_show(mana)) potions.push_back({&mana, &mana_clock, MANA_FILL});
    if (options.show_heals && heal && !nothing_to_show(*heal)) potions.push_back({heal, &heal_clock, HEAL_FILL});

    std::vector<BuffTile> tiles;
    if (options.show_buffs) {
        if (!buffs.readable) {
            // When the buff row can't be read, one question tile replaces all buff tiles.
            tiles.push_back({BuffKind::unreadable, {}, b});
        } else {
            if (buffs.reflective_armor) tiles.push_back({BuffKind::reflective_armor, {}, b});
            if (buffs.magic_reflection) tiles.push_back({BuffKind::magic_reflection, {}, b});
            if (buffs.stat) {
                const auto bb = ink_box(stat_font(fonts, b), *buffs.stat);
                // With b = 12, pad is max(2, rnd(4.08)) = 4, so a 20 px wide stat text makes a 28
                // px tile; short text never shrinks the tile below a square of side b.
                const int pad = std::max(2, rnd(STAT_TILE_PAD_RATIO * b));
                tiles.push_back({BuffKind::stat, *buffs.stat, std::max(b, bb.width() + 2 * pad)});
            }
        }
    }
    // With nothing to draw, the caller gets no picture.
    if (potions.empty() && tiles.empty()) return std::nullopt;

    const int count = static_cast<int>(potions.size() + tiles.size());
    // Gaps sit only between tiles: two 12 px buff tiles and one mana tile at t = 17 give 3 × 2 +
    // 24 + 26 = 56 px.
    int width = layout.gap * (count - 1);
    for (const auto& tile : tiles) width += tile.width;
    width += layout.potion_w * static_cast<int>(potions.size());
    width = std::max(1, width);
    // The shorter row is centred vertically in the taller height, so 12 px buff tiles start 2 px
    // down in a 17 px picture.
    const int height = std::max(layout.tile, b);

    const bool flash = std::any_of(potions.begin(), potions.end(),
                                   [](const PotionTile& p) { return flashing(*p.reading); });
    // One factor dims the stroke ink and every potion fill together, so the whole cluster pulses
    // as one.
    const double factor = flash ? flash_factor(now) : 1.0;
    const Rgb ink = scale_colour(NAMEPLATE_GREEN, factor);

    RgbaImage image(width, height);
    int x = 0;
    for (const auto& tile : tiles) {
        draw_buff_tile(image, x, (height - b) / 2, layout, tile, ink, fonts);
        x += tile.width + layout.gap;
    }
    for (const auto& tile : potions) {
        draw_potion_tile(image, x, (height - layout.tile) / 2, layout, tile, options.show_countdown, now, ink,
                         scale_colour(tile.fill, factor), fonts);
        x += layout.potion_w + layout.gap;
    }
    return flatten_to_key(image);
}

RgbImage render_placeholder(int tile_px, const ReadoutFonts& fonts) {
    const ClusterLayout layout = cluster_layout(tile_px);
    const int t = layout.tile;
    RgbaImage image(layout.potion_w, t);
    // t = 17 gives a dash and gap of max(4, 3) = 4 px.
    const int dash = std::max(4, t / 5);
    imaging::draw_dashed_rectangle(image, box_of(0, 0, layout.potion_w, t), Ink(NAMEPLATE_GREEN), dash, dash);
    text_centred(image, box_of(0, 0, layout.potion_w, t), "drag", fonts.at(std::max(8, rnd(0.34 * t))),
                 NAMEPLATE_GREEN);
    return flatten_to_key(image);
}

RgbImage add_drag_plate(const RgbImage& picture) {
    const int pad = DRAG_PLATE_PAD_PX;
    // Each side grows by DRAG_PLATE_PAD_PX. Key pixels become the plate colour so the whole area
    // can be grabbed, and all other pixels copy across.
    RgbImage out(picture.width() + 2 * pad, picture.height() + 2 * pad, DRAG_PLATE);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const auto p = picture.at(x, y);
            out.at(x + pad, y + pad) = p == TRANSPARENT_KEY ? DRAG_PLATE : p;
        }
    // The outline runs along the outermost pixels of the padded picture.
    imaging::draw_rectangle(out, box_of(0, 0, out.width(), out.height()), std::nullopt, Ink(NAMEPLATE_GREEN), 1);
    return out;
}

}  // namespace vessik::buff_tracker
