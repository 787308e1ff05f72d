/*
 * Turns the tracker's tallies into the panel's words and then into one RGB picture.
 * cast_panel_texts chooses the lines above the table, the heading row, and the spell, arrow, skill
 * and ability rows; render_cast_panel renders every text once with render_panel_text, sizes three
 * columns from the widest cell of each, then paints the lines above left-aligned, each table label
 * left-aligned and both counts right-aligned to their column's edge. Outlines are made by growing
 * each text's own coverage mask, and each mask is clipped to the image as it is painted.
 */
#include "hotkey_overlay/cast_panel.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "imaging/draw.hpp"
#include "imaging/text.hpp"

namespace vessik::hotkey {

using imaging::Font;
using imaging::Ink;
using imaging::PointF;
using imaging::Rgb;
using imaging::RgbImage;

namespace {

bool has_upper(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A letter is raised only when it opens a word after a space or tab; any other first character
// ends the word start, so "alice smith" gives "Alice Smith" while "1st mage" and "o'neil" keep
// their later letters as written.
std::string capitalise_words(std::string_view s) {
    std::string out(s);
    bool word_start = true;
    for (char& c : out) {
        if (c == ' ' || c == '\t') {
            word_start = true;
            continue;
        }
        if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        word_start = false;
    }
    return out;
}

// One text of the panel, rendered once and then both measured and drawn. The outline is
// the letters' coverage grown by the stroke with a square max filter (every pixel within
// stroke + 0.5 px of a letter, diagonals included): the library's supersampled outline
// costs a distance transform per text, and a panel of thirty rows would take a tenth of a
// second to draw.
struct PanelText {
    imaging::TextMask masks;  // fill, and stroke when outlined
    imaging::TextBox box;     // the ink box relative to the origin, stroke included
};

// The output is 2 * by larger in each dimension, and an inked pixel at (x, y) writes its value
// into the square from (x, y) to (x + 2 * by, y + 2 * by), which is centred on its own place in
// the larger mask; with by = 1 a 10 × 12 fill gives a 12 × 14 mask. Overlaps keep the largest
// coverage, and blank pixels cost nothing.
imaging::Gray8Image grow(const imaging::Gray8Image& fill, int by) {
    const int w = fill.width();
    const int h = fill.height();
    imaging::Gray8Image out(w + 2 * by, h + 2 * by);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = fill.row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = row[x];
            if (v == 0) continue;
            for (int dy = 0; dy <= 2 * by; ++dy) {
                std::uint8_t* o = out.row(y + dy) + x;
                for (int dx = 0; dx <= 2 * by; ++dx) o[dx] = std::max(o[dx], v);
            }
        }
    }
    return out;
}

PanelText render_panel_text(const Font& font, std::string_view text, int stroke) {
    PanelText t;
    t.masks = imaging::render_text(font, text);
    // Text with no ink gets no outline; the grown mask is larger by the stroke on every side.
    if (stroke > 0 && !t.masks.fill.empty()) {
        t.masks.stroke = grow(t.masks.fill, stroke);
        // The fill is pasted at (stroke, stroke) into a mask of the stroke's size and the origin
        // offset moves back by stroke, so both masks share one offset and line up pixel for pixel.
        imaging::Gray8Image fill(t.masks.stroke.width(), t.masks.stroke.height());
        imaging::paste(fill, t.masks.fill, stroke, stroke);
        t.masks.fill = std::move(fill);
        t.masks.x -= stroke;
        t.masks.y -= stroke;
    }
    // The box is the ink of the outline when there is one, otherwise of the letters, moved from
    // mask to origin-relative coordinates; with no ink at all left stays at the width, left <
    // right fails and the box keeps its default.
    const imaging::Gray8Image& outer = stroke > 0 ? t.masks.stroke : t.masks.fill;
    int left = outer.width(), top = outer.height(), right = 0, bottom = 0;
    for (int y = 0; y < outer.height(); ++y)
        for (int x = 0; x < outer.width(); ++x)
            if (outer.at(x, y) != 0) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    if (left < right) t.box = {left + t.masks.x, top + t.masks.y, right + t.masks.x, bottom + t.masks.y};
    return t;
}

// A text's room: its ink box with the stroke, plus the stroke on either side.
int room(const PanelText& t, int stroke) { return t.box.width() + 2 * stroke; }

void paint(RgbImage& image, const imaging::Gray8Image& mask, int x, int y, Rgb colour) {
    // Clipping first lets a mask hang off any edge, including negative positions; the mask row is
    // offset by r.left - x to match the clipped start.
    const imaging::Rect r = imaging::intersect(imaging::Rect::from_size(x, y, mask.width(), mask.height()), image.bounds());
    for (int yy = r.top; yy < r.bottom; ++yy) {
        const std::uint8_t* m = mask.row(yy - y) + (r.left - x);
        Rgb* d = image.row(yy) + r.left;
        for (int i = 0; i < r.width(); ++i)
            if (m[i] != 0) d[i] = imaging::composite_pixel(d[i], imaging::with_alpha(colour, m[i]));
    }
}

// Outline first, the letters over it; (x, y) is the line's origin.
void paint_text(RgbImage& image, const PanelText& t, int x, int y, Rgb colour) {
    if (!t.masks.stroke.empty()) paint(image, t.masks.stroke, x + t.masks.x, y + t.masks.y, PANEL_OUTLINE);
    paint(image, t.masks.fill, x + t.masks.x, y + t.masks.y, colour);
}

}  // namespace

std::string header_line(std::string_view character, LocalTime session_start) {
    // A name with any capital letter is taken as written; only an all-lower-case name gets its
    // words capitalised.
    const std::string name = has_upper(character) ? std::string(character) : capitalise_words(character);
    return name + " \u00b7 session from " + format_hour_minute(session_start);
}

PanelTexts cast_panel_texts(const CastTally& tally, int max_rows, const std::optional<ArrowTally>& arrows,
                            const std::vector<CombatRow>& combat, const std::vector<SkillRow>& skills, bool casts) {
    PanelTexts texts;
    std::vector<SpellTally> spells;
    std::size_t cut = 0;
    if (casts) {
        spells = tally.rows;
        // With 35 spell rows and max_rows 30, the last five are dropped and the note reads "+5
        // more spells not shown"; max_rows 0 or less keeps every row.
        if (max_rows > 0 && spells.size() > static_cast<std::size_t>(max_rows)) {
            cut = spells.size() - static_cast<std::size_t>(max_rows);
            spells.resize(static_cast<std::size_t>(max_rows));
        }
    }

    // Only the header line is not a caveat; the notes follow in a fixed order: no file for today,
    // cut rows, the arrow footer.
    texts.above.push_back({header_line(tally.character, tally.session_start), false});
    if (!tally.today_path) texts.above.push_back({"no log file for " + tally.today_date + " yet", true});
    if (cut > 0) texts.above.push_back({fmt::format("+{} more spells not shown", cut), true});
    if (arrows) texts.above.push_back({arrow_footer(*arrows), true});

    // The heading's first cell names the first section present, in the same order the rows are
    // added below.
    const char* first = casts             ? "Spell"
                        : arrows          ? "Arrows"
                        : !skills.empty() ? "Skill"
                        : !combat.empty() ? "Combat"
                                          : "Counts";
    texts.heading = PanelRow{first, "session", "today"};

    const auto add = [&](std::vector<PanelRow> rows) {
        texts.rows.insert(texts.rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    };
    add(spell_rows(spells));
    if (arrows) add(arrow_rows(*arrows));
    add(skill_rows(skills));
    add(ability_rows(combat));
    return texts;
}

RgbImage render_cast_panel(FontShelf& fonts, const CastTally& tally, int font_px, bool outline, Rgb background,
                           int max_rows, bool unlocked, const std::optional<ArrowTally>& arrows,
                           const std::vector<CombatRow>& combat, const std::vector<SkillRow>& skills, bool casts) {
    const PanelTexts texts = cast_panel_texts(tally, max_rows, arrows, combat, skills, casts);
    // An out-of-range font size from the settings is clamped rather than refused.
    const double size = std::clamp(font_px, MIN_PANEL_FONT_PX, MAX_PANEL_FONT_PX);
    const Font normal = fonts.get(PANEL_FONTS, size);
    const Font bold = fonts.get(PANEL_BOLD_FONTS, size);
    const int stroke = outline ? 1 : 0;

    struct RenderedRow {
        std::array<PanelText, 3> cells;
    };
    const auto rendered = [&](const PanelRow& row, const Font& font) {
        return RenderedRow{{render_panel_text(font, row.label, stroke), render_panel_text(font, row.session, stroke),
                            render_panel_text(font, row.today, stroke)}};
    };
    // The heading row in bold, the rest in the normal font.
    std::vector<RenderedRow> table;
    // The heading is rendered with the rows so it also counts toward each column's width.
    table.push_back(rendered(texts.heading, bold));
    for (const PanelRow& row : texts.rows) table.push_back(rendered(row, normal));
    std::vector<PanelText> above;
    for (const PanelLine& line : texts.above) above.push_back(render_panel_text(bold, line.text, stroke));

    // A column is as wide as its widest cell's room, heading included, so no value is clipped and
    // the counts line up.
    std::array<int, 3> columns = {0, 0, 0};
    for (const RenderedRow& row : table)
        for (std::size_t c = 0; c < 3; ++c) columns[c] = std::max(columns[c], room(row.cells[c], stroke));
    int widest_above = 0;
    for (const PanelText& line : above) widest_above = std::max(widest_above, room(line, stroke));
    // From the top of the line, so descenders on the last row are not clipped.
    const int line_height = std::max(render_panel_text(normal, "Agjy", stroke).box.bottom,
                                     render_panel_text(bold, "Agjy", stroke).box.bottom) +
                            2 * ROW_PAD_PX;

    // Line height is the lower ink edge of "Agjy" in either font plus padding; the lines above and
    // the table rows each take one line.
    const int rows = static_cast<int>(above.size() + table.size());
    // The picture is the wider of the table (three columns and two gaps) and the widest line
    // above, plus the edge padding, and never less than one pixel in either dimension.
    const int width =
        std::max(1, std::max(columns[0] + columns[1] + columns[2] + 2 * COL_GAP_PX, widest_above) + 2 * EDGE_PAD_PX);
    const int height = std::max(1, line_height * rows + 2 * EDGE_PAD_PX);

    // When locked the background is the window's colour, so only the text shows; when unlocked a
    // solid backing with a two-pixel border makes it visible to grab.
    RgbImage image(width, height, unlocked ? PANEL_BACKING : background);
    if (unlocked)
        imaging::draw_rectangle(image, imaging::Box{0, 0, width - 1, height - 1}, std::nullopt,
                                Ink(PANEL_BACKING_BORDER), 2);

    int y = EDGE_PAD_PX;
    for (std::size_t i = 0; i < above.size(); ++i, y += line_height)
        paint_text(image, above[i], EDGE_PAD_PX, y, texts.above[i].caveat ? PANEL_CAVEAT : PANEL_HEADER);

    // Right edges of the session and today columns; the label column starts at the left padding.
    const int session_edge = EDGE_PAD_PX + columns[0] + COL_GAP_PX + columns[1];
    const int today_edge = session_edge + COL_GAP_PX + columns[2];
    for (std::size_t r = 0; r < table.size(); ++r, y += line_height) {
        const Rgb colour = r == 0 ? PANEL_HEADER : PANEL_TEXT;
        const auto& cells = table[r].cells;
        paint_text(image, cells[0], EDGE_PAD_PX, y, colour);
        // Right alignment: the ink's right edge lands stroke pixels inside the column edge,
        // matching the stroke that room adds on each side.
        paint_text(image, cells[1], session_edge - cells[1].box.right - stroke, y, colour);
        paint_text(image, cells[2], today_edge - cells[2].box.right - stroke, y, colour);
    }
    return image;
}

}  // namespace vessik::hotkey
