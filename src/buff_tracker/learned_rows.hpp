#pragma once
// The pictures of row names the Buff Tracker learns from the user's own screen: one PNG
// per character and kind in the state folder, exactly the captured pixels. Rows are
// recognised by these pictures, never by a row number, because list rows move.
//
// This file holds what every kind shares: the per-character file name, and plain load
// and save. The own-row store (own_row.hpp) and the potion-row store (potion_row below)
// are built on it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "imaging/image.hpp"

namespace vessik::buff_tracker {

// The most list rows a learning box may cover for the row nearest its middle to be taken
// as the one the user meant; a taller box could hold somebody else's row there.
inline constexpr int MAX_ROWS_FOR_LEARN = 2;

// A learned name picture narrower than this is no name.
inline constexpr int MIN_LEARNED_NAME_WIDTH = 6;

// One kind of learned picture: its folder in the state folder, the file used when no
// character is named, and the word its log lines use ("own-row crop unreadable ...").
struct PictureKind {
    std::string_view folder;
    std::string_view unnamed_file;
    std::string_view log_word;
};

inline constexpr PictureKind OWN_ROW_PICTURES{"own_row", "own.png", "own-row"};
inline constexpr PictureKind MANA_ROW_PICTURES{"potion_row", "potion.png", "potion-row"};
inline constexpr PictureKind HEAL_ROW_PICTURES{"heal_row", "heal.png", "potion-row"};

// The file name of a character's picture: blanks trimmed; an empty name gives the
// unnamed file. A name made only of ASCII letters, digits, ".", "_" and "-", neither
// starting nor ending with "." or "_" and not a name Windows keeps for a device, is its own
// file name: "<name>.png". Any other name is made into one: every run of other characters
// becomes one "_", "." and "_" are stripped from both ends, an empty result becomes
// "character", a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, before its first "." and
// in any case) gets "_" after it; and since that can make two names one ("Ann Lee" and
// "Ann_Lee", "Łukasz" and "Ćukasz"), "~" and the first 8 hex digits of the SHA-256 of the
// trimmed name follow: "Ann_Lee~1a2b3c4d.png". The result is always plain ASCII, so it
// makes the same path on every system.
std::string picture_file_name(std::string_view character, std::string_view unnamed_file);

// The name earlier versions gave a made-up file name: the same without the "~" and digest.
// Two characters may share it.
std::string legacy_picture_file_name(std::string_view character, std::string_view unnamed_file);

// <state_dir>/<kind folder>/<file name>.
std::filesystem::path cache_path(const std::filesystem::path& state_dir, const PictureKind& kind,
                                 std::string_view character);

// The picture as RGB, or none when there is no file. A file that cannot be read as a
// picture is logged ("<kind> crop unreadable (<error>) — treating it as unlearned") and
// also gives none.
std::optional<imaging::RgbImage> load_picture(const std::filesystem::path& file, const PictureKind& kind);

// Creates the kind's folder if needed and writes the picture as a three-channel PNG,
// whole (a temporary beside the target, then replaced). False, after logging "could not
// cache the <kind> crop: <error>", when that fails; an empty picture is a failure too.
// A picture whose write failed (a virus scanner or a backup tool holding the folder) is
// kept and written again by retry_unsaved_pictures, which the program calls at each
// settings watch; a later save of the same file replaces it.
bool save_picture(const std::filesystem::path& file, const imaging::RgbImage& picture, const PictureKind& kind);

// Writes the pictures whose save failed; gives how many are still waiting.
std::size_t retry_unsaved_pictures();

// The same by character, through cache_path. A character without a file under its name
// whose picture an earlier version kept under legacy_picture_file_name gets that one,
// saved under the new name at once so the old file is read only this once. The old file
// stays: another character whose name made the same file may own it.
std::optional<imaging::RgbImage> load_picture(const std::filesystem::path& state_dir, const PictureKind& kind,
                                              std::string_view character);
bool save_picture(const std::filesystem::path& state_dir, const PictureKind& kind, std::string_view character,
                  const imaging::RgbImage& picture);

// A learner's outcome: the picture learned (none when refused) and the message for the
// Set up line.
struct LearnResult {
    std::optional<imaging::RgbImage> picture;
    std::string message;
};

}  // namespace vessik::buff_tracker
