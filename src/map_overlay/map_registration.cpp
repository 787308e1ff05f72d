/*
 * Reads a registration document into a MapRegistration and converts between sextant readings,
 * world-array cells and map pixels. from_text checks the document in a fixed order: valid JSON, an
 * object, the two affine members, provenance.new_map.size_px, the optional offset, the 2x3 shape,
 * then the round trip between the affines. Any failure returns an unavailable registration whose
 * reason begins with NO_TRANSFORM, and load puts the file-system checks in front of it. A reading
 * is placed through reading_to_map, sextant_to_array and array_to_map with the forward affine; a
 * pixel goes back through map_to_array and array_to_sextant with the inverse.
 */
#include "map_overlay/map_registration.hpp"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/whole_file.hpp"
#include "imaging/file_bytes.hpp"
#include "imaging/rounding.hpp"

namespace vessik::map {
namespace {

using Json = nlohmann::json;

// Keys looked up in the document; the two affine members are required and the offset member may be
// absent.
constexpr std::string_view FORWARD_MEMBER = "affine_array_colrow_to_new_map_px";
constexpr std::string_view INVERSE_MEMBER = "affine_new_map_px_to_array_colrow";
constexpr std::string_view OFFSET_MEMBER = "sextant_to_array_offset";

// Leaves forward and inverse unset, so available() is false for the result and only the reason is
// carried.
MapRegistration unavailable(std::string reason) {
    MapRegistration r;
    r.reason = std::move(reason);
    return r;
}

// A malformed member: what is wrong with it, for the reason's parentheses.
struct Malformed {
    std::string kind;
};

// An affine as read: rows of numbers, any count (the 2x3 shape is checked after, with its
// own reason).
using Rows = std::vector<std::vector<double>>;

// Appends each row of the named member to out as doubles and stops at the first fault with a
// message naming it. Rows may differ in length here. An empty list gives no rows and no fault,
// which is_2x3 rejects later. On a fault out may already hold earlier rows, and the caller returns
// without using them.
std::optional<Malformed> read_rows(const Json& doc, std::string_view name, Rows& out) {
    const auto it = doc.find(name);
    if (it == doc.end()) return Malformed{fmt::format("{} is missing", name)};
    if (!it->is_array()) return Malformed{fmt::format("{} is not a list", name)};
    for (const Json& row : *it) {
        if (!row.is_array()) return Malformed{fmt::format("{} has a row that is not a list", name)};
        std::vector<double> values;
        for (const Json& v : row) {
            if (!v.is_number()) return Malformed{fmt::format("{} holds a value that is not a number", name)};
            values.push_back(v.get<double>());
        }
        out.push_back(std::move(values));
    }
    return std::nullopt;
}

// A whole number: an integer, or a real with no fractional part.
std::optional<int> whole_number(const Json& v) {
    // Integers must fit in int32. As reals, 3.0 gives 3, while 3.5, 1e10, NaN and infinity give
    // none; booleans and strings fall through to none.
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
        return static_cast<int>(n);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The range test on the double comes before the cast, so only values that fit are
        // converted.
        if (!std::isfinite(d) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

// Walks provenance, then new_map, then size_px, and gives a missing or wrongly typed level its own
// message. [5600, 5000] and [5600.0, 5000.0] pass, while [0, 10], [10.5, 4] and a three-element
// list all share the one "not two positive whole numbers" reason.
std::optional<Malformed> read_size(const Json& doc, std::optional<MapImageSize>& out) {
    const auto prov = doc.find("provenance");
    if (prov == doc.end()) return Malformed{"provenance is missing"};
    if (!prov->is_object()) return Malformed{"provenance is not an object"};
    const auto map = prov->find("new_map");
    if (map == prov->end()) return Malformed{"provenance.new_map is missing"};
    if (!map->is_object()) return Malformed{"provenance.new_map is not an object"};
    const auto size = map->find("size_px");
    if (size == map->end()) return Malformed{"provenance.new_map.size_px is missing"};
    const Malformed bad{"provenance.new_map.size_px is not two positive whole numbers"};
    if (!size->is_array() || size->size() != 2) return bad;
    const auto w = whole_number((*size)[0]);
    const auto h = whole_number((*size)[1]);
    if (!w || !h || *w <= 0 || *h <= 0) return bad;
    out = MapImageSize{*w, *h};
    return std::nullopt;
}

bool is_2x3(const Rows& rows) { return rows.size() == 2 && rows[0].size() == 3 && rows[1].size() == 3; }

// Precondition: is_2x3(rows), which from_text checks before calling it.
Affine to_affine(const Rows& rows) {
    Affine a{};
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 3; ++c) a[r][c] = rows[r][c];
    return a;
}

// Callers pass column as x and row as y. For example, a = ((2,0,10),(0,2,20)) takes (3,4) to
// (16,28).
MapPoint apply(const Affine& a, double x, double y) {
    return {a[0][0] * x + a[0][1] * y + a[0][2], a[1][0] * x + a[1][1] * y + a[1][2]};
}

// Largest distance, over the picture's corners, between a map pixel and the same pixel
// taken to the array and back. Affine maps that agree on three corners agree everywhere.
double round_trip_error(const Affine& forward, const Affine& inverse, const std::optional<MapImageSize>& size) {
    // When the size is unknown, the corners of a 1000 × 1000 square are tested instead.
    const double w = size ? size->width : 1000.0;
    const double h = size ? size->height : 1000.0;
    double worst = 0.0;
    for (const MapPoint corner : {MapPoint{0, 0}, MapPoint{w, 0}, MapPoint{0, h}, MapPoint{w, h}}) {
        const MapPoint array = apply(inverse, corner.x, corner.y);
        const MapPoint back = apply(forward, array.x, array.y);
        const double d = std::hypot(back.x - corner.x, back.y - corner.y);
        // Written as !(d <= worst) so that a NaN distance also enters, stored as infinity, and the
        // tolerance test in from_text then refuses it.
        if (!(d <= worst)) worst = std::isnan(d) ? INFINITY : d;
    }
    return worst;
}

}  // namespace

MapRegistration MapRegistration::from_text(std::string_view text, std::string_view file_name) {
    // With exceptions turned off, bad JSON yields a discarded value instead of throwing.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded())
        return unavailable(fmt::format("{}: cannot read {} (not valid JSON)", NO_TRANSFORM, file_name));
    const auto malformed = [&](const Malformed& m) {
        return unavailable(fmt::format("{}: {} is missing or malformed ({})", NO_TRANSFORM, file_name, m.kind));
    };
    if (!doc.is_object()) return malformed({"the file is not a JSON object"});

    Rows forward;
    Rows inverse;
    // read_size sets this on every path that reports no fault, so a registration from a successful
    // from_text always carries a size.
    std::optional<MapImageSize> size;
    if (auto m = read_rows(doc, FORWARD_MEMBER, forward)) return malformed(*m);
    if (auto m = read_rows(doc, INVERSE_MEMBER, inverse)) return malformed(*m);
    if (auto m = read_size(doc, size)) return malformed(*m);
    int offset = SEXTANT_OFFSET_DEFAULT;
    // A present offset must be whole; 12.0 is accepted as 12.
    if (const auto it = doc.find(OFFSET_MEMBER); it != doc.end()) {
        const auto n = whole_number(*it);
        if (!n) return malformed({fmt::format("{} is not a whole number", OFFSET_MEMBER)});
        offset = *n;
    }
    // Shape is tested only after every member is read, so a file with both a missing size and a
    // 3x3 affine reports the size.
    if (!is_2x3(forward) || !is_2x3(inverse))
        return unavailable(fmt::format("{}: {} affine is not 2x3", NO_TRANSFORM, file_name));

    const Affine f = to_affine(forward);
    const Affine i = to_affine(inverse);
    // Uses the same negated form, so a NaN or infinite error fails too. For example, an inverse
    // whose x offset is 0.1 px off a true inverse leaves a 0.1 px round-trip error, above 0.05,
    // and the file is refused.
    if (!(round_trip_error(f, i, size) <= INVERSE_TOLERANCE_PX))
        return unavailable(
            fmt::format("{}: {} affines are not inverses of each other", NO_TRANSFORM, file_name));

    MapRegistration r;
    r.forward = f;
    r.inverse = i;
    r.image_size = size;
    r.sextant_offset = offset;
    r.source = std::string(file_name);
    return r;
}

MapRegistration MapRegistration::load(const std::filesystem::path& path) {
    const std::string file_name = imaging::path_text(path.filename());
    std::error_code ec;
    // The error_code overload does not throw; a status error reads as false and is reported as
    // file not found.
    if (!std::filesystem::exists(path, ec))
        return unavailable(fmt::format("{}: cannot read {} (file not found)", NO_TRANSFORM, file_name));
    // Any error text from read_whole_file goes into the reason's parentheses.
    auto text = read_whole_file(path, REGISTRATION_MAX_BYTES);
    if (!text)
        return unavailable(fmt::format("{}: cannot read {} ({})", NO_TRANSFORM, file_name, text.error()));
    return from_text(*text, file_name);
}

// With the default offset 13, the reading 68 N by 1273 E becomes row 81, column 1286.
ArrayCell MapRegistration::sextant_to_array(int north, int east) const {
    return {north + sextant_offset, east + sextant_offset};
}

// Row 81.5 gives 68.5, which rounds to the even 68; row 82.5 gives 69.5, which rounds to 70.
SextantNumbers MapRegistration::array_to_sextant(double row, double column) const {
    return {imaging::round_half_even_int(row - sextant_offset),
            imaging::round_half_even_int(column - sextant_offset)};
}

Placement MapRegistration::array_to_map(double row, double column) const {
    // Falls back to NO_TRANSFORM when the stored reason is unset or empty, so the refusal still
    // has a non-empty reason.
    if (!available()) return {std::nullopt, reason && !reason->empty() ? *reason : std::string(NO_TRANSFORM)};
    // The forward affine takes (column, row), hence the swapped arguments.
    const MapPoint p = apply(*forward, column, row);
    if (image_size) {
        // Right and bottom edges are exclusive: in a 100 × 50 picture x = 99.9 is inside and x =
        // 100 is off the map. Without a size, no bounds test is made.
        const bool inside = p.x >= 0.0 && p.x < image_size->width && p.y >= 0.0 && p.y < image_size->height;
        if (!inside) return {std::nullopt, std::string(OFF_MAP)};
    }
    return {p, {}};
}

ArrayPosition MapRegistration::map_to_array(double x, double y) const {
    if (!available()) throw std::logic_error("map_to_array on an unavailable registration");
    const MapPoint a = apply(*inverse, x, y);
    // The inverse yields (column, row), so a.y becomes the row.
    return {a.y, a.x};
}

Placement MapRegistration::reading_to_map(int north, int east, char ns, char ew) const {
    // Goes through unsigned char so that negative char values stay in toupper's defined range. 'n'
    // and 'e' are accepted; 'S' and 'W' are refused before any arithmetic.
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    if (upper(ns) != 'N' || upper(ew) != 'E') return {std::nullopt, std::string(HEMISPHERE_UNMAPPED)};
    const ArrayCell cell = sextant_to_array(north, east);
    return array_to_map(cell.row, cell.column);
}

Placement MapRegistration::reading_to_map(int north, int east, std::string_view ns, std::string_view ew) const {
    // "" and "NE" are refused with the same token rather than being read by their first character.
    if (ns.size() != 1 || ew.size() != 1) return {std::nullopt, std::string(HEMISPHERE_UNMAPPED)};
    return reading_to_map(north, east, ns[0], ew[0]);
}

std::optional<std::string> MapRegistration::map_to_sextant_text(double x, double y) const {
    if (!available()) return std::nullopt;
    const ArrayPosition a = map_to_array(x, y);
    // A non-finite pixel or inverse entry gives non-finite positions, which cannot be rounded to a
    // reading.
    if (!std::isfinite(a.row) || !std::isfinite(a.column)) return std::nullopt;
    const SextantNumbers s = array_to_sextant(a.row, a.column);
    // Negatives are tested after rounding: row 12.5 with offset 13 gives -0.5, which rounds to 0
    // and is accepted, while row 12.4 gives -0.6, which rounds to -1 and is refused.
    if (s.north < 0 || s.east < 0) return std::nullopt;
    return fmt::format("{} N by {} E", s.north, s.east);
}

// Building the path from a u8string makes the relative text read as UTF-8 rather than in the
// native narrow encoding.
std::filesystem::path registration_path(const std::filesystem::path& data_dir) {
    return data_dir / std::filesystem::path(std::u8string(REGISTRATION_RELATIVE_PATH.begin(),
                                                          REGISTRATION_RELATIVE_PATH.end()));
}

// Tokens are compared exactly. Any other non-empty reason, such as a NO_TRANSFORM message about
// the file, is shown as it is.
std::string refusal_sentence(std::string_view reason, std::string_view reading_text) {
    if (reason == HEMISPHERE_UNMAPPED)
        return fmt::format(
            "reading '{}' is south or west \u2014 that half of the map has never been measured, so it is not guessed",
            reading_text);
    if (reason == OFF_MAP) return fmt::format("reading '{}' falls outside this map image", reading_text);
    if (!reason.empty()) return std::string(reason);
    return "the reading could not be placed";
}

std::string copy_label(std::string_view reading_text) {
    return fmt::format("Copy  {}   ({})", reading_text, ACCURACY_NOTE);
}

}  // namespace vessik::map
