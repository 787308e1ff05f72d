#pragma once
// The Buff Tracker's one status line: what it reads, what it needs and how it captures,
// for status.txt (the pack shows it and reads the potion segments by their first words).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buff_tracker/poll.hpp"
#include "buff_tracker/settings.hpp"
#include "screen_reading/capture_check.hpp"
#include "screen_reading/ui_scale.hpp"

namespace vessik::buff_tracker {

inline constexpr std::string_view STATUS_FILE_NAME = "status.txt";
inline constexpr std::string_view STATUS_SEPARATOR = "   \u00b7   ";

// The status line's parts.
struct StatusInputs {
    std::string settings_error;
    std::string setup_message;
    std::string setup_needed;
    const Settings* settings = nullptr;
    const Readings* readings = nullptr;
    std::optional<screen::Calibration> calibration;
    std::optional<screen::CheckResult> self_test;
};
std::string status_line(const StatusInputs& in);

// "Set up needed for <character>" (or "not set up yet") while a picture the settings ask
// for is missing; empty otherwise.
std::string setup_needed_text(const Settings& settings, bool own_learned, bool mana_learned, bool heal_learned);

std::string joined(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace vessik::buff_tracker
