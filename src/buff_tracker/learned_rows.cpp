#include "buff_tracker/learned_rows.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "imaging/png_io.hpp"
#include "overlay_common/logging.hpp"

namespace vessik::buff_tracker {

namespace {

const Logger& log() {
    static const Logger logger("buff_tracker.learned_rows");
    return logger;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool is_reserved_device_name(std::string_view base) {
    std::string upper(base);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

}  // namespace

std::string picture_file_name(std::string_view character, std::string_view unnamed_file) {
    while (!character.empty() && is_blank(character.front())) character.remove_prefix(1);
    while (!character.empty() && is_blank(character.back())) character.remove_suffix(1);
    if (character.empty()) return std::string(unnamed_file);

    // Bytes of a UTF-8 sequence are never ASCII, so a non-ASCII letter joins the run it
    // stands in and becomes part of one "_".
    std::string stem;
    bool in_run = false;
    for (char c : character) {
        if (is_kept(c)) {
            stem += c;
            in_run = false;
        } else if (!in_run) {
            stem += '_';
            in_run = true;
        }
    }
    const auto edge = [](char c) { return c == '.' || c == '_'; };
    std::size_t first = 0;
    std::size_t last = stem.size();
    while (first < last && edge(stem[first])) ++first;
    while (last > first && edge(stem[last - 1])) --last;
    stem = stem.substr(first, last - first);
    if (stem.empty()) stem = "character";
    // Windows opens a device, not a file, for CON, NUL, COM1 ... whatever follows the first
    // dot and in any case: "Con.png" could never hold a picture.
    const std::size_t base_end = std::min(stem.find('.'), stem.size());
    if (is_reserved_device_name(std::string_view(stem).substr(0, base_end))) stem.insert(base_end, "_");
    return stem + ".png";
}

std::filesystem::path cache_path(const std::filesystem::path& state_dir, const PictureKind& kind,
                                 std::string_view character) {
    // Both parts are ASCII, so the narrow-string conversion is exact on every system.
    return state_dir / std::filesystem::path(std::string(kind.folder)) /
           std::filesystem::path(picture_file_name(character, kind.unnamed_file));
}

std::optional<imaging::RgbImage> load_picture(const std::filesystem::path& file, const PictureKind& kind) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    if (!ec && !exists) return std::nullopt;
    auto picture = imaging::read_image_rgb(file);
    if (!picture) {
        log().warning(fmt::format("{} crop unreadable ({}) — treating it as unlearned", kind.log_word, picture.error()));
        return std::nullopt;
    }
    if (picture->empty()) {
        log().warning(fmt::format("{} crop unreadable (empty picture) — treating it as unlearned", kind.log_word));
        return std::nullopt;
    }
    return std::move(*picture);
}

bool save_picture(const std::filesystem::path& file, const imaging::RgbImage& picture, const PictureKind& kind) {
    if (picture.empty()) {
        log().error(fmt::format("could not cache the {} crop: the picture is empty", kind.log_word));
        return false;
    }
    std::error_code ec;
    // A bare file name has no folder to create (create_directories("") fails).
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        log().error(fmt::format("could not cache the {} crop: {}", kind.log_word, ec.message()));
        return false;
    }
    const auto written = imaging::write_png(file, picture);
    if (!written) {
        log().error(fmt::format("could not cache the {} crop: {}", kind.log_word, written.error()));
        return false;
    }
    return true;
}

std::optional<imaging::RgbImage> load_picture(const std::filesystem::path& state_dir, const PictureKind& kind,
                                              std::string_view character) {
    return load_picture(cache_path(state_dir, kind, character), kind);
}

bool save_picture(const std::filesystem::path& state_dir, const PictureKind& kind, std::string_view character,
                  const imaging::RgbImage& picture) {
    return save_picture(cache_path(state_dir, kind, character), picture, kind);
}

}  // namespace vessik::buff_tracker
