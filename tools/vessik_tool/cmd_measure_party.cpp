// "vessik-tool measure-party IMAGE": the UI scale measured off a picture of the party
// panel alone (the crop inside its located rectangle), with each meter's reading.
#include "imaging/png_io.hpp"
#include "base/utf8.hpp"
#include "party_json.hpp"
#include "party_overlay/party_scale_meter.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

int run_measure_party(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {}, {}, parsed); !err.empty()) return usage_error("measure-party", err);
    if (parsed.positional.size() != 1) return usage_error("measure-party", "expected one IMAGE (a panel crop)");
    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());
    print_json(scale_reading_json(party::measure_ui_scale(*image)));
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("measure-party", "IMAGE", run_measure_party);

}  // namespace
}  // namespace vessik::tool
