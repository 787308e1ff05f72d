/*
 * Learns and stores the picture of the user's mana or healing row name. learn_from_region finds
 * the inventory panel in the crop, picks one row inside the user's band, cuts its name with
 * name_crop, and hands the picture to a save function. The character-based overload saves through
 * save, which, like load and cache_path, forwards to the shared picture store under the kind's
 * PictureKind. as_vocabulary turns a loaded picture into the one-item vocabulary the reader uses.
 */
#include "buff_tracker/potion_row.hpp"

#include <cmath>

#include <fmt/format.h>

namespace vessik::buff_tracker::potion_row {

namespace {

const std::string NAME_UNREADABLE = "couldn't read a name on that row";

std::optional<imaging::RgbImage> usable_name(std::optional<imaging::RgbImage> picture) {
    // Both a missing picture and one narrower than MIN_LEARNED_NAME_WIDTH are refused.
    if (!picture || picture->width() < MIN_LEARNED_NAME_WIDTH) return std::nullopt;
    return picture;
}

}  // namespace

// Any kind other than heal maps to the mana pictures.
const PictureKind& picture_kind(Kind kind) { return kind == Kind::heal ? HEAL_ROW_PICTURES : MANA_ROW_PICTURES; }

std::string_view what(Kind kind) { return kind == Kind::heal ? "healing" : "potion"; }

std::filesystem::path cache_path(const std::filesystem::path& state_dir, std::string_view character, Kind kind) {
    return buff_tracker::cache_path(state_dir, picture_kind(kind), character);
}

std::optional<imaging::RgbImage> load(const std::filesystem::path& state_dir, std::string_view character, Kind kind) {
    return load_picture(state_dir, picture_kind(kind), character);
}

bool save(const imaging::RgbImage& picture, const std::filesystem::path& state_dir, std::string_view character,
          Kind kind) {
    return save_picture(state_dir, picture_kind(kind), character, picture);
}

Vocabulary as_vocabulary(const std::optional<imaging::RgbImage>& picture, std::string_view item) {
    // Both a missing picture and an empty one give an empty vocabulary.
    if (!picture || picture->empty()) return {};
    VocabularyItem entry;
    entry.item = std::string(item);
    entry.templates.push_back({entry.item, ink_mask(*picture), std::nullopt});
    return {std::move(entry)};
}

std::optional<imaging::RgbImage> name_crop(const imaging::Mask& panel_ink, const imaging::RgbImage& panel_image,
                                           int row_centre, double ui_scale) {
    const RowBand band = row_band(row_centre, panel_ink.height(), ui_scale);
    const std::vector<WordGroup> groups = word_groups(panel_ink, band, ui_scale);
    if (groups.empty()) return std::nullopt;
    // A stack of one draws no count, so only a second group says the first was a count.
    const int start = groups.size() >= 2 ? groups[1].first : groups[0].first;
    const int mark_min = screen::scaled(REF_MARK_MIN_INK_COLS, ui_scale, 1);
    std::optional<int> end;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        // The scan runs backward from the last group. The first group that is wide enough and not
        // a stacking mark ends the name.
        if (ink_columns(panel_ink, band, *it) < mark_min) continue;  // parchment grain
        if (classify_mark(panel_ink, band, *it, ui_scale)) continue;
        end = it->last;
        break;
    }
    // Example: groups 10-18, 25-90 and 96-104, where the last is a mark, give start 25 and end 90.
    // If only the first group survived the scan, end would fall before start and there would be no
    // picture.
    if (!end || *end <= start) return std::nullopt;
    // The right edge is end + 1, so column end itself is kept.
    return imaging::crop(panel_image, imaging::Rect{start, band.top, *end + 1, band.bottom});
}

LearnResult learn_from_region(const imaging::RgbImage& crop, std::optional<Band> band, const Vocabulary& vocabulary,
                              double ui_scale, const std::filesystem::path& state_dir, std::string_view character,
                              Kind kind) {
    return learn_from_region(crop, band, vocabulary, ui_scale, kind, [&](const imaging::RgbImage& picture) {
        return save(picture, state_dir, character, kind);
    });
}

LearnResult learn_from_region(const imaging::RgbImage& crop, std::optional<Band> band, const Vocabulary& vocabulary,
                              double ui_scale, Kind kind, const SavePicture& save) {
    const std::string_view row_word = what(kind);
    if (crop.empty()) return {std::nullopt, "couldn't see the game"};
    const auto panel = locate_panel(crop, ui_scale);
    if (!panel) return {std::nullopt, why_no_panel(crop, ui_scale)};

    std::vector<int> rows;
    for (int y : panel->centres)
        if (!band || (y >= band->top && y <= band->bottom)) rows.push_back(y);
    if (rows.empty())
        return {std::nullopt, fmt::format("no inventory row inside that box — move it onto your {} row", row_word)};

    const imaging::RgbImage panel_image =
        imaging::crop(crop, imaging::Rect{panel->left, 0, panel->right, crop.height()});
    const imaging::Mask panel_ink = ink_mask(panel_image);
    const auto keep = [&](std::optional<imaging::RgbImage> picture, std::string learned) -> LearnResult {
        // A failed save still hands back the picture, together with a message that it will be lost
        // on restart.
        if (!save(*picture))
            return {std::move(picture),
                    fmt::format("learned your {} row, but couldn't save it — it'll be forgotten on restart", row_word)};
        return {std::move(picture), std::move(learned)};
    };

    const int n = static_cast<int>(rows.size());
    if (n <= MAX_ROWS_FOR_LEARN) {
        // Example: band 220 to 240 has its middle at 230. Rows at 214 and 246 are both 16 away,
        // and the strict < keeps 214.
        const double middle = band ? (band->top + band->bottom) / 2.0 : crop.height() / 2.0;
        int chosen = rows.front();
        for (int y : rows)  // top to bottom, so a tie keeps the upper row
            if (std::abs(y - middle) < std::abs(chosen - middle)) chosen = y;
        auto picture = usable_name(name_crop(panel_ink, panel_image, chosen, ui_scale));
        if (!picture) return {std::nullopt, NAME_UNREADABLE};
        return keep(std::move(picture), fmt::format("learned your {} row", row_word));
    }
    // A taller box needs a vocabulary to pick among its rows; without one, it is refused.
    if (vocabulary.empty())
        return {std::nullopt, fmt::format("that box covers {} rows — make it thin enough for just your {} row, then "
                                          "click Done again",
                                          n, row_word)};

    std::optional<int> best_row;
    double best_score = 0.0;
    for (int y : rows) {
        const RowIdentity id = identify_row(panel_ink, y, vocabulary, ui_scale);
        // Only rows the vocabulary names an item for compete, and the strict > keeps the earlier
        // of two equal scores.
        if (id.item && (!best_row || id.score > best_score)) {
            best_row = y;
            best_score = id.score;
        }
    }
    if (!best_row)
        return {std::nullopt, fmt::format("that box covers {} rows and no mana potions were found in it — make it "
                                          "thin enough for just your {} row, then click Done again",
                                          n, row_word)};
    auto picture = usable_name(name_crop(panel_ink, panel_image, *best_row, ui_scale));
    if (!picture) return {std::nullopt, NAME_UNREADABLE};
    return keep(std::move(picture), fmt::format("learned your {} row (match {:.2f})", row_word, best_score));
}

}  // namespace vessik::buff_tracker::potion_row
