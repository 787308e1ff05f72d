/*
 * Loads and saves the own-row kind of learned picture through the shared helpers, and learns that
 * picture from the box the user draws in Set up. learn_from_region finds the party panel and keeps
 * only the dot rows inside the box. It refuses a box with more than MAX_ROWS_FOR_LEARN rows, takes
 * the row nearest the box's middle and checks that it is online. It then cuts that row's name
 * picture and hands it to a save callback; the character overload only binds that callback to
 * save.
 */
#include "buff_tracker/own_row_store.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "buff_tracker/own_row.hpp"

namespace vessik::buff_tracker::own_row {

std::filesystem::path cache_path(const std::filesystem::path& state_dir, std::string_view character) {
    return buff_tracker::cache_path(state_dir, OWN_ROW_PICTURES, character);
}

std::optional<imaging::RgbImage> load(const std::filesystem::path& state_dir, std::string_view character) {
    return load_picture(state_dir, OWN_ROW_PICTURES, character);
}

bool save(const imaging::RgbImage& picture, const std::filesystem::path& state_dir, std::string_view character) {
    return save_picture(state_dir, OWN_ROW_PICTURES, character, picture);
}

LearnResult learn_from_region(const imaging::RgbImage& crop, std::optional<Band> band, screen::TagVocabulary& vocab,
                              double ui_scale, const std::filesystem::path& state_dir, std::string_view character) {
    // The lambda holds state_dir and character by reference, which is fine because the callback
    // runs only inside this call.
    return learn_from_region(crop, band, vocab, ui_scale, [&](const imaging::RgbImage& picture) {
        return save(picture, state_dir, character);
    });
}

LearnResult learn_from_region(const imaging::RgbImage& crop, std::optional<Band> band, screen::TagVocabulary& vocab,
                              double ui_scale, const SavePicture& save_fn) {
    if (crop.empty()) return {std::nullopt, "couldn't see the game"};
    const std::optional<screen::LocatedPanel> located = locate_panel(crop, ui_scale);
    if (!located) return {std::nullopt, "couldn't see the party list in that box"};

    std::vector<int> rows;
    // Both band ends count as inside. With band 40..70 and rows 30, 52 and 80, only 52 is kept;
    // with no band, every row is kept.
    for (int y : located->row_centres)
        if (!band || (y >= band->top && y <= band->bottom)) rows.push_back(y);
    if (rows.empty()) return {std::nullopt, "no party row inside that box — move it onto your own row"};
    // The row nearest the middle of a many-row box may be another member's, whose buffs
    // would then be reported as the user's: a tall box is refused outright.
    if (static_cast<int>(rows.size()) > MAX_ROWS_FOR_LEARN)
        return {std::nullopt, fmt::format("that box covers {} rows — make it thin enough for just YOUR row, "
                                          "then click Done again",
                                          rows.size())};

    // With band 40..71 the middle is 55.5, so rows 50 and 61 are equally near; the strict < below
    // keeps 50.
    const double middle = band ? (band->top + band->bottom) / 2.0 : crop.height() / 2.0;
    int chosen = rows.front();  // rows run top to bottom, so a tie keeps the upper
    for (int y : rows)
        if (std::abs(y - middle) < std::abs(chosen - middle)) chosen = y;

    // The online test and the name crop measure their dot strip and name column from the panel's
    // left edge, not the crop's.
    const imaging::RgbImage panel = imaging::crop(crop, imaging::Rect{located->left, 0, located->right, crop.height()});
    // The user's own row is never offline while he plays: an offline row is somebody else's.
    if (!row_is_online(panel, chosen, ui_scale))
        return {std::nullopt, "that row is offline — your own row never is; after a UI-scale change the rows move, "
                              "so drag the box onto YOUR row, then click Done again"};

    std::optional<imaging::RgbImage> picture = name_crop(panel, chosen, vocab, ui_scale);
    if (!picture || picture->width() < LEAST_NAME_WIDTH_PX) return {std::nullopt, "couldn't read a name on that row"};
    // On a failed save the picture is still returned, so the learned row is used until restart.
    if (!save_fn(*picture))
        return {std::move(picture), "learned your row, but couldn't save it — it'll be forgotten on restart"};
    return {std::move(picture), "learned your row"};
}

}  // namespace vessik::buff_tracker::own_row
