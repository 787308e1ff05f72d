// "vessik-tool read-party IMAGE --origin X,Y [--scale S | --measure] [--tags DIR]": the
// party overlay's reading of a capture of the client window, the party window's corner
// given as the game's config places it (in the capture's coordinates). With --measure the
// panel is located at the reference scale, its UI scale measured off its own pixels and the
// rows read at the measured scale, as the overlay's first poll does.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "imaging/png_io.hpp"
#include "base/utf8.hpp"
#include "party_json.hpp"
#include "party_overlay/panel_locator.hpp"
#include "screen_reading/ui_scale.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

constexpr std::string_view NAME = "read-party";
constexpr std::string_view USAGE = "IMAGE --origin X,Y [--scale S | --measure] [--tags DIR]";

bool parse_origin(const std::string& text, party::Point& out) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    return parse_int(std::string_view(text).substr(0, comma), out.x) &&
           parse_int(std::string_view(text).substr(comma + 1), out.y);
}

int run_read_party(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--origin", "--scale", "--tags"}, {"--measure"}, parsed); !err.empty())
        return usage_error(NAME, err);
    if (parsed.positional.size() != 1) return usage_error(NAME, "expected one IMAGE");
    const std::string* origin_text = parsed.option("--origin");
    if (origin_text == nullptr) return usage_error(NAME, "--origin X,Y is required");
    party::Point origin;
    if (!parse_origin(*origin_text, origin)) return usage_error(NAME, "--origin must be two whole numbers: X,Y");
    const bool measure = parsed.flag("--measure");
    if (measure && parsed.option("--scale")) return usage_error(NAME, "--scale and --measure exclude each other");
    double scale = party::REFERENCE_UI_SCALE;
    if (!scale_option(parsed, scale)) return usage_error(NAME, SCALE_USAGE);
    std::filesystem::path tags_dir = shipped_data_dir() / "party_overlay" / "party_tag_templates";
    if (const std::string* dir = parsed.option("--tags")) tags_dir = path_from_utf8(*dir);
    std::error_code ec;
    if (!std::filesystem::is_directory(tags_dir, ec))
        return unreadable("no tag picture folder at " + path_to_utf8(tags_dir));

    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());

    screen::TagVocabulary vocab(tags_dir);
    const party::Geometry locate_geom = party::Geometry::for_scale(measure ? party::REFERENCE_UI_SCALE : scale);
    const party::PanelLocation located = party::locate_panel(*image, origin, locate_geom);

    party::ScaleReading scale_reading;
    party::PartyPanelReading reading;
    if (!located.rect) {
        reading = party::not_visible(located.reason);
    } else {
        party::Geometry read_geom = locate_geom;
        if (measure) {
            scale_reading = party::measure_ui_scale(imaging::crop(*image, *located.rect));
            read_geom = party::Geometry::for_scale(scale_reading.measured ? scale_reading.scale
                                                                          : party::REFERENCE_UI_SCALE);
        }
        reading = party::read_panel(*image, *located.rect, vocab, party::MAX_PANEL_ROWS, read_geom);
    }

    Json doc = panel_reading_json(reading);
    if (measure) doc["scale"] = scale_reading_json(scale_reading);
    print_json(doc);
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND(NAME, USAGE, run_read_party);

}  // namespace
}  // namespace vessik::tool
