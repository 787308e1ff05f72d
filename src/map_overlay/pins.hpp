#pragma once
// The user's named pins. A pin is a point of the full-size map picture (map pixels), so it
// stays put across window moves, resizes, zoom changes and reloads. The store keeps the
// pins in insertion order, which is also the drawing order (later pins on top), and picks
// a pin only against the rectangles the last composed frame actually drew for it, so the
// clickable area can never drift from the drawn one.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.hpp"
#include "map_overlay/map_registration.hpp"
#include "overlay_common/json_text.hpp"

namespace vessik::map {

// How far outside a drawn shape a click still counts, in screen pixels.
inline constexpr double PICK_SLOP_PX = 4.0;
// The pin's drawn size (the tile is 2 × (head + padding) wide, padding + 2 × head + stem +
// padding tall).
inline constexpr int PIN_HEAD_R_PX = 6;
inline constexpr int PIN_STEM_PX = 12;
inline constexpr int PIN_PAD_PX = 3;

inline constexpr std::string_view PIN_ID_PREFIX = "pin";

struct Pin {
    std::string pin_id;  // "pin" and a number; unique within a store
    std::string name;    // may be empty: a pin without a label
    double map_x = 0.0;  // the tip of its stem, in map pixels
    double map_y = 0.0;
    friend bool operator==(const Pin&, const Pin&) = default;
};

// For every pin drawn in a frame, the screen rectangles drawn for it (its head tile, and
// its name label when one was drawn). Right and bottom are the far edges of the shape.
using HitRects = std::map<std::string, std::vector<imaging::Rect>>;

// Distance from a point to a rectangle: 0 inside or on its edge, else the straight-line
// distance to its nearest point.
double distance_to_rect(double x, double y, const imaging::Rect& rect);

class PinStore {
public:
    PinStore() = default;

    // The settings file's `pins` list. An entry without pin_id, map_x or map_y, or with one
    // that does not convert, is skipped without a word, and a repeated id keeps the first
    // pin: a hand-edited file must never stop the map from starting. Anything but a list
    // (a missing key arrives as null) gives an empty store.
    static PinStore from_dicts(const Json& list);
    // The list for the settings file: objects with pin_id, name, map_x, map_y in that order.
    Json to_dicts() const;

    // Appended at the end with a fresh id.
    const Pin& add(double map_x, double map_y, std::string name = {});
    // Whether the pin existed; a missing one changes nothing.
    bool rename(std::string_view pin_id, std::string name);
    bool remove(std::string_view pin_id);  // `delete`, a reserved word in C++
    std::optional<Pin> get(std::string_view pin_id) const;

    // The pin whose drawn rectangles lie nearest to the point, if that distance is not above
    // the slop; on a tie the later pin (drawn on top) wins. A pin without rectangles (not
    // drawn in the last frame) cannot be picked.
    std::optional<Pin> pick(double screen_x, double screen_y, const HitRects& hit_rects,
                            double slop = PICK_SLOP_PX) const;

    std::size_t size() const { return pins_.size(); }
    bool empty() const { return pins_.empty(); }
    const std::vector<Pin>& pins() const { return pins_; }
    auto begin() const { return pins_.begin(); }
    auto end() const { return pins_.end(); }

private:
    Pin* find(std::string_view pin_id);
    const Pin* find(std::string_view pin_id) const;
    std::string next_id();

    std::vector<Pin> pins_;
    // Not saved: after a restart a new store counts from 1 again and skips the ids in use.
    long long counter_ = 0;
};

// The reading text of the pin's point, derived from the live registration and never stored
// (a stored one would go stale the day the registration is fitted anew). None without an
// available registration, or for a point that would need a negative reading. The caller
// adds the accuracy caveat.
std::optional<std::string> reading_for(const Pin& pin, const MapRegistration* registration);

}  // namespace vessik::map
