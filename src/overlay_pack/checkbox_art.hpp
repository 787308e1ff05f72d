#pragma once
// The settings window's drawn checkbox: a rounded square in wine (rule colour when
// disabled), filled and ticked in parchment when on. Drawn at four times the size on the
// page colour and shrunk, so the edges are smooth at every display scale.
#include <map>
#include <tuple>

#include "imaging/image.hpp"

namespace vessik::pack {

// The box at `px` pixels (14 at 100 %, scaled with the DPI) on `background`.
imaging::RgbImage draw_checkbox(bool on, bool enabled, imaging::Rgb background, int px);

// Each picture is drawn once per (on, enabled, background, size).
class CheckboxArt {
public:
    const imaging::RgbImage& get(bool on, bool enabled, imaging::Rgb background, int px);
    std::size_t size() const noexcept { return cache_.size(); }

private:
    using Key = std::tuple<bool, bool, unsigned, int>;
    std::map<Key, imaging::RgbImage> cache_;
};

}  // namespace vessik::pack
