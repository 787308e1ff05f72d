// make_icons [--check] [DATA_DIR] [--preview DIR]
//
// Draws every icon the pack ships and writes it under DATA_DIR (default: the source tree's
// data/ folder):
//   hotkey_overlay/icons/licensed/<item id>.png    one-colour glyphs, 96 px, one per catalog
//                                                  item, pet command and generic, and
//                                                  potion_flask.png shared by every potion
//   hotkey_overlay/icons/render/<size>/<item id>.png  colour icons at 24, 46 and 92 px
//   <folder id>/icons/app/<name>.png and .ico      each program's icon: 256 px picture, and
//                                                  16, 24, 32, 48 and 256 px frames
// --check writes nothing: it draws everything in memory and fails, naming the files, when a
// committed file differs or is missing, or when an icon folder holds a file it would not write.
// --preview DIR also writes contact sheets (glyphs tinted on parchment and colour icons at
// 16 and 46 px, and the app icons at every frame size) for looking the art over.
//
// Everything is sampled on fixed grids with no randomness, so every run writes the same bytes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "hotkey_overlay/catalog.hpp"
#include "icon_art.hpp"
#include "imaging/file_bytes.hpp"
#include "imaging/icon.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"

namespace fs = std::filesystem;
using namespace vessik;
using imaging::Rgb;
using imaging::RgbaImage;

namespace {

constexpr int GLYPH_PX = 96;
constexpr int RENDER_SIZES[] = {24, 46, 92};
constexpr int APP_PNG_PX = 256;
constexpr int ICO_SIZES[] = {16, 24, 32, 48, 256};
constexpr Rgb INK{69, 48, 27};
constexpr Rgb PARCHMENT{225, 199, 158};

const std::map<std::string, Rgb, std::less<>> POTION_TINTS = {
    {"lesser_heal_potion", {196, 96, 100}},    {"greater_heal_potion", {150, 40, 45}},
    {"full_heal_potion", {94, 24, 30}},        {"lesser_mana_potion", {110, 150, 190}},
    {"greater_mana_potion", {52, 84, 140}},    {"lesser_detoxify_potion", {128, 168, 70}},
    {"greater_detoxify_potion", {58, 110, 60}}, {"invisibility_potion", {104, 62, 132}},
    {"night_vision_potion", {140, 150, 120}},  {"elevate_mind_potion", {176, 122, 30}},
};

struct AppIcon {
    const char* folder_id;
    const char* name;
};
constexpr AppIcon APPS[] = {{"overlay_pack", "pack"},
                            {"buff_tracker", "buff_tracker"},
                            {"party_overlay", "party"},
                            {"map_overlay", "map"},
                            {"hotkey_overlay", "overlay"}};

struct Item {
    std::string id;
    std::string category;  // empty for generic
};

// Every icon key the hotkey bar can ask for, in a fixed order.
std::vector<Item> items() {
    std::map<std::string, std::string> by_id;
    for (const auto& [key, entry] : hotkey::catalog()) by_id[entry.item_id] = entry.category;
    for (const auto& [key, entry] : hotkey::pet_catalog()) by_id[entry.item_id] = entry.category;
    std::vector<Item> out;
    for (auto& [id, category] : by_id) out.push_back({id, category});
    out.push_back({std::string(hotkey::GENERIC_ID), ""});
    return out;
}

std::vector<std::uint8_t> png(const RgbaImage& image) {
    auto bytes = imaging::encode_png(image);
    if (!bytes) throw std::runtime_error(bytes.error());
    return std::move(*bytes);
}

using Outputs = std::map<fs::path, std::vector<std::uint8_t>>;  // relative to the data folder

Outputs draw_everything() {
    Outputs out;
    const fs::path hotkey = fs::path("hotkey_overlay") / "icons";
    for (const Item& item : items()) {
        const bool potion = item.category == "potion";
        const RgbaImage glyph = potion ? icon_gen::draw_potion_glyph(item.id, POTION_TINTS.at(item.id), GLYPH_PX)
                                       : icon_gen::draw_glyph(item.id, icon_gen::badge_for_category(item.category), INK, GLYPH_PX);
        out[hotkey / "licensed" / (item.id + ".png")] = png(glyph);
        for (int size : RENDER_SIZES) {
            const RgbaImage colour = potion ? icon_gen::draw_colour_potion(item.id, POTION_TINTS.at(item.id), size)
                                            : icon_gen::draw_colour_icon(item.id, icon_gen::badge_for_category(item.category), size);
            out[hotkey / "render" / std::to_string(size) / (item.id + ".png")] = png(colour);
        }
    }
    out[hotkey / "licensed" / "potion_flask.png"] = png(icon_gen::draw_flask_glyph(INK, GLYPH_PX));

    for (const AppIcon& app : APPS) {
        const fs::path dir = fs::path(app.folder_id) / "icons" / "app";
        out[dir / (std::string(app.name) + ".png")] = png(icon_gen::draw_app_icon(app.name, APP_PNG_PX));
        std::vector<RgbaImage> frames;
        for (int size : ICO_SIZES) frames.push_back(icon_gen::draw_app_icon(app.name, size));
        auto ico = imaging::encode_icon(frames);
        if (!ico) throw std::runtime_error(ico.error());
        out[dir / (std::string(app.name) + ".ico")] = std::move(*ico);
    }
    return out;
}

// The folders this tool owns: anything else in them is a leftover.
std::set<fs::path> owned_folders(const Outputs& outputs) {
    std::set<fs::path> dirs;
    for (const auto& [rel, bytes] : outputs) dirs.insert(rel.parent_path());
    return dirs;
}

int check(const fs::path& data, const Outputs& outputs) {
    int bad = 0;
    for (const auto& [rel, bytes] : outputs) {
        auto have = imaging::read_file_bytes(data / rel);
        if (!have) {
            std::fprintf(stderr, "missing: %s\n", rel.generic_string().c_str());
            ++bad;
        } else if (*have != bytes) {
            std::fprintf(stderr, "differs: %s\n", rel.generic_string().c_str());
            ++bad;
        }
    }
    for (const fs::path& dir : owned_folders(outputs)) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(data / dir, ec)) {
            const fs::path rel = dir / e.path().filename();
            if (e.is_regular_file() && !outputs.contains(rel)) {
                std::fprintf(stderr, "not generated: %s\n", rel.generic_string().c_str());
                ++bad;
            }
        }
    }
    // The programs read their .ico back by frame size: every frame must come back whole.
    for (const AppIcon& app : APPS) {
        const fs::path ico = data / app.folder_id / "icons" / "app" / (std::string(app.name) + ".ico");
        for (int size : ICO_SIZES) {
            auto frame = imaging::read_icon_frame(ico, size);
            if (!frame || *frame != icon_gen::draw_app_icon(app.name, size)) {
                std::fprintf(stderr, "%s: the %d px frame does not read back: %s\n", ico.string().c_str(), size,
                             frame ? "other pixels" : frame.error().c_str());
                ++bad;
            }
        }
    }
    if (bad) std::fprintf(stderr, "%d icon file(s) out of date: run make_icons (tools/icon_gen/README.md)\n", bad);
    else std::printf("%zu icon files match\n", outputs.size());
    return bad ? 1 : 0;
}

int write(const fs::path& data, const Outputs& outputs) {
    for (const auto& [rel, bytes] : outputs) {
        std::error_code ec;
        fs::create_directories((data / rel).parent_path(), ec);
        if (auto st = imaging::write_file_atomically(data / rel, bytes); !st) {
            std::fprintf(stderr, "%s\n", st.error().c_str());
            return 1;
        }
    }
    // A renamed or dropped item must not leave its old picture behind.
    for (const fs::path& dir : owned_folders(outputs)) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(data / dir, ec))
            if (e.is_regular_file() && !outputs.contains(dir / e.path().filename())) fs::remove(e.path(), ec);
    }
    std::printf("wrote %zu icon files under %s\n", outputs.size(), data.string().c_str());
    return 0;
}

// ---- contact sheets ------------------------------------------------------------------

RgbaImage tinted(const RgbaImage& glyph, Rgb colour, int size) {
    const RgbaImage scaled = imaging::resize(glyph, size, size, imaging::Filter::lanczos);
    return imaging::solid_with_alpha(colour, imaging::alpha_channel(scaled));
}

void sheet(const fs::path& path, const std::vector<RgbaImage>& icons, int cell, int columns) {
    const int rows = (static_cast<int>(icons.size()) + columns - 1) / columns;
    RgbaImage page(columns * cell, rows * cell, imaging::with_alpha(PARCHMENT));
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const int x = static_cast<int>(i % columns) * cell + (cell - icons[i].width()) / 2;
        const int y = static_cast<int>(i / columns) * cell + (cell - icons[i].height()) / 2;
        imaging::alpha_composite(page, icons[i], x, y);
    }
    (void)imaging::write_png(path, page);
    if (cell < 40) {  // small sheets again at three times the size, pixel for pixel
        fs::path big = path;
        big.replace_filename(path.stem().string() + "_x3.png");
        (void)imaging::write_png(big, imaging::resize(page, page.width() * 3, page.height() * 3, imaging::Filter::nearest));
    }
}

void preview(const fs::path& dir) {
    fs::create_directories(dir);
    for (int size : {16, 46}) {
        std::vector<RgbaImage> glyphs, colours;
        for (const Item& item : items()) {
            const bool potion = item.category == "potion";
            const RgbaImage g = potion ? icon_gen::draw_flask_glyph(INK, GLYPH_PX)
                                       : icon_gen::draw_glyph(item.id, icon_gen::badge_for_category(item.category), INK, GLYPH_PX);
            glyphs.push_back(tinted(g, potion ? POTION_TINTS.at(item.id) : INK, size));
            const RgbaImage c = potion ? icon_gen::draw_colour_potion(item.id, POTION_TINTS.at(item.id), 46)
                                       : icon_gen::draw_colour_icon(item.id, icon_gen::badge_for_category(item.category), 46);
            colours.push_back(size == 46 ? c : imaging::resize(c, size, size, imaging::Filter::lanczos));
        }
        sheet(dir / fmt::format("glyphs_{}.png", size), glyphs, size + size / 3 + 2, 16);
        sheet(dir / fmt::format("colour_{}.png", size), colours, size + size / 3 + 2, 16);
    }
    std::vector<RgbaImage> apps;
    for (int size : {16, 24, 32, 48}) {
        for (const AppIcon& app : APPS) apps.push_back(icon_gen::draw_app_icon(app.name, size));
    }
    sheet(dir / "apps_small.png", apps, 56, 5);
    std::vector<RgbaImage> apps16;
    for (const AppIcon& app : APPS) apps16.push_back(icon_gen::draw_app_icon(app.name, 16));
    sheet(dir / "apps_16.png", apps16, 20, 5);
    std::vector<RgbaImage> big;
    for (const AppIcon& app : APPS) big.push_back(icon_gen::draw_app_icon(app.name, 128));
    sheet(dir / "apps_128.png", big, 140, 5);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path data = VESSIK_SOURCE_DATA_DIR;
    fs::path preview_dir;
    bool check_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--check") check_only = true;
        else if (a == "--preview" && i + 1 < argc) preview_dir = argv[++i];
        else if (!a.starts_with("--")) data = argv[i];
        else {
            std::fprintf(stderr, "usage: make_icons [--check] [DATA_DIR] [--preview DIR]\n");
            return 2;
        }
    }
    for (const Item& item : items())
        if (!icon_gen::has_symbol(item.id) && item.id != hotkey::GENERIC_ID)
            std::fprintf(stderr, "warning: no symbol of its own for %s (drawn as a question mark)\n", item.id.c_str());
    const Outputs outputs = draw_everything();
    if (!preview_dir.empty()) preview(preview_dir);
    return check_only ? check(data, outputs) : write(data, outputs);
}
