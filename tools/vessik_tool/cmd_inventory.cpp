// The Buff Tracker's potion reader on a picture of a Set up box's search crop:
//   "vessik-tool locate-inventory IMAGE [--scale S]"
//       the inventory panel found in it, or why none was;
//   "vessik-tool read-inventory IMAGE [--scale S] [--vocab DIR | --learned PNG [--item NAME]]
//                               [--hints Y,Y,...]"
//       the reading, with the shipped name pictures unless a folder or a learned picture
//       is given;
//   "vessik-tool learn-potion-row IMAGE --band TOP,BOTTOM [--scale S] [--kind mana|heal]
//                                 [--vocab DIR | --no-vocab] --out PNG"
//       what Set up would learn from that box, the picture written to PNG.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/potion_row.hpp"
#include "imaging/png_io.hpp"
#include "base/utf8.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

using namespace vessik::buff_tracker;

// This is the default name picture folder, used when neither --vocab nor --learned is given.
std::filesystem::path shipped_templates() {
    return shipped_data_dir() / "buff_tracker" / "templates";
}

// A vocabulary folder given on the command line must exist: an empty vocabulary would
// read every box as "no mana potions" and hide the typo.
bool vocabulary_folder(const std::string* given, std::filesystem::path& out, std::string& error) {
    // With no --vocab, the shipped folder is checked the same way, so a missing data folder is
    // also reported here.
    out = given ? path_from_utf8(*given) : shipped_templates();
    // The error_code overload of is_directory does not throw. A path that cannot be examined
    // counts as no folder, and so does a path naming a plain file.
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) return true;
    error = "no name picture folder at " + path_to_utf8(out);
    return false;
}

// Builds the JSON form of a potion reading. "item" becomes null when the reading names none, and
// each found row becomes an [item, marks, score] triple.
Json reading_json(const PotionReading& r) {
    Json rows = Json::array();
    for (const FoundRow& f : r.rows) rows.push_back(Json::array({f.item, f.marks, f.score}));
    return Json{{"state", state_name(r.state)},
                {"marks", r.marks},
                {"item", r.item ? Json(*r.item) : Json(nullptr)},
                {"score", r.score},
                {"rows", rows},
                {"row_ys", r.row_ys},
                {"reason", r.reason}};
}

int run_locate_inventory(const Args& args) {
    constexpr std::string_view name = "locate-inventory";
    ParsedArgs parsed;
    // Only --scale is accepted. Any other option makes parse_args return an error, which is shown
    // as a usage error.
    if (std::string err = parse_args(args, {"--scale"}, {}, parsed); !err.empty()) return usage_error(name, err);
    if (parsed.positional.size() != 1) return usage_error(name, "expected one IMAGE");
    double scale = 0;
    // If scale_option returns false, the command stops with SCALE_USAGE before the picture is
    // read.
    if (!scale_option(parsed, scale)) return usage_error(name, SCALE_USAGE);
    // The search crop is read with the MAX_SCREEN_PIXELS cap.
    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());

    // If no panel is found, why_no_panel runs on the same image and scale to explain why. In the
    // output, exactly one of "panel" and "why" is non-null.
    const auto panel = locate_panel(*image, scale);
    Json doc{{"panel", nullptr}, {"why", nullptr}};
    if (panel)
        doc["panel"] = Json::array({panel->left, panel->right, panel->centres});
    else
        doc["why"] = why_no_panel(*image, scale);
    print_json(doc);
    return EXIT_OK;
}

int run_read_inventory(const Args& args) {
    constexpr std::string_view name = "read-inventory";
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--scale", "--vocab", "--learned", "--item", "--hints"}, {}, parsed);
        !err.empty())
        return usage_error(name, err);
    if (parsed.positional.size() != 1) return usage_error(name, "expected one IMAGE");
    double scale = 0;
    if (!scale_option(parsed, scale)) return usage_error(name, SCALE_USAGE);
    const std::string* vocab_dir = parsed.option("--vocab");
    const std::string* learned = parsed.option("--learned");
    const std::string* item = parsed.option("--item");
    // A learned picture replaces the folder vocabulary completely, so the two options cannot be
    // combined.
    if (vocab_dir && learned) return usage_error(name, "--vocab and --learned exclude each other");
    // --item only renames the item of the learned picture, so on its own it is refused.
    if (item && !learned) return usage_error(name, "--item names the --learned picture's item");
    std::vector<int> hints;
    // --hints is parsed as a comma list of whole numbers. For example, "120,158" becomes {120,
    // 158}. Any entry that is not a whole number rejects the whole option. Without --hints, the
    // vector stays empty.
    if (const std::string* text = parsed.option("--hints")) {
        auto values = parse_int_list(*text);
        if (!values) return usage_error(name, "--hints must be whole numbers separated by commas: Y,Y,...");
        hints = std::move(*values);
    }

    Vocabulary vocabulary;
    if (learned) {
        // The learned picture is read without the MAX_SCREEN_PIXELS cap that the search crop gets.
        // Its item defaults to potion_row::MANA_ITEM when --item is absent.
        auto picture = imaging::read_image_rgb(path_from_utf8(*learned));
        if (!picture) return unreadable(picture.error());
        vocabulary = potion_row::as_vocabulary(*picture, item ? *item : std::string(potion_row::MANA_ITEM));
    } else {
        std::filesystem::path dir;
        std::string error;
        // The folder is checked before the search crop is read. If both are bad, the folder error
        // is the one reported.
        if (!vocabulary_folder(vocab_dir, dir, error)) return unreadable(error);
        vocabulary = load_vocabulary(dir);
    }
    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());

    // The vocabulary comes either from the learned picture or from the folder, never from both.
    print_json(reading_json(read_region(*image, vocabulary, scale, hints)));
    return EXIT_OK;
}

int run_learn_potion_row(const Args& args) {
    constexpr std::string_view name = "learn-potion-row";
    ParsedArgs parsed;
    // --no-vocab is a flag. The other listed names take a value.
    if (std::string err = parse_args(args, {"--band", "--scale", "--kind", "--vocab", "--out"}, {"--no-vocab"}, parsed);
        !err.empty())
        return usage_error(name, err);
    if (parsed.positional.size() != 1) return usage_error(name, "expected one IMAGE");
    double scale = 0;
    if (!scale_option(parsed, scale)) return usage_error(name, SCALE_USAGE);
    int top = 0;
    int bottom = 0;
    // If band_option returns false, the command gives BAND_USAGE.
    if (!band_option(parsed, top, bottom)) return usage_error(name, BAND_USAGE);
    const std::string* out = parsed.option("--out");
    if (out == nullptr) return usage_error(name, "--out PNG is required");
    // Without --kind, the kind is mana. The match is exact, so only "mana" and "heal" are
    // accepted; "Heal", for example, is refused.
    potion_row::Kind kind = potion_row::Kind::mana;
    if (const std::string* k = parsed.option("--kind")) {
        if (*k == "heal")
            kind = potion_row::Kind::heal;
        else if (*k != "mana")
            return usage_error(name, "--kind must be mana or heal");
    }
    const std::string* vocab_dir = parsed.option("--vocab");
    if (vocab_dir && parsed.flag("--no-vocab")) return usage_error(name, "--vocab and --no-vocab exclude each other");

    // As Set up does: the mana learner gets the shipped pictures, the healing learner none.
    Vocabulary vocabulary;
    // The vocabulary is loaded when --vocab is given for either kind, or for mana without
    // --no-vocab. Cases: heal without --vocab gets an empty vocabulary; mana with --no-vocab gets
    // an empty one; plain mana gets the shipped folder.
    if (vocab_dir || (kind == potion_row::Kind::mana && !parsed.flag("--no-vocab"))) {
        std::filesystem::path dir;
        std::string error;
        if (!vocabulary_folder(vocab_dir, dir, error)) return unreadable(error);
        vocabulary = load_vocabulary(dir);
    }
    auto image = imaging::read_image_rgb(path_from_utf8(parsed.positional[0]), imaging::MAX_SCREEN_PIXELS);
    if (!image) return unreadable(image.error());

    // The output path is converted before learning, because the callback below captures it by
    // reference.
    const std::filesystem::path out_file = path_from_utf8(*out);
    // learn_from_region decides whether to write. It does so through the callback, which saves
    // with the picture kind that matches mana or heal.
    const LearnResult result =
        potion_row::learn_from_region(*image, potion_row::Band{top, bottom}, vocabulary, scale, kind,
                                      [&](const imaging::RgbImage& picture) {
                                          return save_picture(out_file, picture, potion_row::picture_kind(kind));
                                      });
    // The exit code is EXIT_OK even when nothing was learned. "learned" is false in that case, and
    // "message" carries the learner's explanation.
    print_json(Json{{"learned", result.picture.has_value()}, {"message", result.message}});
    return EXIT_OK;
}

// Each registration pairs a command word with the usage text shown for it.
VESSIK_TOOL_COMMAND("locate-inventory", "IMAGE [--scale S]", run_locate_inventory);
VESSIK_TOOL_COMMAND("read-inventory",
                    "IMAGE [--scale S] [--vocab DIR | --learned PNG [--item NAME]] [--hints Y,Y,...]",
                    run_read_inventory);
VESSIK_TOOL_COMMAND("learn-potion-row",
                    "IMAGE --band TOP,BOTTOM [--scale S] [--kind mana|heal] [--vocab DIR | --no-vocab] --out PNG",
                    run_learn_potion_row);

}  // namespace
}  // namespace vessik::tool
