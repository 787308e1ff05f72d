// The Buff Tracker's own-row reader and the shared tag reader on pictures:
//   "vessik-tool locate-party-rows IMAGE [--scale S]"
//       the party panel found in a party box's search crop: [left, right, [row centres]];
//   "vessik-tool learn-own-row IMAGE --band TOP,BOTTOM [--scale S] [--tags DIR] --out PNG"
//       what Set up would learn from that box, the picture written to PNG;
//   "vessik-tool read-own-row IMAGE --own PNG [--scale S] [--tags DIR] [--hint Y]"
//       the reading of the user's row with that learned name picture;
//   "vessik-tool find-tags IMAGE --row-top Y [--scale S] [--tags DIR] [--from X] [--to X] [--coarse]"
//       the tags on the row of a panel picture whose top is Y: [[start, end, label, score]].
// The shipped tag pictures are used unless --tags names another folder.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "buff_tracker/learned_rows.hpp"
#include "buff_tracker/own_row.hpp"
#include "buff_tracker/own_row_store.hpp"
#include "imaging/png_io.hpp"
#include "base/utf8.hpp"
#include "screen_reading/tag_reader.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

namespace own = vessik::buff_tracker::own_row;

// Resolves the tag picture folder. It uses --tags when given, otherwise the shipped
// party_overlay/TAG_TEMPLATES_FOLDER. Because the error_code form is used, a path that cannot be
// examined is reported as missing instead of throwing.
bool tag_folder(const ParsedArgs& parsed, std::filesystem::path& out, std::string& error) {
    const std::string* given = parsed.option("--tags");
    out = given ? path_from_utf8(*given)
                : shipped_data_dir() / "party_overlay" / std::string(own::TAG_TEMPLATES_FOLDER);
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) return true;
    error = "no tag picture folder at " + path_to_utf8(out);
    return false;
}

// Unlike locate-inventory, this command gives no reason when the panel is not found; "panel" is
// simply null.
int run_locate_party_rows(const Args& args) {
    constexpr std::string_view name = "locate-party-rows";
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--scale"}, {}, parsed); !err.empty()) return usage_error(name, err);
    if (parsed.positional.size() != 1) return usage_error(name, "expected one IMAGE");
    double scale = 0;
    if (!scale_option(parsed, scale)) return usage_error(name, SCALE_USAGE);
    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());

    const auto panel = own::locate_panel(*image, scale);
    Json doc{{"panel", nullptr}};
    // A found panel is printed as [left, right, row_centres].
    if (panel) doc["panel"] = Json::array({panel->left, panel->right, panel->row_centres});
    print_json(doc);
    return EXIT_OK;
}

int run_learn_own_row(const Args& args) {
    constexpr std::string_view name = "learn-own-row";
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--band", "--scale", "--tags", "--out"}, {}, parsed); !err.empty())
        return usage_error(name, err);
    if (parsed.positional.size() != 1) return usage_error(name, "expected one IMAGE");
    double scale = 0;
    if (!scale_option(parsed, scale)) return usage_error(name, SCALE_USAGE);
    int top = 0;
    int bottom = 0;
    // If band_option returns false, the command gives BAND_USAGE before any file is touched.
    if (!band_option(parsed, top, bottom)) return usage_error(name, BAND_USAGE);
    const std::string* out = parsed.option("--out");
    if (out == nullptr) return usage_error(name, "--out PNG is required");
    std::filesystem::path tags;
    std::string error;
    // The tag folder is checked before the picture is read. If both are bad, the folder error is
    // the one reported.
    if (!tag_folder(parsed, tags, error)) return unreadable(error);
    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());

    screen::TagVocabulary vocab = own::load_tag_templates(tags);
    std::error_code ec;
    // The output path is made absolute now, with an error_code. A failure is reported as
    // unreadable and never throws, and the callback then saves to that fixed absolute path.
    const std::filesystem::path out_file = std::filesystem::absolute(path_from_utf8(*out), ec);
    if (ec) return unreadable("cannot use " + *out + ": " + ec.message());
    const buff_tracker::LearnResult result =
        own::learn_from_region(*image, own::Band{top, bottom}, vocab, scale, [&](const imaging::RgbImage& picture) {
            // The picture is written as the OWN_ROW_PICTURES kind.
            return buff_tracker::save_picture(out_file, picture, buff_tracker::OWN_ROW_PICTURES);
        });
    // As with the potion learner, the exit code is EXIT_OK whether or not a picture was learned.
    print_json(Json{{"learned", result.picture.has_value()}, {"message", result.message}});
    return EXIT_OK;
}

int run_read_own_row(const Args& args) {
    constexpr std::string_view name = "read-own-row";
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--own", "--scale", "--tags", "--hint"}, {}, parsed); !err.empty())
        return usage_error(name, err);
    if (parsed.positional.size() != 1) return usage_error(name, "expected one IMAGE");
    double scale = 0;
    if (!scale_option(parsed, scale)) return usage_error(name, SCALE_USAGE);
    std::optional<int> hint;
    // int_option returns true and leaves hint empty when --hint is absent. It returns false only
    // when a value was given that is not a whole number.
    if (!int_option(parsed, "--hint", hint)) return usage_error(name, "--hint must be a whole number");
    const std::string* own_file = parsed.option("--own");
    if (own_file == nullptr) return usage_error(name, "--own PNG is required");
    std::filesystem::path tags;
    std::string error;
    if (!tag_folder(parsed, tags, error)) return unreadable(error);
    // The learned name picture is read without the MAX_SCREEN_PIXELS cap that the panel picture
    // gets.
    auto own_picture = imaging::read_image_rgb(path_from_utf8(*own_file));
    if (!own_picture) return unreadable(own_picture.error());
    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());

    screen::TagVocabulary vocab = own::load_tag_templates(tags);
    // The reading uses the learned picture, the tag vocabulary, the scale and the optional hint
    // together.
    const own::BuffReading r = own::read_own_row(*image, *own_picture, vocab, scale, hint);
    // "stat" and "row_y" are null when the reading has none. The other fields are printed as they
    // are.
    print_json(Json{{"found", r.found},
                    {"stat", r.stat ? Json(*r.stat) : Json(nullptr)},
                    {"reflective_armor", r.reflective_armor},
                    {"magic_reflection", r.magic_reflection},
                    {"tags", r.tags},
                    {"score", r.score},
                    {"reason", r.reason},
                    {"row_y", r.row_y ? Json(*r.row_y) : Json(nullptr)},
                    {"unread_tail", r.unread_tail},
                    {"unread_cols", r.unread_cols}});
    return EXIT_OK;
}

int run_find_tags(const Args& args) {
    constexpr std::string_view name = "find-tags";
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--row-top", "--scale", "--tags", "--from", "--to"}, {"--coarse"}, parsed);
        !err.empty())
        return usage_error(name, err);
    if (parsed.positional.size() != 1) return usage_error(name, "expected one IMAGE");
    double scale = 0;
    if (!scale_option(parsed, scale)) return usage_error(name, SCALE_USAGE);
    std::optional<int> row_top;
    std::optional<int> from;
    std::optional<int> to;
    // int_option accepts an absent option, so the second test is what makes --row-top required.
    if (!int_option(parsed, "--row-top", row_top) || !row_top)
        return usage_error(name, "--row-top Y is required (a whole number)");
    // Leaving out --from and --to is allowed; only a value that is not a whole number is refused.
    if (!int_option(parsed, "--from", from) || !int_option(parsed, "--to", to))
        return usage_error(name, "--from and --to must be whole numbers");
    std::filesystem::path tags;
    std::string error;
    // The tag folder is checked before the picture is read.
    if (!tag_folder(parsed, tags, error)) return unreadable(error);
    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());

    // The tag vocabulary is built directly from the folder here, whereas learn-own-row and
    // read-own-row go through own::load_tag_templates.
    screen::TagVocabulary vocab(tags);
    const screen::TagGeometry geom = screen::TagGeometry::for_scale(scale);
    // The band is cut from the picture at the given row top using the scale's geometry. An empty
    // band prints an empty list and still exits with EXIT_OK.
    const screen::TagBand band = screen::tag_band(*image, *row_top, geom);
    Json hits = Json::array();
    if (!band.band.empty()) {
        // --coarse passes own::TAG_COARSE_DYS in place of the single value 0.
        const std::vector<int> coarse = parsed.flag("--coarse") ? own::TAG_COARSE_DYS : std::vector<int>{0};
        // The search runs from --from, default 0, to --to, default the band's width, so by default
        // the whole band is searched. The threshold is screen::KNOWN_TAG_SEARCH_MIN_NCC.
        for (const screen::TagHit& h : screen::find_known_tags(band.band, band.row_dy, from.value_or(0),
                                                               to.value_or(band.band.width()), geom, vocab,
                                                               screen::KNOWN_TAG_SEARCH_MIN_NCC, {}, coarse))
            hits.push_back(Json::array({h.start, h.end, h.label, h.score}));
    }
    print_json(hits);
    return EXIT_OK;
}

// Each registration pairs a command word with the usage text that usage errors show.
VESSIK_TOOL_COMMAND("locate-party-rows", "IMAGE [--scale S]", run_locate_party_rows);
VESSIK_TOOL_COMMAND("learn-own-row", "IMAGE --band TOP,BOTTOM [--scale S] [--tags DIR] --out PNG", run_learn_own_row);
VESSIK_TOOL_COMMAND("read-own-row", "IMAGE --own PNG [--scale S] [--tags DIR] [--hint Y]", run_read_own_row);
VESSIK_TOOL_COMMAND("find-tags", "IMAGE --row-top Y [--scale S] [--tags DIR] [--from X] [--to X] [--coarse]",
                    run_find_tags);

}  // namespace
}  // namespace vessik::tool
