#pragma once
// Whole-file reads and writes of pictures, fonts and archives, over the base library's
// reader (which refuses a file over its cap before reading) and its one atomic writer.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/whole_file.hpp"

namespace vessik::imaging {

// Failure reasons start with the path.
Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path,
                                                  std::uintmax_t max_bytes = DEFAULT_MAX_READ_BYTES);

Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The path as UTF-8 text for messages (native separators); never throws, whatever the
// name holds.
std::string path_text(const std::filesystem::path& path);

}  // namespace vessik::imaging
