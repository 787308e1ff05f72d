// "vessik-tool map-reading [--registration FILE] NORTH NS EAST EW" (e.g. 64 N 1296 E): where a
// sextant reading lands on the map picture, or the refusal token (or the registration's
// reason) when it cannot be placed.
#include <cmath>

#include "base/utf8.hpp"
#include "map_overlay/map_registration.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

constexpr std::string_view USAGE = "[--registration FILE] NORTH NS EAST EW";

int run_map_reading(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--registration"}, {}, parsed); !err.empty())
        return usage_error("map-reading", err);
    if (parsed.positional.size() != 4)
        return usage_error("map-reading", "expected NORTH NS EAST EW, e.g. 64 N 1296 E");
    int north = 0;
    int east = 0;
    if (!parse_int(parsed.positional[0], north) || !parse_int(parsed.positional[2], east))
        return usage_error("map-reading", "NORTH and EAST must be whole numbers");
    const std::string& ns = parsed.positional[1];
    const std::string& ew = parsed.positional[3];
    if (ns.size() != 1 || ew.size() != 1) return usage_error("map-reading", "NS and EW must be one letter each");

    const std::string* file = parsed.option("--registration");
    const std::filesystem::path path =
        file ? path_from_utf8(*file) : map::registration_path(shipped_data_dir() / "map_overlay");
    const map::MapRegistration registration = map::MapRegistration::load(path);
    const map::Placement placed = registration.reading_to_map(north, east, ns, ew);
    Json out;
    out["point"] = placed.point ? Json::array({placed.point->x, placed.point->y}) : Json(nullptr);
    out["reason"] = placed.ok() ? Json(nullptr) : Json(placed.reason);
    print_json(out);
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("map-reading", USAGE, run_map_reading);

}  // namespace
}  // namespace vessik::tool
