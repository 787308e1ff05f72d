#pragma once
// The learned picture of the user's own name on his row of the party window, one per
// character, cut from his own screen at his own UI scale when Set up ends. The own-row
// reader finds his row by it on every poll.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "buff_tracker/learned_rows.hpp"
#include "buff_tracker/potion_row.hpp"
#include "imaging/image.hpp"
#include "screen_reading/tag_reader.hpp"

namespace vessik::buff_tracker::own_row {

// The most member rows a party box may cover for the row nearest its middle to be taken.
inline constexpr int MAX_ROWS_FOR_LEARN = 2;

// Rows [top, bottom] of the crop that the user's box itself covers (both included).
using Band = potion_row::Band;

// <state_dir>/own_row/<file name for the character> ("own.png" when none is named).
std::filesystem::path cache_path(const std::filesystem::path& state_dir, std::string_view character);
// None when there is no picture; an unreadable file is logged and also gives none.
std::optional<imaging::RgbImage> load(const std::filesystem::path& state_dir, std::string_view character);
// False, after logging why, when the picture could not be written.
bool save(const imaging::RgbImage& picture, const std::filesystem::path& state_dir, std::string_view character);

// Learns the name picture of the member row the party box points at and saves it under the
// character. Refused, with the reason, when the box shows no party list, covers no row or
// more than two, or points at an offline member (the user's own row never is offline).
LearnResult learn_from_region(const imaging::RgbImage& crop, std::optional<Band> band,
                              screen::TagVocabulary& vocab, double ui_scale,
                              const std::filesystem::path& state_dir, std::string_view character);

// The same with the picture handed to `save` instead of the character's file (false: it
// could not be kept).
using SavePicture = std::function<bool(const imaging::RgbImage&)>;
LearnResult learn_from_region(const imaging::RgbImage& crop, std::optional<Band> band,
                              screen::TagVocabulary& vocab, double ui_scale, const SavePicture& save);

}  // namespace vessik::buff_tracker::own_row
