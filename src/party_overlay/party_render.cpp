/*
 * Draws the panel in two passes. plan_row measures each shown row: the name re-inked from its
 * crop, each tag as a trimmed re-inked crop or a text badge, and then the missing badges.
 * render_party_panel sizes one canvas from the widest plan and the summed heights before draw_row
 * paints anything. A row's height is its tallest piece, and every piece is centred vertically in
 * it. Planning and drawing must advance x by the same amounts, so badge_width and draw_badge both
 * count BADGE_GAP_PX before a badge.
 */
#include "party_overlay/party_render.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "imaging/draw.hpp"
#include "party_overlay/party_glyphs.hpp"
#include "party_overlay/party_slots.hpp"

namespace vessik::party {

using imaging::Box;
using imaging::Font;
using imaging::Rgb;
using imaging::RgbaImage;
using imaging::RgbImage;

namespace {

constexpr int DOT_DIAMETER_PX = 2 * DOT_RADIUS_PX;
// The name column starts after the left pad, the dot and another pad: 6 + 10 + 6 = 22.
constexpr int NAME_X_PX = PAD_PX + DOT_DIAMETER_PX + PAD_PX;
constexpr int BADGE_PAD_X_PX = 4;  // text inset inside a badge, each side
constexpr int BADGE_PAD_Y_PX = 2;
constexpr double BADGE_RADIUS_PX = 3.0;
constexpr int UNKNOWN_BOX_MARGIN_PX = 2;

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string upper(std::string_view text) {
    std::string out(text);
    // The unsigned char cast keeps toupper defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Lower-cases everything, then raises the first letter: "WEAK" becomes "Weak".
std::string capitalised(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// What one tag of a row draws as: a re-inked crop in a grey box, or a filled badge.
struct TagPiece {
    std::optional<RgbaImage> glyphs;  // an unknown tag's trimmed crop, re-inked
    std::string text;
    TagStyle style;
};

struct RowPlan {
    // Points into the rows given to render_party_panel and is used only during that call.
    const DisplayRow* display = nullptr;
    RgbaImage name;
    std::vector<TagPiece> tags;
    std::vector<std::string> missing;
    int width = 0;
    int height = 0;
};

imaging::TextBox badge_box(const Font& font, std::string_view text) { return imaging::text_bbox(font, text); }

// Includes the leading BADGE_GAP_PX, matching the step draw_badge takes before it draws.
int badge_width(const Font& font, std::string_view text) {
    return BADGE_GAP_PX + badge_box(font, text).width() + 2 * BADGE_PAD_X_PX;
}
int badge_height(const Font& font, std::string_view text) {
    return badge_box(font, text).height() + 2 * BADGE_PAD_Y_PX;
}

RowPlan plan_row(const DisplayRow& display, const PanelFonts& fonts) {
    const PartyRow& row = display.row;
    RowPlan plan;
    plan.display = &display;
    // The name crop is not trimmed, so the name keeps the band's full height plus the 2 px render
    // margin.
    plan.name = render_glyphs(row.name_crop, row.online);
    plan.width = NAME_X_PX + plan.name.width();
    plan.height = plan.name.height();
    for (const TagMatch& tag : row.tags) {
        // An unknown tag that carries no crop falls through to the badge path and shows as a grey
        // badge reading its label.
        if (tag.label == UNKNOWN_TAG && tag.crop) {
            auto trimmed = trim_to_ink(*tag.crop);
            if (!trimmed) continue;  // no empty box for a crop without ink
            TagPiece piece;
            piece.glyphs = render_glyphs(*trimmed, row.online);
            plan.width += BADGE_GAP_PX + piece.glyphs->width();
            plan.height = std::max(plan.height, piece.glyphs->height());
            plan.tags.push_back(std::move(piece));
            continue;
        }
        TagPiece piece{std::nullopt, badge_text(tag.label), tag_style(tag.label)};
        plan.width += badge_width(fonts.badges, piece.text);
        plan.height = std::max(plan.height, badge_height(fonts.badges, piece.text));
        plan.tags.push_back(std::move(piece));
    }
    plan.missing = missing_badges(row);
    for (const std::string& label : plan.missing) {
        plan.width += badge_width(fonts.badges, label);
        plan.height = std::max(plan.height, badge_height(fonts.badges, label));
    }
    return plan;
}

// One drawer for present and missing badges, so the two cannot drift apart in size or
// baseline; only the colour and the fill tell a missing buff (hollow) from a curse (filled).
int draw_badge(RgbImage& image, int x, int y, int row_height, std::string_view text, const Font& font, Rgb colour,
               bool filled, int border_px) {
    const imaging::TextBox box = badge_box(font, text);
    const int tw = box.width();
    const int height = box.height() + 2 * BADGE_PAD_Y_PX;
    x += BADGE_GAP_PX;
    // Centres the badge in the row with integer division: a 17 px badge in a 20 px row starts 1 px
    // down.
    const int top = y + (row_height - height) / 2;
    const std::optional<imaging::Ink> fill = filled ? std::optional<imaging::Ink>(BADGE_FILL) : std::nullopt;
    imaging::draw_rounded_rectangle(image, Box{x, top, x + tw + 2 * BADGE_PAD_X_PX, top + height}, BADGE_RADIUS_PX,
                                    fill, imaging::Ink(colour), border_px);
    // Subtracting the text box's top offset puts the ink itself, not the font origin,
    // BADGE_PAD_Y_PX below the badge top.
    imaging::draw_text(image, imaging::PointF{double(x + BADGE_PAD_X_PX), double(top + BADGE_PAD_Y_PX - box.top)},
                       text, font, imaging::Ink(colour));
    // Returns the badge's right edge; the next piece adds its own gap to it.
    return x + tw + 2 * BADGE_PAD_X_PX;
}

void draw_row(RgbImage& image, const RowPlan& plan, int y, const PanelFonts& fonts) {
    const bool online = plan.display->row.online;
    const int h = plan.height;
    const int middle = y + h / 2;
    imaging::draw_ellipse(image, Box{PAD_PX, middle - DOT_RADIUS_PX, PAD_PX + DOT_DIAMETER_PX, middle + DOT_RADIUS_PX},
                          imaging::Ink(online ? DOT_ONLINE : DOT_OFFLINE), imaging::Ink(DOT_OUTLINE));

    int x = NAME_X_PX;
    // Composited, so the name's transparent background leaves the plate beneath it showing.
    imaging::alpha_composite(image, plan.name, x, y + (h - plan.name.height()) / 2);
    x += plan.name.width();

    for (const TagPiece& piece : plan.tags) {
        if (piece.glyphs) {
            const RgbaImage& g = *piece.glyphs;
            x += BADGE_GAP_PX;
            const int top = y + (h - g.height()) / 2;
            imaging::alpha_composite(image, g, x, top);
            const int m = UNKNOWN_BOX_MARGIN_PX;
            // The grey frame sits UNKNOWN_BOX_MARGIN_PX outside the glyphs, within the surrounding
            // gap, so the plan width does not count it.
            imaging::draw_rectangle(image, Box{x - m, top - m, x + g.width() + m - 1, top + g.height() + m - 1},
                                    std::nullopt, imaging::Ink(COLOR_UNKNOWN), OUTLINE_PX);
            x += g.width();
        } else {
            // Present tags are always filled; a greater buff gets a doubled border.
            x = draw_badge(image, x, y, h, piece.text, fonts.badges, piece.style.colour, true,
                           piece.style.bold ? 2 * OUTLINE_PX : OUTLINE_PX);
        }
    }
    for (const std::string& label : plan.missing)
        x = draw_badge(image, x, y, h, label, fonts.badges, COLOR_MISSING, false, OUTLINE_PX);
}

}  // namespace

PanelFonts PanelFonts::load(const std::filesystem::path& font_file, int font_px) {
    const Font names = Font::load_or_builtin(font_file, font_px);
    // font_px 14 gives badges 12 and notice 11; at font_px 11 the floors hold them at 10 and 9.
    return PanelFonts{names, names.with_size(std::max(10, font_px - 2)), names.with_size(std::max(9, font_px - 3))};
}

TagStyle tag_style(std::string_view label) {
    // Exact labels are tested before suffixes; anything unmatched, "unknown" included, falls
    // through to grey.
    if (label == "RA") return {COLOR_RA, false};
    if (label == "MR") return {COLOR_MR, false};
    if (ends_with(label, "_greater")) return {COLOR_STAT_BUFF, true};
    if (ends_with(label, "_lesser")) return {COLOR_STAT_BUFF, false};
    if (ends_with(label, "_curse")) return {COLOR_CURSE, false};
    return {COLOR_UNKNOWN, false};
}

std::string badge_text(std::string_view label) {
    if (label == "RA" || label == "MR") return std::string(label);
    // "agi_greater" becomes "AGI++" and "agi_lesser" becomes "AGI+"; a curse becomes a minus and
    // its capitalised stem, so "slow_curse" gives "-Slow".
    for (const auto& [suffix, mark] : {std::pair<std::string_view, std::string_view>{"_greater", "++"},
                                       std::pair<std::string_view, std::string_view>{"_lesser", "+"}})
        if (ends_with(label, suffix)) return upper(label.substr(0, label.size() - suffix.size())) + std::string(mark);
    constexpr std::string_view curse = "_curse";
    if (ends_with(label, curse)) return "-" + capitalised(label.substr(0, label.size() - curse.size()));
    return std::string(label);
}

std::vector<const DisplayRow*> visible_rows(const std::vector<DisplayRow>& rows, bool hide_offline) {
    std::vector<const DisplayRow*> shown;
    for (const DisplayRow& r : rows)
        if (r.ticked && (!hide_offline || r.row.online)) shown.push_back(&r);
    return shown;
}

RgbImage render_party_panel(const std::vector<DisplayRow>& rows, const PanelFonts& fonts, bool hide_offline,
                            std::string_view notice) {
    const std::vector<const DisplayRow*> shown = visible_rows(rows, hide_offline);
    // No rows at all means nothing has been read yet; rows that are all unticked or hidden as
    // offline give the other reason.
    if (shown.empty())
        return render_not_visible(rows.empty() ? REASON_NO_MEMBERS_YET : REASON_NO_MEMBERS_TO_SHOW, fonts, notice);

    std::vector<RowPlan> plans;
    plans.reserve(shown.size());
    int widest = 0;
    int total_height = 0;
    for (const DisplayRow* r : shown) {
        plans.push_back(plan_row(*r, fonts));
        widest = std::max(widest, plans.back().width);
        total_height += plans.back().height;
    }
    const int rows_n = static_cast<int>(plans.size());
    // Only a right pad is added to the width, since each plan's width already starts at NAME_X_PX.
    // The height is every row, one gap between each pair and pads above and below. rows_n is at
    // least 1 here.
    RgbImage image(widest + PAD_PX, total_height + ROW_GAP_PX * (rows_n - 1) + 2 * PAD_PX, BACKGROUND);
    int y = PAD_PX;
    for (const RowPlan& plan : plans) {
        draw_row(image, plan, y, fonts);
        y += plan.height + ROW_GAP_PX;
    }
    return with_notice(std::move(image), notice, fonts.notice);
}

RgbImage render_not_visible(std::string_view reason, const PanelFonts& fonts, std::string_view notice) {
    const std::string text = std::string(NOT_VISIBLE_PREFIX) + std::string(reason);
    const imaging::TextBox box = imaging::text_bbox(fonts.names, text);
    // Sized to the text box plus a pad on each side.
    RgbImage image(box.width() + 2 * PAD_PX, box.height() + 2 * PAD_PX, BACKGROUND);
    imaging::draw_text(image, imaging::PointF{PAD_PX, PAD_PX}, text, fonts.names, imaging::Ink(NOT_VISIBLE_COLOR));
    return with_notice(std::move(image), notice, fonts.notice);
}

RgbImage with_notice(RgbImage image, std::string_view notice, const Font& font) {
    if (notice.empty()) return image;
    const imaging::TextBox box = imaging::text_bbox(font, notice);
    // Grows wider only when the notice is wider than the image; the extra columns stay background.
    RgbImage out(std::max(image.width(), box.width() + 2 * PAD_PX), image.height() + box.height() + PAD_PX,
                 BACKGROUND);
    imaging::paste(out, image, 0, 0);
    // The y is the old image's height less the text box top, so the notice ink starts right at the
    // image's bottom edge.
    imaging::draw_text(out, imaging::PointF{PAD_PX, double(image.height() - box.top)}, notice, font,
                       imaging::Ink(NOT_VISIBLE_COLOR));
    return out;
}

}  // namespace vessik::party
