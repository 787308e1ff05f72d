#pragma once
// The pack's name and version, as the tray's hover text, the settings window's header and
// the update check show them. The version is the one in data/overlay_pack/version.txt.
#include <string>
#include <string_view>

#include "overlay_pack/version.hpp"

namespace vessik::pack {

inline constexpr std::string_view VERSION = vessik::overlay_pack::PROGRAM_VERSION;
inline constexpr std::string_view APP_NAME = "Vessik Vazurodo";

// "Vessik Vazurodo v1.0.7"
std::string label();

}  // namespace vessik::pack
