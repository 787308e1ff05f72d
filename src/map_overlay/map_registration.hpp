#pragma once
// Where a sextant reading lands on the world map picture, and which reading a map pixel
// stands for. Two links: sextant to world array (north and east plus an offset), then a
// fixed affine fit from the array to the pixels of one edition of the picture, shipped in a
// registration file beside it. This is the one place that decides a reading cannot be
// placed; it never fails towards its caller (a broken file gives an unavailable
// registration that carries the reason, and the map works on without the marker).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vessik::map {

// A pixel of the full-resolution map picture. Pins, the marker and the view centre are
// kept in this frame: it survives window resizes, zoom changes and settings reloads.
struct MapPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

// Two rows (a, b, c), (d, e, f): x' = a·x + b·y + c, y' = d·x + e·y + f.
using Affine = std::array<std::array<double, 3>, 2>;

struct MapImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const MapImageSize&, const MapImageSize&) = default;
};

// World array cell of a reading.
struct ArrayCell {
    int row = 0;
    int column = 0;
    friend bool operator==(const ArrayCell&, const ArrayCell&) = default;
};
// A map pixel taken back into the array (reals: pins sit anywhere the user clicked).
struct ArrayPosition {
    double row = 0.0;
    double column = 0.0;
};
// A reading's two numbers.
struct SextantNumbers {
    int north = 0;
    int east = 0;
    friend bool operator==(const SextantNumbers&, const SextantNumbers&) = default;
};

// Exactly one of point and reason is set.
struct Placement {
    std::optional<MapPoint> point;
    std::string reason;  // a refusal token, or the registration's own reason
    bool ok() const { return point.has_value(); }
};

inline constexpr int SEXTANT_OFFSET_DEFAULT = 13;
inline constexpr std::string_view ACCURACY_NOTE = "approximate \u2014 several tiles";
inline constexpr std::string_view NO_TRANSFORM = "no_transform";
inline constexpr std::string_view HEMISPHERE_UNMAPPED = "hemisphere_unmapped";
inline constexpr std::string_view OFF_MAP = "off_map";

// The registration file inside the overlay's data folder.
inline constexpr std::string_view REGISTRATION_RELATIVE_PATH = "map/world_map_registration.json";
// The file is a few hundred bytes; anything far larger is not it.
inline constexpr std::uintmax_t REGISTRATION_MAX_BYTES = std::uintmax_t{1} << 20;
// The two affines must undo each other to within this many map pixels at the picture's
// corners: a file whose halves were fitted to different pictures would place a reading
// and read a pin back at different spots. Far below the several tiles the fit is good to,
// far above what printing the numbers with a few decimals costs.
inline constexpr double INVERSE_TOLERANCE_PX = 0.05;

struct MapRegistration {
    std::optional<Affine> forward;  // array (column, row) -> map pixel
    std::optional<Affine> inverse;  // map pixel -> array (column, row)
    std::optional<MapImageSize> image_size;  // the picture the fit belongs to (off-map test)
    int sextant_offset = SEXTANT_OFFSET_DEFAULT;
    std::optional<std::string> reason;  // why the transform is unavailable
    std::optional<std::string> source;  // the registration file's name

    // Never fails: an unreadable or malformed file gives an unavailable registration whose
    // reason starts with "no_transform".
    static MapRegistration load(const std::filesystem::path& path);
    // The same from the file's text; file_name names it in the reasons.
    static MapRegistration from_text(std::string_view text, std::string_view file_name);

    bool available() const { return forward.has_value() && inverse.has_value(); }

    ArrayCell sextant_to_array(int north, int east) const;
    // Rounded to the nearest whole number, halves to the even neighbour.
    SextantNumbers array_to_sextant(double row, double column) const;
    // No point and "off_map" when the image size is known and the point is not inside it
    // (never clamped to the edge); no point and the stored reason when unavailable.
    Placement array_to_map(double row, double column) const;
    // No bounds test. Throws std::logic_error when unavailable: callers test available().
    ArrayPosition map_to_array(double x, double y) const;
    // ns and ew are compared upper-cased; anything but N and E is "hemisphere_unmapped":
    // no fit was ever measured for south or west, and none is invented.
    Placement reading_to_map(int north, int east, char ns = 'N', char ew = 'E') const;
    Placement reading_to_map(int north, int east, std::string_view ns, std::string_view ew) const;
    // "68 N by 1273 E", or none when unavailable or when either number would be negative
    // (the game cannot print such a reading).
    std::optional<std::string> map_to_sextant_text(double x, double y) const;
};

// The registration file of a data folder.
std::filesystem::path registration_path(const std::filesystem::path& data_dir);

// The one wording of a refused reading, for the marker and for typed readings alike.
std::string refusal_sentence(std::string_view reason, std::string_view reading_text);
// "Copy  <reading>   (approximate — several tiles)": the caveat is on the label only, never
// on the clipboard.
std::string copy_label(std::string_view reading_text);

}  // namespace vessik::map
