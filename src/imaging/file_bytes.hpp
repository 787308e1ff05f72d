#pragma once
// Whole-file reads and writes. Writes go to a temporary file beside the target that then
// replaces it, so a crash or a full disk never leaves half a file under the real name.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "imaging/result.hpp"

namespace vessik::imaging {

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A sibling of `target` that no other writer picks: "<name>.<random>.tmp".
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// The path as UTF-8 text for messages (native separators).
std::string path_text(const std::filesystem::path& path);

}  // namespace vessik::imaging
