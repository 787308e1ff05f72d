#pragma once
// The world map picture, decoded once and kept as a pyramid of successive halves, so a
// redraw crops only the visible box out of the smallest level that still has a source
// pixel per screen pixel: the work per frame follows the window's size, not the picture's.
//
// The picture is checked against the digest of the one edition the registration was
// fitted to before a single byte is decoded: several community maps exist in different
// projections, and a marker on another one would sit confidently in the wrong place.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "imaging/image.hpp"
#include "overlay_common/layout.hpp"

namespace vessik::map {

inline constexpr int MIN_LEVEL_PX = 400;
// The picture inside the overlay's data folder.
inline constexpr std::string_view MAP_PICTURE_RELATIVE_PATH = "map/vessik_world_map_orvane_v1_5.png";
// SHA-256 of the shipped picture; changes together with the registration file.
inline constexpr std::string_view MAP_PICTURE_SHA256 =
    "7cd21e1b62a5dc34acfd2eea9d5a2172b9c686005ef46d3d106b492ef476b97e";
inline constexpr imaging::Rgb MAP_BACKGROUND{26, 30, 38};

// A box in map pixels (exclusive right and bottom); it may reach past the picture.
struct MapBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    friend bool operator==(const MapBox&, const MapBox&) = default;
};

// The map's load error: one message, written for a player, shown whole in place of the map.
using MapLoadError = std::string;

struct MapLoadOptions {
    bool verify_hash = true;  // the app always verifies
    std::string expected_sha256 = std::string(MAP_PICTURE_SHA256);
    bool installed = false;   // which layout's missing-picture advice to give
};

// The level for a zoom among `level_count` levels: the smallest level that still has at
// least one source pixel per screen pixel (zoom 0.5 exactly uses level 1).
int choose_level(double zoom, int level_count);

class MapSource {
public:
    // The failure's reason is the whole MapLoadError message.
    static Result<MapSource> load(const std::filesystem::path& path, const MapLoadOptions& options = {});
    // The shipped picture of this layout, verified against the shipped digest.
    static Result<MapSource> load(const Layout& layout);
    // A source over a picture already in memory (no digest): tests, tools and benchmarks.
    static MapSource from_image(imaging::RgbImage picture, std::filesystem::path path = {});

    int width() const { return levels_.front().width(); }
    int height() const { return levels_.front().height(); }
    const std::filesystem::path& path() const { return path_; }
    // Level 0 is the full picture; each next one halves the previous (sizes rounded up)
    // until one is MIN_LEVEL_PX wide or narrower.
    const std::vector<imaging::RgbImage>& levels() const { return levels_; }
    int level_for_zoom(double zoom) const { return choose_level(zoom, static_cast<int>(levels_.size())); }

    // Exactly out_w × out_h (each at least 1): the part of the map inside `box` drawn at that
    // size, bilinear from the level for `zoom`; whatever of the box lies off the picture is
    // the background, so panning to an edge shows an edge.
    imaging::RgbImage render(const MapBox& box, int out_w, int out_h, double zoom,
                             imaging::Rgb background = MAP_BACKGROUND) const;

private:
    MapSource() = default;
    std::vector<imaging::RgbImage> levels_;
    std::filesystem::path path_;
};

// The shipped picture of a data folder.
std::filesystem::path map_picture_path(const std::filesystem::path& data_dir);

}  // namespace vessik::map
