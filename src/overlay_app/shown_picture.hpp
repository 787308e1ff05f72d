#pragma once
// One window of a program as its tick wants it: where, with which picture, and whether the
// mouse may take it. The Win32 shell compares it with what the window shows and changes
// only what differs.
#include <memory>

#include "imaging/image.hpp"

namespace vessik {

struct ShownPicture {
    int x = 0;
    int y = 0;
    std::shared_ptr<const imaging::RgbImage> picture;  // never null in a shown window
    bool grabbable = false;  // false: click-through

    int width() const { return picture ? picture->width() : 0; }
    int height() const { return picture ? picture->height() : 0; }
    friend bool operator==(const ShownPicture& a, const ShownPicture& b) {
        return a.x == b.x && a.y == b.y && a.grabbable == b.grabbable &&
               (a.picture == b.picture || (a.picture && b.picture && *a.picture == *b.picture));
    }
};

inline std::shared_ptr<const imaging::RgbImage> share(imaging::RgbImage picture) {
    return std::make_shared<const imaging::RgbImage>(std::move(picture));
}

}  // namespace vessik
