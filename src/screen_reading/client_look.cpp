/*
 * Tests whether a pixel is the client desktop's dark, red-dominant maroon.
 */
#include "screen_reading/client_look.hpp"

namespace vessik::screen {

bool is_maroon(imaging::Rgb p) {
    const int r = p.r;
    return r >= 20 && r <= 150 && p.g <= 25 && p.b <= 25 && r - std::max(p.g, p.b) >= 12;
}

}  // namespace vessik::screen
