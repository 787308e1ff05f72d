#pragma once
// The crash dumps a program leaves in its state folder: crashes/<program>-<UTC time>.dmp.
// Naming, keeping the newest few, and counting recent ones for the report. The writer that
// makes them is Windows-only (win32/crash_dumps).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessik {

inline constexpr std::string_view CRASH_FOLDER = "crashes";
inline constexpr std::string_view CRASH_SUFFIX = ".dmp";
// Dumps kept per program: enough to see a pattern, too few to fill a disk.
inline constexpr std::size_t CRASH_DUMPS_KEPT = 5;

// "<program>-YYYYMMDD-HHMMSS.dmp" for a UTC time.
std::string crash_dump_name(std::string_view program, std::chrono::system_clock::time_point utc);

// The UTC time a dump's name carries, when the name is one of `program`'s dumps.
std::optional<std::chrono::system_clock::time_point> crash_dump_time(std::string_view program,
                                                                     std::string_view file_name);

// `program`'s dumps in `folder`, newest first (by the time in the name).
std::vector<std::filesystem::path> crash_dumps(const std::filesystem::path& folder, std::string_view program);

// Removes all but the `keep` newest of `program`'s dumps; gives how many were removed. A
// dump that cannot be removed (still open elsewhere) stays until the next time.
std::size_t keep_newest_crash_dumps(const std::filesystem::path& folder, std::string_view program,
                                    std::size_t keep = CRASH_DUMPS_KEPT);

// How many of `program`'s dumps are younger than `span` at `now`.
std::size_t crashes_within(const std::filesystem::path& folder, std::string_view program,
                           std::chrono::system_clock::time_point now, std::chrono::hours span);

}  // namespace vessik
