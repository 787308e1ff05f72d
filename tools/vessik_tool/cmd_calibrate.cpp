// "vessik-tool calibrate [--potion IMG] [--healing IMG] [--party IMG]": the UI scale measured
// from the search crops of the Set up boxes, as the Buff Tracker measures it when Set up ends.
#include <string>
#include <vector>

#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/own_row.hpp"
#include "imaging/png_io.hpp"
#include "base/utf8.hpp"
#include "screen_reading/ui_scale.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

// Any error from parse_args, such as an unknown option or one missing its image path, is reported
// as a usage error for "calibrate".
int run_calibrate(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--potion", "--healing", "--party"}, {}, parsed); !err.empty())
        return usage_error("calibrate", err);
    if (!parsed.positional.empty()) return usage_error("calibrate", "unexpected argument " + parsed.positional[0]);

    struct Box {
        const char* option;
        const char* name;
        screen::PanelLocator locator;
    };
    // The potion and healing boxes share one panel locator and the party box uses the own-row
    // locator; this array order is the order the panels reach calibrate.
    const Box boxes[] = {{"--potion", "potion box", buff_tracker::locate_panel_for_scale},
                         {"--healing", "healing box", buff_tracker::locate_panel_for_scale},
                         {"--party", "party box", buff_tracker::own_row::locate_panel}};
    std::vector<screen::PanelToMeasure> panels;
    for (const Box& box : boxes) {
        const std::string* file = parsed.option(box.option);
        // An option left out just drops that box, so with no options at all `panels` is empty and
        // calibrate alone decides what that reports.
        if (file == nullptr) continue;
        auto image = imaging::read_image_rgb(path_from_utf8(*file));
        // The first image that cannot be read ends the command before any measuring, so no partial
        // result is printed.
        if (!image) return unreadable(image.error());
        panels.push_back({box.name, std::move(image).value(), box.locator});
    }

    const screen::Calibration c = screen::calibrate(panels);
    Json readings = Json::array();
    // Each measured panel becomes a two-element pair [name, scale] in the "panels" array.
    for (const screen::PanelScale& p : c.panels) readings.push_back(Json::array({p.name, p.scale}));
    print_json(Json{{"scale", c.scale},
                    {"measured", c.measured},
                    {"panels", readings},
                    {"supported", c.supported},
                    {"reason", c.reason}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("calibrate", "[--potion IMG] [--healing IMG] [--party IMG]", run_calibrate);

}  // namespace
}  // namespace vessik::tool
