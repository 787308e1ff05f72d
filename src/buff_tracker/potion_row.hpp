#pragma once
// The learned pictures of the user's potion rows (mana and healing), one per character:
// cut from his own screen at his own UI scale when Set up ends, then used by the potion
// reader as its only vocabulary entry. The shipped pictures were cut at 1.4 and do not
// match text the client drew at another scale; the user's own picture does.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/learned_rows.hpp"
#include "imaging/image.hpp"

namespace vessik::buff_tracker::potion_row {

enum class Kind { mana, heal };

// The items the learned pictures stand for in the reader's vocabulary.
inline constexpr std::string_view MANA_ITEM = "your_potions";
inline constexpr std::string_view HEAL_ITEM = "your_heals";

const PictureKind& picture_kind(Kind kind);
// "potion" or "healing", as the learner's messages name the row.
std::string_view what(Kind kind);

std::filesystem::path cache_path(const std::filesystem::path& state_dir, std::string_view character,
                                 Kind kind = Kind::mana);
std::optional<imaging::RgbImage> load(const std::filesystem::path& state_dir, std::string_view character,
                                      Kind kind = Kind::mana);
bool save(const imaging::RgbImage& picture, const std::filesystem::path& state_dir, std::string_view character,
          Kind kind = Kind::mana);

// The learned picture as a vocabulary of one item: its ink mask, never resized, so it goes
// through the same anchored match and threshold as a shipped picture. Empty without one.
Vocabulary as_vocabulary(const std::optional<imaging::RgbImage>& picture, std::string_view item);

// A potion row's name picture: the panel's band rows across the name only, without the
// stack count before it (it changes at every drink) and without the stacking mark after
// it (it comes and goes), so the picture still matches when either changes. None when
// the row shows no name.
std::optional<imaging::RgbImage> name_crop(const imaging::Mask& panel_ink, const imaging::RgbImage& panel_image,
                                           int row_centre, double ui_scale);

// Rows [top, bottom] of the crop that the user's box itself covers (both included).
struct Band {
    int top = 0;
    int bottom = 0;
};

// Learns the potion row the box points at and saves it under the character. A box over at
// most two rows takes the row nearest its middle (any scale, no vocabulary needed); a
// taller box takes the row the vocabulary identifies (the shipped pictures for mana; the
// healing learner is given none). Refusals come back as (none, the reason).
LearnResult learn_from_region(const imaging::RgbImage& crop, std::optional<Band> band, const Vocabulary& vocabulary,
                              double ui_scale, const std::filesystem::path& state_dir, std::string_view character,
                              Kind kind = Kind::mana);

// The same with the picture handed to `save` instead of the character's file (false: it
// could not be kept).
using SavePicture = std::function<bool(const imaging::RgbImage&)>;
LearnResult learn_from_region(const imaging::RgbImage& crop, std::optional<Band> band, const Vocabulary& vocabulary,
                              double ui_scale, Kind kind, const SavePicture& save);

}  // namespace vessik::buff_tracker::potion_row
