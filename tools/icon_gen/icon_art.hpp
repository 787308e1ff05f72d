#pragma once
// The pack's icon art: shapes described in a unit square (x and y from -1 to 1, y down) as an
// ordered list of filled regions that each add ink or take it away, and the pictures drawn
// from them at any size. Every picture is sampled on a fixed grid inside each pixel, so the
// same call gives the same pixels on every run and edges stay smooth at 16 px.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.hpp"

namespace vessik::icon_gen {

struct Shape {
    struct Region {
        bool add = true;
        std::function<bool(double, double)> inside;
        // A box holding every inked point, so most samples skip the test.
        double x0 = -1e9, y0 = -1e9, x1 = 1e9, y1 = 1e9;
    };
    std::vector<Region> regions;

    // Later regions win: a point is inked when the last region holding it adds ink.
    bool contains(double x, double y) const;
    Shape& operator+=(const Shape& other);
};

// The frame a hotkey item's symbol sits in; one per category, so a tile tells its kind by
// outline alone.
enum class Badge { orb, shield, hexagon, banner, tablet, bubble, unknown };

Badge badge_for_category(std::string_view category);

// The symbol of one hotkey item id (the question mark for an id it does not know).
Shape item_symbol(std::string_view item_id);
bool has_symbol(std::string_view item_id);

// A one-colour glyph in `ink`: the badge with the symbol cut out of it (the hotkey bar
// tints it and keeps only its alpha).
imaging::RgbaImage draw_glyph(std::string_view item_id, Badge badge, imaging::Rgb ink, int px);
// The shared potion glyph: a flask silhouette.
imaging::RgbaImage draw_flask_glyph(imaging::Rgb ink, int px);
// A potion's own glyph: the flask with the potion's symbol cut out of it.
imaging::RgbaImage draw_potion_glyph(std::string_view item_id, imaging::Rgb ink, int px);

// Ready-drawn colour icons: the badge in its category's colour with a light symbol; a potion
// is a glass flask filled with its tint.
imaging::RgbaImage draw_colour_icon(std::string_view item_id, Badge badge, int px);
imaging::RgbaImage draw_colour_potion(std::string_view item_id, imaging::Rgb tint, int px);

// A program's icon: a rounded tile in the program's colour with a parchment symbol.
// `app` is the icon file's stem: pack, buff_tracker, party, map, overlay.
imaging::RgbaImage draw_app_icon(std::string_view app, int px);

}  // namespace vessik::icon_gen
