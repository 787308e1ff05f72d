/*
 * Builds the display label by joining APP_NAME, " v" and VERSION.
 */
#include "overlay_pack/pack_version.hpp"

namespace vessik::pack {

std::string label() {
    std::string text(APP_NAME);
    text += " v";
    text += VERSION;
    return text;
}

}  // namespace vessik::pack
