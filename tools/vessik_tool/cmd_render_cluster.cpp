// "vessik-tool render-cluster JSON [--fonts DIR] --out PNG": the Buff Tracker's readout picture
// for the readings, clocks and options in a small JSON file. With "set_up": true it is drawn
// as during Set up (the placeholder when there is nothing to show, on the drag plate).
//
// {"tile_px": 24, "now": 5.2, "show_buffs": true, "show_countdown": true, "show_potions": true,
//  "show_heals": true, "set_up": false,
//  "mana": {"state": "OK", "marks": 2, "since": 0.0}, "heal": {"state": "NO_FRAME"},
//  "buffs": {"stat": "INT", "reflective_armor": true, "magic_reflection": false, "readable": true}}
#include <array>
#include <string>

#include "buff_tracker/readout_cluster.hpp"
#include "imaging/file_bytes.hpp"
#include "imaging/png_io.hpp"
#include "base/utf8.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

using namespace vessik::buff_tracker;

constexpr std::string_view USAGE = "JSON [--fonts DIR] --out PNG";

// A potion entry: its reading and the clock fed from it (marks seen since "since").
bool potion_from(const Json& entry, PotionReading& reading, Countdown& clock, std::string& error) {
    if (!entry.is_object()) {
        error = "a potion entry must be an object";
        return false;
    }
    const std::string state = entry.value("state", std::string("OK"));
    bool known = false;
    for (const auto s : {ReadState::OK, ReadState::NO_REGION, ReadState::PANEL_NOT_FOUND, ReadState::ROW_NOT_FOUND,
                         ReadState::NO_FRAME})
        if (state_name(s) == state) {
            reading = PotionReading::not_read(s, "from file");
            known = true;
        }
    if (!known) {
        error = "unknown state \"" + state + "\"";
        return false;
    }
    reading.marks = entry.value("marks", 0);
    if (reading.marks < 0) {
        error = "marks must not be negative";
        return false;
    }
    if (reading.state == ReadState::OK) clock.observe(reading.marks, entry.value("since", 0.0));
    return true;
}

int run_render_cluster(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--fonts", "--out"}, {}, parsed); !err.empty())
        return usage_error("render-cluster", err);
    if (parsed.positional.size() != 1) return usage_error("render-cluster", "expected one JSON file");
    const std::string* out = parsed.option("--out");
    if (out == nullptr) return usage_error("render-cluster", "--out PNG is required");

    auto bytes = imaging::read_file_bytes(path_from_utf8(parsed.positional[0]));
    if (!bytes) return unreadable(bytes.error());
    const Json doc = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return unreadable("not a JSON object: " + parsed.positional[0]);

    try {
        ClusterOptions options;
        options.tile_px = doc.value("tile_px", options.tile_px);
        options.show_buffs = doc.value("show_buffs", options.show_buffs);
        options.show_countdown = doc.value("show_countdown", options.show_countdown);
        options.show_potions = doc.value("show_potions", options.show_potions);
        options.show_heals = doc.value("show_heals", options.show_heals);
        const double now = doc.value("now", 0.0);
        const bool set_up = doc.value("set_up", false);

        std::string error;
        PotionReading mana = PotionReading::not_read(ReadState::OK, "clean");
        Countdown mana_clock(tier_seconds());
        if (doc.contains("mana") && !potion_from(doc["mana"], mana, mana_clock, error)) return unreadable(error);
        PotionReading heal;
        Countdown heal_clock(heal_tier_seconds());
        const bool has_heal = doc.contains("heal");
        if (has_heal && !potion_from(doc["heal"], heal, heal_clock, error)) return unreadable(error);

        BuffState buffs;
        if (doc.contains("buffs")) {
            const Json& b = doc["buffs"];
            if (!b.is_object()) return unreadable("buffs must be an object");
            if (b.contains("stat") && !b["stat"].is_null()) buffs.stat = b["stat"].get<std::string>();
            buffs.reflective_armor = b.value("reflective_armor", false);
            buffs.magic_reflection = b.value("magic_reflection", false);
            buffs.readable = b.value("readable", true);
        }

        std::vector<std::filesystem::path> dirs;
        // The shipped font, as the Buff Tracker finds it in its data folder, unless told otherwise.
        if (const std::string* fonts = parsed.option("--fonts"))
            dirs.push_back(path_from_utf8(*fonts));
        else
            dirs.push_back(shipped_data_dir() / "fonts");
        const ReadoutFonts fonts(dirs);

        auto picture = render_cluster(mana, mana_clock, buffs, options, now, has_heal ? &heal : nullptr, heal_clock,
                                      fonts);
        if (set_up) picture = add_drag_plate(picture ? *picture : render_placeholder(options.tile_px, fonts));
        Json result{{"shown", picture.has_value()}, {"builtin_font", fonts.is_builtin()}};
        if (picture) {
            if (auto written = imaging::write_png(path_from_utf8(*out), *picture); !written)
                return unreadable(written.error());
            result["width"] = picture->width();
            result["height"] = picture->height();
            result["out"] = *out;
        }
        print_json(result);
        return EXIT_OK;
    } catch (const Json::exception& e) {
        return unreadable(std::string("bad value in ") + parsed.positional[0] + ": " + e.what());
    }
}

VESSIK_TOOL_COMMAND("render-cluster", USAGE, run_render_cluster);

}  // namespace
}  // namespace vessik::tool
