#pragma once
// "Start with Windows": one value in the current user's Run key, never the machine-wide one,
// so no administrator rights are needed. The value is the switch's only home; the settings
// window reads it back after every change and shows what is really there.
//
// Windows keeps a second switch of its own: Task Manager's Startup tab (and Settings > Apps >
// Startup) disables an entry without deleting it, by writing a value of the same name under
// Explorer\StartupApproved\Run. Reading back honours it, so the pack never claims to start
// with Windows when the player turned that off; switching on clears it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vessik::pack::autostart {

inline constexpr std::wstring_view RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::wstring_view APPROVED_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr std::wstring_view VALUE_NAME = L"VessikVazurodo";

// Whether a StartupApproved value lets the entry run: its first byte is even (02, 06) when
// the entry is enabled and odd (03, 01) when the user disabled it. An empty value says nothing.
bool approved_allows(std::span<const std::uint8_t> data) noexcept;

// The pack's own executable in double quotes, with no arguments.
std::wstring command_line();

// True when the Run value exists and Windows' own startup switch does not disable it; any
// failure (key or value missing, no registry access) is false.
bool is_enabled(std::wstring_view value_name = VALUE_NAME);

// On: writes the Run value (REG_SZ, `command`) and clears a disabling StartupApproved value.
// Off: deletes the Run value; one already absent is not an error. A refusal comes back as
// the system's error text.
Status set_enabled(bool on, std::wstring_view value_name = VALUE_NAME,
                   std::wstring_view command = {});

}  // namespace vessik::pack::autostart
