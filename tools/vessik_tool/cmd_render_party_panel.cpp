// "vessik-tool render-party-panel READING.json --out PNG [--font-px N] [--hide-offline] [--font FILE]":
// the party overlay's panel picture for a reading written by hand, so the panel can be looked
// at without a capture. Picture paths are relative to the JSON file.
//
// {"visible": true, "reason": "ok", "notice": "",
//  "rows": [{"member_id": "m1", "ticked": true, "online": true,
//            "name": "Corwen" | "name_png": "corwen.png",
//            "tags": ["RA", "INT_greater", {"unknown_png": "tag.png"}]}]}
//
// A name given as text is inked the way the game draws it (dark or muted brown on parchment,
// DejaVu Sans 14 px in a 19 px band), so the re-inking sees what it would see on a capture.
#include <cmath>
#include <string>

#include "base/utf8.hpp"
#include "imaging/file_bytes.hpp"
#include "imaging/png_io.hpp"
#include "imaging/text.hpp"
#include "party_overlay/party_render.hpp"
#include "party_overlay/settings.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

// Command name used both for registration and as the prefix of every usage error.
constexpr std::string_view COMMAND = "render-party-panel";
constexpr std::string_view USAGE = "READING.json --out PNG [--font-px N] [--hide-offline] [--font FILE]";

// The game's name look at the reference UI scale.
constexpr imaging::Rgb GAME_PARCHMENT{214, 181, 132};
// Online names are inked dark and offline names in the muted brown. game_name_crop picks between
// them from the row's online flag.
constexpr imaging::Rgb GAME_ONLINE_INK{30, 24, 18};
constexpr imaging::Rgb GAME_OFFLINE_INK{150, 117, 80};
// Size of the font loaded for names given as text. The crop height is GAME_BAND_PX.
constexpr double GAME_NAME_PX = 14.0;
constexpr int GAME_BAND_PX = 19;

// Draws the name at x = 1 on a parchment band GAME_BAND_PX tall. The width is the text box's right
// edge plus 2, with at least 1 px so an empty name still makes a picture. The vertical offset
// centres ascent plus descent in the band and is floored. For example, ascent 13 and descent 3
// give floor((19 - 16) / 2) = 1.
imaging::RgbImage game_name_crop(const std::string& name, bool online, const imaging::Font& font) {
    const imaging::TextBox box = imaging::text_bbox(font, name);
    const int width = std::max(1, box.right + 2);
    imaging::RgbImage crop(width, GAME_BAND_PX, GAME_PARCHMENT);
    const double y = std::floor((GAME_BAND_PX - (font.ascent() + font.descent())) / 2.0);
    imaging::draw_text(crop, imaging::PointF{1.0, y}, name, font,
                       imaging::Ink(online ? GAME_ONLINE_INK : GAME_OFFLINE_INK));
    return crop;
}

// Holds the reading file's folder, against which relative picture paths are resolved. It also
// holds the game-sized font used to ink text names. row turns one JSON entry into a DisplayRow.
struct ReadingFile {
    std::filesystem::path folder;
    imaging::Font game_font;

    // Only a string is accepted. A relative name is joined to folder and an absolute one is used
    // as is. Read errors are prefixed with what, for example "row 2 name_png: …".
    Result<imaging::RgbImage> picture(const Json& value, std::string_view what) const {
        if (!value.is_string()) return Result<imaging::RgbImage>::failure(std::string(what) + " must be a file name");
        std::filesystem::path path = path_from_utf8(value.get<std::string>());
        if (path.is_relative()) path = folder / path;
        auto image = imaging::read_image_rgb(path);
        if (!image) return Result<imaging::RgbImage>::failure(std::string(what) + ": " + image.error());
        return image;
    }

    // index is zero-based. Messages count from 1, while row.index keeps the zero-based value.
    // ticked and online default to true.
    Result<party::DisplayRow> row(const Json& entry, std::size_t index) const {
        using R = Result<party::DisplayRow>;
        const std::string where = "row " + std::to_string(index + 1);
        if (!entry.is_object()) return R::failure(where + " must be an object");
        party::DisplayRow out;
        out.member_id = entry.value("member_id", std::string());
        out.ticked = entry.value("ticked", true);
        out.row.index = static_cast<int>(index);
        // online is set before the name is inked, because game_name_crop picks its ink from it.
        out.row.online = entry.value("online", true);
        // name_png wins when both name_png and name are present. With neither, the row fails.
        if (entry.contains("name_png")) {
            auto crop = picture(entry["name_png"], where + " name_png");
            if (!crop) return R::failure(crop.error());
            out.row.name_crop = std::move(*crop);
        } else if (entry.contains("name")) {
            if (!entry["name"].is_string()) return R::failure(where + " name must be text");
            out.row.name_crop = game_name_crop(entry["name"].get<std::string>(), out.row.online, game_font);
        } else {
            return R::failure(where + " needs a \"name\" or a \"name_png\"");
        }
        // Tags keep their JSON order. A string becomes a recognised label with score 1.0, an empty
        // rectangle and no picture. {"unknown_png": …} becomes UNKNOWN_TAG with score 0.0 and a
        // rectangle covering the whole loaded picture.
        if (entry.contains("tags")) {
            const Json& tags = entry["tags"];
            if (!tags.is_array()) return R::failure(where + " tags must be a list");
            for (const Json& tag : tags) {
                if (tag.is_string()) {
                    out.row.tags.push_back(party::TagMatch{tag.get<std::string>(), {}, 1.0, std::nullopt});
                } else if (tag.is_object() && tag.contains("unknown_png")) {
                    auto crop = picture(tag["unknown_png"], where + " unknown_png");
                    if (!crop) return R::failure(crop.error());
                    const party::Rect rect{0, 0, crop->width(), crop->height()};
                    out.row.tags.push_back(party::TagMatch{party::UNKNOWN_TAG, rect, 0.0, std::move(*crop)});
                } else {
                    return R::failure(where + ": a tag is a label or {\"unknown_png\": FILE}");
                }
            }
        }
        return out;
    }
};

// Validates the options, reads the JSON and renders either the not-visible panel or the row panel.
// It then writes the PNG and prints counts and size.
int run_render_party_panel(const Args& args) {
    ParsedArgs parsed;
    // --out, --font-px and --font take values. --hide-offline is a flag.
    if (std::string err = parse_args(args, {"--out", "--font-px", "--font"}, {"--hide-offline"}, parsed); !err.empty())
        return usage_error(COMMAND, err);
    if (parsed.positional.size() != 1) return usage_error(COMMAND, "expected one READING.json");
    const std::string* out = parsed.option("--out");
    if (out == nullptr) return usage_error(COMMAND, "--out PNG is required");
    std::optional<int> font_px_option;
    // This fails when int_option cannot read a whole number, or when the number lies outside
    // party::MIN_FONT_PX to MAX_FONT_PX inclusive. Both cases give the same message.
    if (!int_option(parsed, "--font-px", font_px_option) ||
        (font_px_option && (*font_px_option < party::MIN_FONT_PX || *font_px_option > party::MAX_FONT_PX)))
        return usage_error(COMMAND, "--font-px must be a whole number from " + std::to_string(party::MIN_FONT_PX) +
                                        " to " + std::to_string(party::MAX_FONT_PX));
    const int font_px = font_px_option.value_or(party::DEFAULT_FONT_PX);
    // The same font file feeds the panel fonts at font_px and the 14 px game font used for text
    // names.
    const std::filesystem::path font_file = parsed.option("--font") != nullptr
                                                ? path_from_utf8(*parsed.option("--font"))
                                                : shipped_data_dir() / path_from_utf8(party::FONT_FILE);

    const std::filesystem::path json_path = path_from_utf8(parsed.positional[0]);
    auto bytes = imaging::read_file_bytes(json_path);
    if (!bytes) return unreadable(bytes.error());
    // Exceptions are off, so bad syntax shows up as a discarded value.
    const Json doc = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return unreadable("not a JSON object: " + parsed.positional[0]);

    try {
        // Loaded inside the try, so JSON errors from here on are reported with the file name.
        const party::PanelFonts fonts = party::PanelFonts::load(font_file, font_px);
        const bool visible = doc.value("visible", true);
        const std::string notice = doc.value("notice", std::string());
        const bool hide_offline = parsed.flag("--hide-offline");

        imaging::RgbImage picture;
        Json result{{"visible", visible}, {"builtin_font", fonts.names.is_builtin()}};
        // When not visible, rows are ignored entirely and the result carries no rows or shown
        // counts. Only reason and notice reach the picture.
        if (!visible) {
            picture = party::render_not_visible(doc.value("reason", std::string()), fonts,
                                                notice);
        } else {
            // The JSON file's parent folder is the base for relative picture names.
            const ReadingFile file{json_path.parent_path(),
                                   imaging::Font::load_or_builtin(font_file, GAME_NAME_PX)};
            std::vector<party::DisplayRow> rows;
            // "rows" is optional and an absent key draws an empty panel. The first bad row aborts
            // the command with its message.
            if (doc.contains("rows")) {
                const Json& list = doc["rows"];
                if (!list.is_array()) return unreadable("rows must be a list");
                for (std::size_t i = 0; i < list.size(); ++i) {
                    auto row = file.row(list[i], i);
                    if (!row) return unreadable(row.error());
                    rows.push_back(std::move(*row));
                }
            }
            picture = party::render_party_panel(rows, fonts, hide_offline, notice);
            result["rows"] = rows.size();
            // shown counts the rows left after the --hide-offline filter. rows counts every row
            // read.
            result["shown"] = party::visible_rows(rows, hide_offline).size();
        }
        if (auto written = imaging::write_png(path_from_utf8(*out), picture); !written)
            return unreadable(written.error());
        result["width"] = picture.width();
        result["height"] = picture.height();
        result["out"] = *out;
        print_json(result);
        return EXIT_OK;
    } catch (const Json::exception& e) {
        return unreadable(std::string("bad value in ") + parsed.positional[0] + ": " + e.what());
    }
}

VESSIK_TOOL_COMMAND(COMMAND, USAGE, run_render_party_panel);

}  // namespace
}  // namespace vessik::tool
