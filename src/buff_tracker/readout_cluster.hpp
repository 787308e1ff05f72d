#pragma once
// The readout cluster: the small picture floating above the character's head (buff tiles,
// then the mana tile, then the healing tile), drawn as thin strokes in the nameplate green
// on the colour key the readout window makes see-through. Also the two countdown clocks
// layered over the game's stacking mark. Pictures only; no window.
//
// Every picture is drawn on a transparent ground and flattened onto the key colour with a
// hard threshold, so no pixel lies between ink and key (the window keys out only the exact
// colour; a blended pixel would show as a magenta fringe).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "buff_tracker/inventory_reader.hpp"
#include "imaging/image.hpp"
#include "imaging/text.hpp"

namespace vessik::buff_tracker {

inline constexpr imaging::Rgb TRANSPARENT_KEY{255, 0, 255};
inline constexpr imaging::Rgb NAMEPLATE_GREEN{62, 248, 94};
inline constexpr imaging::Rgb MANA_FILL{176, 96, 255};
inline constexpr imaging::Rgb HEAL_FILL{255, 146, 40};
inline constexpr imaging::Rgb DRAG_PLATE{26, 18, 22};
inline constexpr int DRAG_PLATE_PAD_PX = 10;
inline constexpr int MIN_BUFF_PX = 12;
inline constexpr int MIN_COUNTDOWN_TILE_PX = 20;
inline constexpr double FLASH_PERIOD_S = 0.9;
inline constexpr double FLASH_DIM = 0.42;
inline constexpr double STROKE_RATIO = 0.0625;
inline constexpr double STAT_TILE_PAD_RATIO = 0.34;
inline constexpr int OPAQUE_AT = 128;

// Mana and healing countdown lengths per mark count.
const std::map<int, double>& tier_seconds();
const std::map<int, double>& heal_tier_seconds();

// A countdown driven by mark transitions only: a changed mark count restarts it, reaching
// zero changes nothing. Feed it only from OK readings.
class Countdown {
public:
    explicit Countdown(std::map<int, double> tiers) : tiers(std::move(tiers)) {}

    void observe(int new_marks, double now);
    // None with no marks or a count missing from the table; else seconds left, floored at 0.
    std::optional<double> remaining(double now) const;

    int marks = 0;
    double started_at = 0.0;
    std::map<int, double> tiers;
};

// What the readout shows of the buffs.
struct BuffState {
    std::optional<std::string> stat;  // "INT", "DEX" or "STR"
    bool reflective_armor = false;
    bool magic_reflection = false;
    bool readable = true;  // false when the own row was not found or is beyond reading
};

// The few settings the readout needs; the app fills it from the Buff Tracker settings.
struct ClusterOptions {
    int tile_px = 17;  // raised to MIN_BUFF_PX when smaller
    bool show_buffs = true;
    bool show_countdown = true;
    bool show_potions = true;
    bool show_heals = true;
};

// Where the text font is looked for ("DejaVuSans.ttf" in each folder, in order); the image
// library's built-in font stands in when none loads, so a missing file never hides a tile.
class ReadoutFonts {
public:
    explicit ReadoutFonts(std::vector<std::filesystem::path> font_dirs);
    // The data folder's "fonts", then "fonts" beside the program.
    static ReadoutFonts standard(const std::filesystem::path& data_dir, const std::filesystem::path& program_dir);

    imaging::Font at(double size_px) const;
    bool is_builtin() const { return base_.is_builtin(); }

private:
    imaging::Font base_;
};

// Brightness factor of the flash: a triangle wave from FLASH_DIM up to 1 and back, once
// every FLASH_PERIOD_S.
double flash_factor(double now);
// One hyphen per mark, as the game draws it.
std::string mark_text(int marks);
// Each channel times the factor, rounded and clamped.
imaging::Rgb scale_colour(imaging::Rgb colour, double factor);

// Sizes derived from the tile size t.
struct ClusterLayout {
    int tile = 0;          // t
    int potion_w = 0;      // round(1.55 t)
    int buff_h = 0;        // max(12, round(0.7 t))
    int gap = 0;           // max(2, round(0.16 t))
    int stroke = 0;        // max(1, round(t x STROKE_RATIO))
};
ClusterLayout cluster_layout(int tile_px);

// Glyphs, drawn as strokes of `width` on a transparent picture inside the box (x0, y0, x1, y1).
void tile_frame(imaging::RgbaImage& image, imaging::Box box, imaging::Rgb ink, int width);
void flask(imaging::RgbaImage& image, imaging::Box box, imaging::Rgb ink, int width,
           std::optional<imaging::Rgb> fill);
void shield(imaging::RgbaImage& image, imaging::Box box, imaging::Rgb ink, int width);
void bolt(imaging::RgbaImage& image, imaging::Box box, imaging::Rgb ink, int width);
void question(imaging::RgbaImage& image, imaging::Box box, imaging::Rgb ink, const ReadoutFonts& fonts);

// Pixels at or above OPAQUE_AT alpha keep their colour; all others become the key.
imaging::RgbImage flatten_to_key(const imaging::RgbaImage& image);

// The readout picture, or none when there is nothing to say (the window hides).
// `heal` may be absent (no healing reading).
std::optional<imaging::RgbImage> render_cluster(const PotionReading& mana, const Countdown& mana_clock,
                                                const BuffState& buffs, const ClusterOptions& options,
                                                double now, const PotionReading* heal,
                                                const Countdown& heal_clock, const ReadoutFonts& fonts);

// The grab handle shown during Set up when there is nothing else to show.
imaging::RgbImage render_placeholder(int tile_px, const ReadoutFonts& fonts);
// The picture made grabbable for Set up: key pixels become DRAG_PLATE, a DRAG_PLATE_PAD_PX
// margin round it, and a 1 px green outline round the whole.
imaging::RgbImage add_drag_plate(const imaging::RgbImage& picture);

}  // namespace vessik::buff_tracker
