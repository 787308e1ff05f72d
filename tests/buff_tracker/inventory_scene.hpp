#pragma once
// Inventory pictures for the potion reader's tests, drawn by the stand-in client's scene
// renderer at any UI scale, with the search crop a Set up box would give.
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "buff_tracker/potion_row.hpp"
#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "stand_in_client/scene/render_scene.hpp"
#include "stand_in_client/scene/scene_geometry.hpp"

namespace vessik::buff_tracker::test {

inline const imaging::Font& ui_font() { return stand_in::source_tree_font(); }

inline std::filesystem::path shipped_templates() {
    return std::filesystem::path(VESSIK_SOURCE_DATA_DIR) / "buff_tracker" / "templates";
}

inline stand_in::InventoryRow row(std::string name, int count = 1, int marks = 0, std::optional<int> plus = {}) {
    stand_in::InventoryRow r;
    r.name = std::move(name);
    r.count = count;
    r.marks = marks;
    r.plus = plus;
    return r;
}

inline stand_in::InventoryList list(std::vector<stand_in::InventoryRow> rows, int width = 200) {
    stand_in::InventoryList l;
    l.width = width;
    l.rows = std::move(rows);
    return l;
}

// A client area holding only the inventory window, its lists side by side.
inline stand_in::Scenario inventory_scenario(std::vector<stand_in::InventoryList> lists, int client_w = 760,
                                             int client_h = 620) {
    stand_in::Scenario s;
    s.client.width = client_w;
    s.client.height = client_h;
    stand_in::InventoryWindow inv;
    inv.position = {20, 30};
    inv.lists = std::move(lists);
    s.inventory = inv;
    return s;
}

// A search crop and, inside it, the rows of the box it was padded from.
struct SearchCrop {
    imaging::RgbImage image;
    imaging::Rect area;  // where the crop lies in the client area
    potion_row::Band band;
};

// The box padded 220 px up and down and 200 px left and right, clamped to the picture.
inline SearchCrop search_crop(const imaging::RgbImage& client, imaging::Rect box) {
    const imaging::Rect padded =
        imaging::intersect({box.left - 200, box.top - 220, box.right + 200, box.bottom + 220}, client.bounds());
    return {imaging::crop(client, padded), padded, {box.top - padded.top, box.bottom - padded.top}};
}

struct Rendered {
    stand_in::RenderedScene scene;
    double scale = 1.4;

    const stand_in::InventoryRowLayout& row_layout(int list, int index) const {
        for (const auto& r : scene.layout.inventory_rows)
            if (r.list == list && r.index == index) return r;
        throw std::out_of_range("no such inventory row");
    }
    // A box over one row, as wide as its list.
    imaging::Rect row_box(int list, int index) const {
        const auto& r = row_layout(list, index);
        const imaging::Rect& l = scene.layout.lists.at(static_cast<std::size_t>(list));
        const int band = stand_in::SceneGeometry::for_scale(scale).row_band;
        return {l.left, r.top, l.right, r.top + band - 1};
    }
    SearchCrop crop_around_row(int list, int index) const { return search_crop(scene.image, row_box(list, index)); }
};

inline Rendered render(const stand_in::Scenario& scenario, double scale) {
    return {stand_in::render_scene_with_layout(scenario, scale, ui_font()), scale};
}

}  // namespace vessik::buff_tracker::test
