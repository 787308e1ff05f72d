#pragma once
// "Start with Windows": one value in the current user's Run key, never the machine-wide one,
// so no administrator rights are needed. The value is the switch's only home; the settings
// window reads it back after every change and shows what is really there.
//
// Windows keeps a second switch of its own: Task Manager's Startup tab (and Settings > Apps >
// Startup) disables an entry without deleting it, by writing a value of the same name under
// Explorer\StartupApproved\Run. Reading back honours it, so the pack never claims to start
// with Windows when the player turned that off; switching on clears it.
//
// The value counts as on only when it starts this very program: a portable copy moved or
// copied elsewhere reads "off" (the entry still starts the old one) until it is ticked again.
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

// The pack's own executable, its full path; empty when the system would not give it.
std::wstring program_path();

// The pack's own executable in double quotes, with no arguments; empty when its path could
// not be read.
std::wstring command_line();

// Whether a Run value starts `program`: the path in its leading double quotes (or the whole
// value, blanks trimmed, when it has none) is the same path, compared as Windows compares
// file names (letter case and the slash's direction do not count).
bool starts_program(std::wstring_view run_value, std::wstring_view program);

// True when the Run value starts `program` (this program's own path by default) and
// Windows' own startup switch does not disable it; any failure (key or value missing, no
// registry access, no own path) is false.
bool is_enabled(std::wstring_view value_name = VALUE_NAME);
bool is_enabled(std::wstring_view value_name, std::wstring_view program);

// On: writes the Run value (REG_SZ, `command`, this program's command_line() by default)
// and clears a disabling StartupApproved value; an empty command is refused, never written.
// Off: deletes the Run value; one already absent is not an error. A refusal comes back as
// the system's error text.
Status set_enabled(bool on, std::wstring_view value_name = VALUE_NAME,
                   std::wstring_view command = {});

}  // namespace vessik::pack::autostart
