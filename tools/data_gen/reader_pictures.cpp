#include "data_gen/reader_pictures.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "stand_in_client/scene/render_scene.hpp"
#include "stand_in_client/scene/scene_geometry.hpp"

namespace vessik::data_gen {
namespace {

using imaging::Rect;
using imaging::Rgb;
using imaging::RgbImage;

// The scenario, the render and the geometry all use this one scale, so the layout rows and
// g.row_band line up with the pixels.
constexpr double CUT_SCALE = stand_in::REFERENCE_UI_SCALE;
constexpr int ARROW_SEARCH_WIDTH = 26;  // columns of a list searched for its arrows
constexpr int ROW_HALF_HEIGHT = 9;      // rows each way of a potion row's centre
constexpr int TAG_BAND = 19;
// lum sums r + g + b, so each limit is three times the gray level named beside it.
constexpr int NAME_INK_LUM_BELOW = 390;  // gray below 130
constexpr int TAG_INK_LUM_BELOW = 450;   // gray below 150

int lum(Rgb p) { return p.r + p.g + p.b; }

// The red of the row arrows, told apart from the dark icon frames by its saturation.
bool is_arrow(Rgb p) {
    const int hi = std::max({p.r, p.g, p.b});
    const int lo = std::min({p.r, p.g, p.b});
    // Saturation is on a 0..255 scale. For example, (200, 40, 40) has hi 200 and lo 40, and (160 *
    // 255) / 200 = 204, so it counts as arrow. A gray frame has saturation near 0. Black, where hi
    // == 0, is handled first to avoid dividing by zero.
    const int saturation = hi == 0 ? 0 : (hi - lo) * 255 / hi;
    return p.r >= p.g && p.r >= p.b && saturation >= 120 && hi >= 90;
}

// The centre row of the arrow drawn in `rows` at the start of a list.
std::optional<int> arrow_centre(const RgbImage& img, int list_left, int top, int bottom) {
    std::optional<int> first, last;
    // Rows are clamped to the image. In each row only the first arrow pixel within the search
    // width counts before moving on. The centre is the midpoint of the first and last rows with
    // any such pixel, so rows 40 to 52 give 46.
    for (int y = std::max(0, top); y < std::min(bottom, img.height()); ++y) {
        for (int x = list_left; x < list_left + ARROW_SEARCH_WIDTH && x < img.width(); ++x) {
            // The x >= 0 test keeps a negative list_left from reading outside the image.
            if (x >= 0 && is_arrow(img.at(x, y))) {
                if (!first) first = y;
                last = y;
                break;
            }
        }
    }
    if (!first) return std::nullopt;
    return (*first + *last) / 2;
}

// The first and last column of `span` holding a pixel darker than the limit in rows
// top..bottom-1; none without ink.
std::optional<std::pair<int, int>> ink_columns(const RgbImage& img, Rect span, int lum_below) {
    // Clipping to the image first keeps every img.at call in bounds and makes an off-image span
    // yield no ink.
    span = imaging::intersect(span, img.bounds());
    std::optional<int> first, last;
    for (int x = span.left; x < span.right; ++x) {
        // A column counts as ink once any row in it is darker than the limit; the remaining rows
        // of that column are skipped.
        for (int y = span.top; y < span.bottom; ++y) {
            if (lum(img.at(x, y)) < lum_below) {
                if (!first) first = x;
                last = x;
                break;
            }
        }
    }
    if (!first) return std::nullopt;
    return std::pair{*first, *last};
}

}  // namespace

// Items are drawn into the scene in this order. cut_reader_pictures relies on that order when it
// pairs layout rows with items by index, and the folder strings become the template folder names.
const std::vector<PotionItem>& potion_items() {
    static const std::vector<PotionItem> items{
        {"greater_mana_potions", "Greater Mana Potions", 12},
        {"greater_mana_potion", "Greater Mana Potion", 1},
        {"lesser_mana_potions", "Lesser Mana Potions", 9},
        {"lesser_mana_potion", "Lesser Mana Potion", 1},
    };
    return items;
}

const std::vector<TagItem>& tag_items() {
    // The label becomes the file name, with ".png" added, and the shown text is what gets drawn.
    static const std::vector<TagItem> items{
        {"RA", "RA"},
        {"MR", "MR"},
        {"INT_greater", "INT++"},
        {"DEX_greater", "DEX++"},
        {"STR_greater", "STR++"},
        {"INT_lesser", "INT+"},
        {"DEX_lesser", "DEX+"},
    };
    return items;
}

stand_in::Scenario reader_pictures_scenario() {
    stand_in::Scenario s;
    s.ui_scale = CUT_SCALE;
    s.client = {720, 560, 0, 0};
    stand_in::InventoryWindow inv;
    inv.position = {10, 10};
    stand_in::InventoryList list;
    list.width = 220;
    // One row per item, in potion_items order.
    for (const PotionItem& item : potion_items()) list.rows.push_back({item.shown, item.count, 0, std::nullopt, {}});
    inv.lists.push_back(std::move(list));
    s.inventory = std::move(inv);
    stand_in::PartyWindow party;
    party.position = {260, 10};
    party.width = 200;
    // Each member carries exactly one tag, so each party row yields one picture; the member name
    // is the same for all of them.
    for (const TagItem& tag : tag_items()) party.members.push_back({"Corwen", true, {tag.shown}});
    s.party = std::move(party);
    return s;
}

std::vector<std::filesystem::path> generated_folders() {
    // These are the parent folders of every path that cut_reader_pictures writes, which is what
    // lets the tool clear their old PNGs first.
    return {std::filesystem::path("buff_tracker") / "templates",
            std::filesystem::path("party_overlay") / "party_tag_templates"};
}

Result<std::vector<Picture>> cut_reader_pictures(const imaging::Font& ui_font) {
    using R = Result<std::vector<Picture>>;
    const stand_in::Scenario scenario = reader_pictures_scenario();
    const stand_in::RenderedScene scene = stand_in::render_scene_with_layout(scenario, CUT_SCALE, ui_font);
    const RgbImage& img = scene.image;
    const stand_in::SceneGeometry g = stand_in::SceneGeometry::for_scale(CUT_SCALE);
    std::vector<Picture> out;

    const auto& items = potion_items();
    // Rows are paired with items by index, so a count mismatch would misname the pictures; the cut
    // is refused instead.
    if (scene.layout.inventory_rows.size() != items.size() || scene.layout.lists.empty())
        return R::failure("the inventory rows of the picture scene were not all drawn");
    const int list_left = scene.layout.lists.front().left;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const stand_in::InventoryRowLayout& row = scene.layout.inventory_rows[i];
        // The arrow is searched only within this row's band, so a neighbouring row's arrow cannot
        // shift the centre.
        const auto centre = arrow_centre(img, list_left, row.top, row.top + g.row_band);
        if (!centre) return R::failure(fmt::format("no arrow found on the row of {}", items[i].folder));
        const int top = *centre - ROW_HALF_HEIGHT;
        // The band is 2 * 9 + 1 = 19 rows. For example, centre 46 gives top 37 and an exclusive
        // bottom of 56.
        const int bottom = *centre + ROW_HALF_HEIGHT + 1;
        const auto cols = ink_columns(img, {row.name.ink.left, top, row.name.ink.right, bottom}, NAME_INK_LUM_BELOW);
        if (!cols) return R::failure(fmt::format("no ink in the name of {}", items[i].folder));
        // cols->second is the last ink column inclusive, so one is added to make the crop's
        // exclusive right edge.
        out.push_back({std::filesystem::path("buff_tracker") / "templates" / items[i].folder / "name_1.4.png",
                       imaging::crop(img, {cols->first, top, cols->second + 1, bottom})});
    }

    const auto& tags = tag_items();
    if (scene.layout.party_rows.size() != tags.size())
        return R::failure("the party rows of the picture scene were not all drawn");
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const stand_in::PartyRowLayout& row = scene.layout.party_rows[i];
        // The scene gives each member one tag, so any other count means the tag was not laid out
        // as requested.
        if (row.tags.size() != 1) return R::failure(fmt::format("the tag {} was not drawn", tags[i].label));
        const Rect ink = row.tags.front().ink;
        // Only the columns come from the ink search here; the rows are always TAG_BAND rows from
        // the row's top.
        const auto cols = ink_columns(img, {ink.left, row.top, ink.right, row.top + TAG_BAND}, TAG_INK_LUM_BELOW);
        if (!cols) return R::failure(fmt::format("no ink in the tag {}", tags[i].label));
        out.push_back({std::filesystem::path("party_overlay") / "party_tag_templates" / (tags[i].label + ".png"),
                       imaging::crop(img, {cols->first, row.top, cols->second + 1, row.top + TAG_BAND})});
    }
    return out;
}

}  // namespace vessik::data_gen
