/*
 * Reads and writes the settings file's pin list, hands out pin ids and picks pins by the
 * rectangles drawn for them. from_dicts converts each entry through pin_from, which uses as_text
 * and as_real, and keeps the first pin of each id; to_dicts writes the store back. rename, get and
 * next_id look pins up by id through find. pick tests only the rectangles the caller passes in.
 */
#include "map_overlay/pins.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "map_overlay/settings.hpp"

namespace vessik::map {
namespace {

// A stored value as text: text as it stands, a number as written in the file.
std::optional<std::string> as_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // dump gives the number as JSON text, so an id stored as 7 becomes "7".
    if (value.is_number()) return value.dump();
    return std::nullopt;
}

// A stored coordinate: a number, or a number written in quotes (hand-edited files have both).
std::optional<double> as_real(const Json& value) {
    double out = 0.0;
    if (value.is_number()) {
        out = value.get<double>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const auto first = text.find_first_not_of(" \t\r\n");
        // Text that is empty or only whitespace is not a coordinate.
        if (first == std::string::npos) return std::nullopt;
        const auto last = text.find_last_not_of(" \t\r\n");
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        // " +12.5 " is trimmed, loses its plus and reads as 12.5.
        if (*begin == '+') ++begin;  // from_chars refuses a leading plus
        const auto [ptr, ec] = std::from_chars(begin, end, out);
        // The whole trimmed text must be consumed, so "12px" is refused.
        if (ec != std::errc{} || ptr != end) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // A point at infinity can be neither drawn nor picked.
    if (!std::isfinite(out)) return std::nullopt;
    return out;
}

std::optional<Pin> pin_from(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto id = entry.find(PIN_ID_KEY);
    const auto x = entry.find(PIN_MAP_X_KEY);
    const auto y = entry.find(PIN_MAP_Y_KEY);
    // All three keys are required; a missing one drops the entry.
    if (id == entry.end() || x == entry.end() || y == entry.end()) return std::nullopt;
    Pin pin;
    auto id_text = as_text(*id);
    auto x_value = as_real(*x);
    auto y_value = as_real(*y);
    if (!id_text || !x_value || !y_value) return std::nullopt;
    pin.pin_id = std::move(*id_text);
    pin.map_x = *x_value;
    pin.map_y = *y_value;
    // The name is optional, and null counts as absent. A name that is neither text nor a number
    // drops the whole pin.
    if (const auto name = entry.find(PIN_NAME_KEY); name != entry.end() && !name->is_null()) {
        auto text = as_text(*name);
        if (!text) return std::nullopt;
        pin.name = std::move(*text);
    }
    return pin;
}

}  // namespace

double distance_to_rect(double x, double y, const imaging::Rect& rect) {
    // Each gap is zero when the point lies between the two edges on that axis. For a rect with
    // left 10 and right 20, x = 25 gives dx = 5.
    const double dx = std::max({static_cast<double>(rect.left) - x, 0.0, x - static_cast<double>(rect.right)});
    const double dy = std::max({static_cast<double>(rect.top) - y, 0.0, y - static_cast<double>(rect.bottom)});
    return std::hypot(dx, dy);
}

PinStore PinStore::from_dicts(const Json& list) {
    PinStore store;
    // Anything but a list gives an empty store.
    if (!list.is_array()) return store;
    std::set<std::string> seen;
    for (const Json& entry : list) {
        auto pin = pin_from(entry);
        // Picking is keyed by id: a second pin with the same id could never be clicked.
        if (!pin || !seen.insert(pin->pin_id).second) continue;
        store.pins_.push_back(std::move(*pin));
    }
    return store;
}

Json PinStore::to_dicts() const {
    Json list = Json::array();
    // Every pin is written, including an empty name.
    for (const Pin& pin : pins_)
        list.push_back(Json{{PIN_ID_KEY, pin.pin_id}, {PIN_NAME_KEY, pin.name}, {PIN_MAP_X_KEY, pin.map_x}, {PIN_MAP_Y_KEY, pin.map_y}});
    return list;
}

std::string PinStore::next_id() {
    for (;;) {
        // The counter rises before use, so the first id is "pin1". If "pin1" and "pin2" were
        // loaded, the loop continues to "pin3".
        std::string id = std::string(PIN_ID_PREFIX) + std::to_string(++counter_);
        if (find(id) == nullptr) return id;
    }
}

const Pin& PinStore::add(double map_x, double map_y, std::string name) {
    // The id is made before the push. The returned reference points into the vector, so a later
    // add or remove can invalidate it.
    pins_.push_back(Pin{next_id(), std::move(name), map_x, map_y});
    return pins_.back();
}

bool PinStore::rename(std::string_view pin_id, std::string name) {
    Pin* pin = find(pin_id);
    if (pin == nullptr) return false;
    pin->name = std::move(name);
    return true;
}

bool PinStore::remove(std::string_view pin_id) {
    // Ids are unique, so at most one pin matches.
    const auto it = std::find_if(pins_.begin(), pins_.end(), [&](const Pin& p) { return p.pin_id == pin_id; });
    if (it == pins_.end()) return false;
    pins_.erase(it);
    return true;
}

std::optional<Pin> PinStore::get(std::string_view pin_id) const {
    // A copy is returned, so editing it does not touch the store.
    if (const Pin* pin = find(pin_id)) return *pin;
    return std::nullopt;
}

std::optional<Pin> PinStore::pick(double screen_x, double screen_y, const HitRects& hit_rects, double slop) const {
    const Pin* best = nullptr;
    double best_distance = 0.0;
    for (const Pin& pin : pins_) {
        const auto rects = hit_rects.find(pin.pin_id);
        // A pin missing from the map was not drawn and is skipped.
        if (rects == hit_rects.end()) continue;
        for (const imaging::Rect& rect : rects->second) {
            const double d = distance_to_rect(screen_x, screen_y, rect);
            // "<=" so that on a tie the later pin, drawn on top, wins.
            if (d <= slop && (best == nullptr || d <= best_distance)) {
                best = &pin;
                best_distance = d;
            }
        }
    }
    // Nothing lay within the slop.
    if (best == nullptr) return std::nullopt;
    return *best;
}

Pin* PinStore::find(std::string_view pin_id) {
    for (Pin& pin : pins_)
        if (pin.pin_id == pin_id) return &pin;
    return nullptr;
}

std::optional<std::string> reading_for(const Pin& pin, const MapRegistration* registration) {
    // A null pointer and an unavailable registration both give no reading.
    if (registration == nullptr || !registration->available()) return std::nullopt;
    return registration->map_to_sextant_text(pin.map_x, pin.map_y);
}

const Pin* PinStore::find(std::string_view pin_id) const {
    for (const Pin& pin : pins_)
        if (pin.pin_id == pin_id) return &pin;
    return nullptr;
}

}  // namespace vessik::map
