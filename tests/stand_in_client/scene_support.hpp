#pragma once
// Shared by the stand-in client's tests: the UI font, and pixel tests written from the
// description of the client's look (not from any reader).
#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/array_ops.hpp"
#include "imaging/image.hpp"
#include "imaging/text.hpp"
#include "stand_in_client/scene/render_scene.hpp"

namespace vessik::stand_in::test {

inline const imaging::Font& ui_font() { return source_tree_font(); }

using imaging::lum;
inline bool gray_below(imaging::Rgb p, int gray) { return lum(p) < 3 * gray; }

// A horizontal run of columns holding at least one pixel that passes the test, with the
// rows those pixels span.
struct InkRun {
    int first_col = 0;
    int last_col = 0;
    int top = 0;
    int bottom = 0;  // inclusive
    int width() const { return last_col - first_col + 1; }
    int height() const { return bottom - top + 1; }
};

template <class Test>
std::vector<InkRun> ink_runs(const imaging::RgbImage& img, imaging::Rect area, Test ink) {
    area = imaging::intersect(area, img.bounds());
    std::vector<InkRun> runs;
    bool open = false;
    for (int x = area.left; x < area.right; ++x) {
        std::optional<int> top, bottom;
        for (int y = area.top; y < area.bottom; ++y) {
            if (ink(img.at(x, y))) {
                if (!top) top = y;
                bottom = y;
            }
        }
        if (!top) {
            open = false;
            continue;
        }
        if (!open) {
            runs.push_back({x, x, *top, *bottom});
            open = true;
        } else {
            InkRun& r = runs.back();
            r.last_col = x;
            r.top = std::min(r.top, *top);
            r.bottom = std::max(r.bottom, *bottom);
        }
    }
    return runs;
}

// Rows (inclusive range) in which any pixel of the columns passes the test.
template <class Test>
std::optional<std::pair<int, int>> rows_with(const imaging::RgbImage& img, imaging::Rect area, Test test) {
    area = imaging::intersect(area, img.bounds());
    std::optional<int> first, last;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (test(img.at(x, y))) {
                if (!first) first = y;
                last = y;
                break;
            }
        }
    }
    if (!first) return std::nullopt;
    return std::pair{*first, *last};
}

}  // namespace vessik::stand_in::test
