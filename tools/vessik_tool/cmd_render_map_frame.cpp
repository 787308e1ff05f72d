// "vessik-tool render-map-frame VIEW.json [--font TTF] --out PNG": one frame of the world
// map as the overlay composes it (map crop, pins, marker, caption, toast) with its status
// bar drawn under it, to look at. Prints the rectangles the frame reports for picking and
// the status line. Without "map" the picture is a plain background of "map_size".
//
// {"width": 640, "height": 420,
//  "map": "data/map_overlay/map/vessik_world_map_orvane_v1_5.png", "map_size": [5286, 5286],
//  "center": [2643, 2643], "zoom": 0.25,
//  "pins": [{"pin_id": "pin1", "name": "camp", "map_x": 2600, "map_y": 2600}],
//  "selected_pin": "pin1", "show_pin_labels": true,
//  "marker": {"map_x": 2700, "map_y": 2650, "text": "64 N by 1296 E", "character": "Aldrin",
//             "stamp": "2026-12-14 10:00:00", "now": "2026-12-14 10:20:00", "stale": true, "typed": false},
//  "show_caption": true, "toast": "synced — 64 N by 1296 E, just now",
//  "status": {"reason": null, "forecast": "log written 42 s ago · next write in ~48 s",
//             "window_w": 640, "grip_px": 16, "font_px": 11},
//  "message": {"title": "The world map could not be loaded", "body": "line one\nline two"}}
//
// With "message" the message screen is drawn instead of the map.
#include <string>

#include "imaging/draw.hpp"
#include "imaging/file_bytes.hpp"
#include "imaging/png_io.hpp"
#include "imaging/text.hpp"
#include "map_overlay/frame_render.hpp"
#include "map_overlay/map_source.hpp"
#include "map_overlay/map_view.hpp"
#include "map_overlay/settings.hpp"
#include "base/utf8.hpp"
#include "overlay_common/local_time.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

using namespace vessik::map;

// Usage text handed to the command registration at the bottom of the file, together with the
// command name and the run function.
constexpr std::string_view USAGE = "VIEW.json [--font TTF] --out PNG";
// Height in pixels of the strip added under the map frame for the status line. The text is drawn 4
// px below the frame's bottom edge, so it sits inside this strip.
constexpr int STATUS_BAR_H = 22;

// An absent key and a JSON null both give nullopt. Any other value that is not a string makes get
// throw a Json exception. run_render_map_frame catches it and reports it as a bad value in the
// view file.
std::optional<std::string> optional_text(const Json& doc, const char* key) {
    if (!doc.contains(key) || doc[key].is_null()) return std::nullopt;
    return doc[key].get<std::string>();
}

// An absent key succeeds and leaves out as it was. A present but unparsable value fills error with
// the key's name (for example "marker.now must be …") and returns false, so the caller can report
// which field failed.
bool time_from(const Json& marker, const char* key, LocalTime& out, std::string& error) {
    if (!marker.contains(key)) return true;
    const auto t = parse_date_time(marker[key].get<std::string>());
    if (!t) {
        error = std::string("marker.") + key + " must be \"YYYY-MM-DD HH:MM:SS\"";
        return false;
    }
    out = *t;
    return true;
}

// Writes a rectangle as a four-number array in left, top, right, bottom order. Both pin_rects and
// marker_rect in the printed result use this form.
Json rect_json(const imaging::Rect& r) { return Json::array({r.left, r.top, r.right, r.bottom}); }

// Parses the arguments, reads the view JSON, and draws either the message screen or the composed
// map with its status bar. It then writes the PNG and prints one JSON result. It returns a usage
// error for bad arguments, unreadable for bad files or values, and EXIT_OK otherwise.
int run_render_map_frame(const Args& args) {
    ParsedArgs parsed;
    // --font and --out take values. No flags are accepted.
    if (std::string err = parse_args(args, {"--font", "--out"}, {}, parsed); !err.empty())
        return usage_error("render-map-frame", err);
    if (parsed.positional.size() != 1) return usage_error("render-map-frame", "expected one VIEW.json file");
    const std::string* out = parsed.option("--out");
    if (out == nullptr) return usage_error("render-map-frame", "--out PNG is required");

    auto bytes = imaging::read_file_bytes(path_from_utf8(parsed.positional[0]));
    if (!bytes) return unreadable(bytes.error());
    // The fourth argument turns exceptions off, so a syntax error gives a discarded value instead
    // of throwing. The next line checks for that.
    const Json doc = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return unreadable("not a JSON object: " + parsed.positional[0]);

    // Every JSON type or range error below lands in the single catch at the end, which names the
    // view file. This includes wrong value types and at() on a short array or an absent key.
    try {
        const int width = doc.value("width", 640);
        const int height = doc.value("height", 420);
        // The same 1 to 8192 bound applies to each side on its own. The defaults of 640 by 420
        // pass.
        if (width < 1 || height < 1 || width > 8192 || height > 8192)
            return unreadable("width and height must be from 1 to 8192");

        // Without --font, the shipped DejaVuSans.ttf under the data folder is used.
        const std::filesystem::path font_path = parsed.option("--font") != nullptr
                                                    ? path_from_utf8(*parsed.option("--font"))
                                                    : shipped_data_dir() / "fonts" / "DejaVuSans.ttf";
        const imaging::Font font = imaging::Font::load_or_builtin(font_path, 12.0);

        // builtin_font tells the caller whether load_or_builtin ended up with the built-in font
        // rather than the file.
        Json result{{"builtin_font", font.is_builtin()}};
        imaging::RgbImage frame;
        // The message branch skips the map, pins, marker and status bar. Its picture is exactly
        // width by height.
        if (doc.contains("message")) {
            const Json& m = doc["message"];
            frame = render_message(width, height, m.value("title", std::string(MAP_NOT_LOADED_TITLE)),
                                   m.value("body", std::string()), font);
        } else {
            MapView view;
            std::optional<MapSource> source;
            // When a map picture is given, its own size sets image_w and image_h, and map_size is
            // not read. map_size only matters for the plain background.
            if (const auto map_path = optional_text(doc, "map")) {
                MapLoadOptions options;
                options.verify_hash = false;  // a look at any picture, not the overlay's check
                auto loaded = MapSource::load(path_from_utf8(*map_path), options);
                if (!loaded) return unreadable(loaded.error());
                source = std::move(*loaded);
                view.image_w = source->width();
                view.image_h = source->height();
            } else if (doc.contains("map_size")) {
                view.image_w = doc["map_size"].at(0).get<int>();
                view.image_h = doc["map_size"].at(1).get<int>();
                // Rejects map_size values below 1 before they reach the view.
                if (view.image_w < 1 || view.image_h < 1) return unreadable("map_size must be positive");
            }
            // The centre defaults to the middle of the picture. For example, map_size [5286, 5286]
            // gives 2643, 2643. Without map or map_size this is whatever image size MapView starts
            // with, halved.
            view.center_x = view.image_w / 2.0;
            view.center_y = view.image_h / 2.0;
            if (doc.contains("center")) {
                view.center_x = doc["center"].at(0).get<double>();
                view.center_y = doc["center"].at(1).get<double>();
            }
            // An absent zoom is passed as 0.0. clamp then settles zoom and centre for this frame
            // size before anything is drawn.
            view.zoom = doc.value("zoom", 0.0);
            view.clamp(width, height);
            // Recorded after clamp, so the printed view is the one actually drawn, not the one
            // requested.
            result["view"] = {{"center", {view.center_x, view.center_y}}, {"zoom", view.zoom}};

            // With a map, the view's source box is scaled into a width by height picture. Without
            // one, the base is a flat MAP_BACKGROUND fill of the same size.
            const imaging::RgbImage base = source ? source->render(view.source_box(width, height), width, height,
                                                                   view.zoom)
                                                  : imaging::RgbImage(width, height, MAP_BACKGROUND);
            const PinStore pins = PinStore::from_dicts(doc.value("pins", Json::array()));

            // The marker is built only for a non-null "marker" object. map_x and map_y are
            // required (at throws if absent), and the other fields have defaults.
            std::optional<MarkerState> marker;
            if (doc.contains("marker") && !doc["marker"].is_null()) {
                const Json& m = doc["marker"];
                MarkerState state;
                state.map_x = m.at("map_x").get<double>();
                state.map_y = m.at("map_y").get<double>();
                state.text = m.value("text", std::string());
                state.character = m.value("character", std::string());
                state.stale = m.value("stale", false);
                state.typed = m.value("typed", false);
                std::string error;
                // Short-circuiting means "now" is not parsed once "stamp" fails, so only the first
                // bad time is reported. An absent stamp or now keeps MarkerState's own value.
                if (!time_from(m, "stamp", state.stamp, error) || !time_from(m, "now", state.now, error))
                    return unreadable(error);
                marker = state;
            }
            // show_pin_labels defaults to on and show_caption to off. selected_pin and toast may
            // be absent or null.
            const Composed composed =
                compose_frame(base, view, width, height, pins, marker, optional_text(doc, "selected_pin"),
                              doc.value("show_pin_labels", true), doc.value("show_caption", false),
                              optional_text(doc, "toast"), font);
            frame = composed.image;
            // Each pin id maps to an array of rectangles, because compose_frame reports a list per
            // pin.
            Json rects = Json::object();
            for (const auto& [id, list] : composed.pin_rects) {
                Json r = Json::array();
                for (const auto& rect : list) r.push_back(rect_json(rect));
                rects[id] = r;
            }
            result["pin_rects"] = rects;
            // null when compose_frame reports no marker rectangle.
            result["marker_rect"] = composed.marker_rect ? rect_json(*composed.marker_rect) : Json(nullptr);

            // The status bar under the map, at the width the window would give it.
            const Json status = doc.value("status", Json::object());
            // The status bar is built from the same marker and clamped zoom as the frame, plus the
            // reason and forecast texts under "status".
            const auto credits = credit_parts();
            const auto segments = status_segments(marker, optional_text(status, "reason"), view.zoom, credits,
                                                  optional_text(status, "forecast"));
            const imaging::Font status_font = font.with_size(status.value("font_px", 11.0));
            // The width budget comes from status.window_w (the frame width by default) and grip_px
            // (16 by default). join_status fits the segments into it, measuring each piece with
            // the status font.
            const int budget = status_budget_px(status.value("window_w", width), status.value("grip_px", 16));
            const std::string line = join_status(
                segments, budget, [&](std::string_view s) { return imaging::text_length(status_font, s); });
            result["status_line"] = line;
            // status_full is the unfitted line, to compare with the fitted status_line.
            result["status_full"] = status_line(segments);
            result["status_budget_px"] = budget;

            // A new canvas is taller by STATUS_BAR_H and filled with CHROME_BG. The map frame is
            // pasted at its top-left and the fitted line is drawn below it in DIM_TEXT.
            imaging::RgbImage with_bar(width, height + STATUS_BAR_H, CHROME_BG);
            imaging::paste(with_bar, frame, 0, 0);
            imaging::draw_text(with_bar, imaging::PointF{double(STATUS_LABEL_PAD_PX), height + 4.0}, line,
                               status_font, imaging::Ink(DIM_TEXT));
            frame = std::move(with_bar);
        }

        if (auto written = imaging::write_png(path_from_utf8(*out), frame); !written)
            return unreadable(written.error());
        // Taken from the final picture. In the map branch the height is therefore the requested
        // height plus 22.
        result["width"] = frame.width();
        result["height"] = frame.height();
        result["out"] = *out;
        print_json(result);
        return EXIT_OK;
    } catch (const Json::exception& e) {
        return unreadable(std::string("bad value in ") + parsed.positional[0] + ": " + e.what());
    }
}

VESSIK_TOOL_COMMAND("render-map-frame", USAGE, run_render_map_frame);

}  // namespace
}  // namespace vessik::tool
