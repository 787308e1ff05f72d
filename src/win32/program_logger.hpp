#pragma once
// Loggers of the shared layer carry the name of the program they run in.
#include <string>
#include <string_view>

#include "overlay_common/logging.hpp"

namespace vessik::win32 {

// Set once at start-up, before any thread starts ("buff_tracker", ...).
void set_program_folder_id(std::string_view folder_id);

// "<folder id>.<part>", e.g. "party_overlay.app"; "vessik.<part>" before start-up named it.
Logger program_logger(std::string_view part);

}  // namespace vessik::win32
