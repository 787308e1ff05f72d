#include "buff_tracker/learned_rows.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "imaging/digest.hpp"
#include "imaging/png_io.hpp"
#include "overlay_common/logging.hpp"
#include "base/utf8.hpp"

namespace vessik::buff_tracker {

namespace {

const Logger& log() {
    static const Logger logger("buff_tracker.learned_rows");
    return logger;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Hex digits of the name's digest in a made-up file name: one name in four billion shares them.
constexpr std::size_t NAME_DIGEST_HEX_DIGITS = 8;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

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

// The trimmed name made into a file name's stem, losing what a file name cannot hold.
std::string made_up_stem(std::string_view name) {
    // A non-ASCII letter joins the run it stands in and becomes part of one "_".
    std::string stem;
    bool in_run = false;
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t c = next_code_point(name, pos);
        if (c < 0x80 && is_kept(static_cast<char>(c))) {
            stem += static_cast<char>(c);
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
    return stem;
}

}  // namespace

std::string legacy_picture_file_name(std::string_view character, std::string_view unnamed_file) {
    const std::string_view name = trimmed(character);
    if (name.empty()) return std::string(unnamed_file);
    return made_up_stem(name) + ".png";
}

std::string picture_file_name(std::string_view character, std::string_view unnamed_file) {
    const std::string_view name = trimmed(character);
    if (name.empty()) return std::string(unnamed_file);
    std::string stem = made_up_stem(name);
    // A name that had to change could meet another name changed the same way; the digest
    // of the name itself keeps them apart. "~" is never part of a plain name's file.
    if (stem != name) stem += "~" + imaging::sha256_hex(name).substr(0, NAME_DIGEST_HEX_DIGITS);
    return stem + ".png";
}

std::filesystem::path cache_path(const std::filesystem::path& state_dir, const PictureKind& kind,
                                 std::string_view character) {
    return state_dir / path_from_utf8(kind.folder) / path_from_utf8(picture_file_name(character, kind.unnamed_file));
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

namespace {

struct UnsavedPicture {
    imaging::RgbImage picture;
    PictureKind kind;
};

// Pictures learned this run whose file could not be written yet, by file.
struct UnsavedPictures {
    std::mutex lock;
    std::map<std::filesystem::path, UnsavedPicture> waiting;
};

UnsavedPictures& unsaved() {
    static UnsavedPictures shelf;
    return shelf;
}

bool write_picture(const std::filesystem::path& file, const imaging::RgbImage& picture, const PictureKind& kind) {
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

}  // namespace

std::size_t retry_unsaved_pictures() {
    UnsavedPictures& shelf = unsaved();
    const std::lock_guard hold(shelf.lock);
    for (auto it = shelf.waiting.begin(); it != shelf.waiting.end();) {
        if (write_picture(it->first, it->second.picture, it->second.kind)) {
            log().info(fmt::format("cached the {} crop after all", it->second.kind.log_word));
            it = shelf.waiting.erase(it);
        } else {
            ++it;
        }
    }
    return shelf.waiting.size();
}

bool save_picture(const std::filesystem::path& file, const imaging::RgbImage& picture, const PictureKind& kind) {
    if (picture.empty()) {
        log().error(fmt::format("could not cache the {} crop: the picture is empty", kind.log_word));
        return false;
    }
    UnsavedPictures& shelf = unsaved();
    const std::lock_guard hold(shelf.lock);
    if (write_picture(file, picture, kind)) {
        shelf.waiting.erase(file);
        return true;
    }
    shelf.waiting.insert_or_assign(file, UnsavedPicture{picture, kind});
    return false;
}

std::optional<imaging::RgbImage> load_picture(const std::filesystem::path& state_dir, const PictureKind& kind,
                                              std::string_view character) {
    const std::filesystem::path file = cache_path(state_dir, kind, character);
    const std::filesystem::path old_file =
        state_dir / path_from_utf8(kind.folder) / path_from_utf8(legacy_picture_file_name(character, kind.unnamed_file));
    std::error_code ec;
    if (old_file == file || std::filesystem::exists(file, ec) || !std::filesystem::exists(old_file, ec))
        return load_picture(file, kind);
    std::optional<imaging::RgbImage> picture = load_picture(old_file, kind);
    if (!picture) return std::nullopt;
    log().info(fmt::format("found the {} picture under its old file name {} — keeping it as {}", kind.log_word,
                           path_to_utf8(old_file.filename()), path_to_utf8(file.filename())));
    // Kept or not, the picture serves this run; a failed save was logged and the old file
    // is read again next time.
    save_picture(file, *picture, kind);
    return picture;
}

bool save_picture(const std::filesystem::path& state_dir, const PictureKind& kind, std::string_view character,
                  const imaging::RgbImage& picture) {
    return save_picture(cache_path(state_dir, kind, character), picture, kind);
}

}  // namespace vessik::buff_tracker
