#pragma once
// The stand-in client's picture: its client area at a UI scale, drawn from a scenario.
// The same function serves the Windows program (which blits the picture), the tools and
// the readers' tests (which render fixtures at any scale), so all of them see one picture.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.hpp"
#include "base/result.hpp"
#include "imaging/text.hpp"
#include "stand_in_client/scene/scenario.hpp"
#include "stand_in_client/scene/scene_geometry.hpp"

namespace vessik::stand_in {

// One piece of text as drawn, in client-area pixels.
struct TextRun {
    std::string text;
    double pen_x = 0.0;     // where the pen started (always a whole pixel)
    double baseline = 0.0;
    double pen_end = 0.0;   // where the pen stopped
    imaging::Rect ink;      // pixels the text touched at all; empty when it left no ink
};

struct InventoryRowLayout {
    int list = 0;
    int index = 0;
    int top = 0;            // the row's first pixel row
    imaging::Rect icon;
    std::optional<TextRun> count;
    TextRun name;
    std::optional<TextRun> suffix;  // the stacking mark or the "(+N)"
};

struct PartyRowLayout {
    int index = 0;
    int top = 0;
    imaging::Rect dot;      // the dot glyph's box
    TextRun name;
    std::vector<TextRun> tags;
};

// Where everything landed; every rectangle is in client-area pixels and may reach past the
// picture when a window does.
struct SceneLayout {
    imaging::Rect inventory;                // empty when no inventory window is drawn
    std::vector<imaging::Rect> lists;
    std::vector<InventoryRowLayout> inventory_rows;
    imaging::Rect party;                    // empty when no party window is drawn
    std::vector<PartyRowLayout> party_rows;
};

struct RenderedScene {
    imaging::RgbImage image;
    SceneLayout layout;
};

// `ui_font` is DejaVu Sans at any size; it is drawn at UI_FONT_PX_PER_SCALE x ui_scale.
RenderedScene render_scene_with_layout(const Scenario& scenario, double ui_scale, const imaging::Font& ui_font);
imaging::RgbImage render_scene(const Scenario& scenario, double ui_scale, const imaging::Font& ui_font);

// The UI font from the first candidate file that loads. Unlike the drawing library's
// fallback, a missing font is an error here: a picture in a stand-in font would not be
// the game's picture.
Result<imaging::Font> load_ui_font(std::span<const std::filesystem::path> candidates);
// The copy in the source tree (data/fonts/DejaVuSans.ttf), known when this was built.
std::filesystem::path source_tree_ui_font();
// That font, loaded once, for the fixtures of tests and benchmarks built in this tree;
// throws std::runtime_error when it cannot be loaded (a fixture without its font is broken).
const imaging::Font& source_tree_font();
// The source tree's data folder (the shipped pictures) and a scenario file of the stand-in
// client's own folder of scenarios, known when this was built.
std::filesystem::path source_tree_data_dir();
std::filesystem::path source_tree_scenario(std::string_view file_name);

}  // namespace vessik::stand_in
