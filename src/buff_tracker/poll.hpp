#pragma once
// The Buff Tracker's poll cycle: one view of the game window, three reads (the two potion
// rows and the player's own party row), over a frozen snapshot of what the GUI thread
// knows. Runs on the poll thread; tests and benchmarks call it directly.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buff_tracker/inventory_reader.hpp"
#include "buff_tracker/own_row.hpp"
#include "buff_tracker/potion_row.hpp"
#include "buff_tracker/settings.hpp"
#include "imaging/image.hpp"
#include "screen_reading/capture_view.hpp"
#include "screen_reading/tag_reader.hpp"

namespace vessik::buff_tracker {

inline constexpr int SEARCH_PAD_PX = 220;
inline constexpr int SEARCH_PAD_X_PX = 200;

inline constexpr std::string_view REASON_STARTING_UP = "starting up";
inline constexpr std::string_view REASON_READ_FAILED = "read failed — see the log";
inline constexpr std::string_view REASON_OFF = "off for this character";
inline constexpr std::string_view REASON_NOT_SET_UP = "not set up yet — Set up from the pack's window";
inline constexpr std::string_view REASON_NO_VIEW = "can't see the Vessik window";
inline constexpr std::string_view REASON_BOX_OFF_WINDOW = "your box is off the game window — run Set up again";
// A reading older than STALE_AFTER_POLLS poll waits (the poll thread stalled on a capture).
inline constexpr std::string_view REASON_STALE = "no fresh reading — the game window stopped answering";
inline constexpr double STALE_AFTER_POLLS = 4.0;

// The two potion rows, one entry each: everything that differs between them.
struct PotionTrack {
    potion_row::Kind kind;
    std::string_view status_word;  // the status line's segment name
    bool Settings::*shown;
    Region Settings::*box;
};
inline constexpr std::array<PotionTrack, 2> POTION_TRACKS{{
    {potion_row::Kind::mana, "potions:", &Settings::show_potions, &Settings::potion_region},
    {potion_row::Kind::heal, "healing:", &Settings::show_heals, &Settings::heal_region},
}};
inline constexpr std::size_t index_of(potion_row::Kind kind) { return static_cast<std::size_t>(kind); }

// The seconds the poll thread waits between cycles, whatever the file says.
double poll_wait_s(double poll_interval_s);

// One potion row as a poll cycle needs it.
struct PotionInputs {
    bool shown = true;
    Region box;
    // The vocabulary the row is read with: for mana the learned picture alone, else the
    // shipped pictures; for healing only ever the learned picture (none: not learned).
    std::shared_ptr<const Vocabulary> vocabulary;
    std::string not_learned;  // the refusal without a vocabulary
};

// What a poll cycle reads from the GUI thread's state, frozen as one value.
struct PollInputs {
    std::array<PotionInputs, 2> potions;
    Region party_box;
    std::string character;
    double ui_scale = screen::REFERENCE_UI_SCALE;  // the current scale (never 0)
    double poll_interval_s = 0.5;
    std::shared_ptr<const imaging::RgbImage> own_picture;
};

// The three latest readings, replaced and copied together.
struct Readings {
    std::array<PotionReading, 2> potions{
        PotionReading::not_read(ReadState::NO_FRAME, std::string(REASON_STARTING_UP)),
        PotionReading::not_read(ReadState::NO_FRAME, std::string(REASON_STARTING_UP))};
    own_row::BuffReading buffs = own_row::BuffReading::not_found(REASON_STARTING_UP);

    const PotionReading& potion(potion_row::Kind kind) const { return potions[index_of(kind)]; }
    // Every reading a failure with the same reason (a cycle that threw, a stale one).
    static Readings failed(std::string_view reason);
};

// The search crop of a box: the box padded and clamped to the window, and the box's band
// inside it (its top and bottom edges).
struct SearchCrop {
    imaging::RgbImage image;
    int band_top = 0;
    int band_bottom = 0;
};
std::optional<SearchCrop> search_crop(const screen::ClientView* view, const Region& box);

// One potion row's read of a poll, with its refusals in order: switched off, box not set, no
// view, box off the window, nothing learned. The reading's matched rows become the new
// `hints`.
PotionReading read_potion_box(const screen::ClientView* view, const PotionInputs& in, double ui_scale,
                              std::vector<int>& hints);

std::string heal_not_learned(std::string_view character);
std::string own_not_learned(std::string_view character);

// The poll thread's reads and the hints they keep between cycles.
class TrackerReads {
public:
    TrackerReads(screen::CapturePort& capture, const std::filesystem::path& tag_dir);

    Readings read(const PollInputs& in);
    void forget_hints();

private:
    screen::CapturePort& capture_;
    screen::TagVocabulary tags_;  // its caches are the poll thread's own
    std::array<std::vector<int>, 2> potion_hints_;
    std::optional<int> own_hint_;
};

}  // namespace vessik::buff_tracker
