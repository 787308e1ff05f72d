// "vessik-tool render-scene SCENARIO [--scale S] [--font TTF] --out PNG": the stand-in
// client's picture of a scenario, as its window shows it, at the scenario's UI scale or at
// another one. Prints where the windows and rows landed.
#include <cmath>
#include <string>
#include <vector>

#include "imaging/png_io.hpp"
#include "base/utf8.hpp"
#include "stand_in_client/scene/render_scene.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

// Usage text for registration.
constexpr std::string_view USAGE = "SCENARIO [--scale S] [--font TTF] --out PNG";

// Rectangle as [left, top, right, bottom].
Json rect_json(const imaging::Rect& r) { return Json::array({r.left, r.top, r.right, r.bottom}); }

// Loads the scenario, settles the UI scale and font, and renders the scene. It writes the PNG and
// prints where the inventory and party windows and their rows landed.
int run_render_scene(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--scale", "--font", "--out"}, {}, parsed); !err.empty())
        return usage_error("render-scene", err);
    if (parsed.positional.size() != 1) return usage_error("render-scene", "expected one SCENARIO file");
    const std::string* out = parsed.option("--out");
    if (out == nullptr) return usage_error("render-scene", "--out PNG is required");

    auto scenario = stand_in::load_scenario(path_from_utf8(parsed.positional[0]));
    if (!scenario) return unreadable(scenario.error());

    // The scenario's own ui_scale is used unless --scale overrides it.
    double scale = scenario->ui_scale;
    if (const std::string* text = parsed.option("--scale")) {
        std::size_t used = 0;
        try {
            scale = std::stod(*text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != text->size() || !std::isfinite(scale) || scale < stand_in::MIN_SCENARIO_UI_SCALE ||
            scale > stand_in::MAX_SCENARIO_UI_SCALE)
            return usage_error("render-scene", "--scale must be a number from 0.5 to 2.0");
    }

    // Font candidates go in order: the --font file first, if given, then the source-tree UI font.
    // load_ui_font gets the whole list.
    std::vector<std::filesystem::path> fonts;
    if (const std::string* font = parsed.option("--font")) fonts.push_back(path_from_utf8(*font));
    fonts.push_back(stand_in::source_tree_ui_font());
    auto font = stand_in::load_ui_font(fonts);
    if (!font) return unreadable(font.error());

    const stand_in::RenderedScene scene = stand_in::render_scene_with_layout(*scenario, scale, *font);
    if (auto written = imaging::write_png(path_from_utf8(*out), scene.image); !written)
        return unreadable(written.error());

    // Each inventory row gives its list, index, top and name ink box. suffix is added only when
    // the row has one.
    Json inventory_rows = Json::array();
    for (const auto& r : scene.layout.inventory_rows) {
        Json row{{"list", r.list}, {"index", r.index}, {"top", r.top}, {"name", rect_json(r.name.ink)}};
        if (r.suffix) row["suffix"] = Json{{"text", r.suffix->text}, {"ink", rect_json(r.suffix->ink)}};
        inventory_rows.push_back(std::move(row));
    }
    // Party rows carry their tag texts with ink boxes in layout order.
    Json party_rows = Json::array();
    for (const auto& r : scene.layout.party_rows) {
        Json tags = Json::array();
        for (const auto& t : r.tags) tags.push_back(Json{{"text", t.text}, {"ink", rect_json(t.ink)}});
        party_rows.push_back(Json{{"index", r.index}, {"top", r.top}, {"name", rect_json(r.name.ink)}, {"tags", tags}});
    }
    // A window rectangle that is empty in the layout is printed as null.
    Json doc{{"out", *out},
             {"ui_scale", scale},
             {"width", scene.image.width()},
             {"height", scene.image.height()},
             {"inventory", scene.layout.inventory.empty() ? Json(nullptr) : rect_json(scene.layout.inventory)},
             {"inventory_rows", inventory_rows},
             {"party", scene.layout.party.empty() ? Json(nullptr) : rect_json(scene.layout.party)},
             {"party_rows", party_rows}};
    print_json(doc);
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("render-scene", USAGE, run_render_scene);

}  // namespace
}  // namespace vessik::tool
