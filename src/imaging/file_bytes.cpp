/*
 * Wraps the base library's whole-file reader and writer for the imaging code. Their failures
 * become messages that name the path, and the read bytes come back as an unsigned-byte vector.
 */
#include "imaging/file_bytes.hpp"

#include <string_view>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace vessik::imaging {

std::string path_text(const std::filesystem::path& path) { return path_to_utf8(path); }

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::uintmax_t max_bytes) {
    using R = Result<std::vector<std::uint8_t>>;
    auto read = read_whole_file(path, max_bytes);
    if (!read) return R::failure(fmt::format("{}: {}", path_text(path), read.error()));
    // The reader's bytes are copied element by element into a new vector of the same length.
    return std::vector<std::uint8_t>(read->begin(), read->end());
}

Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    auto written =
        write_whole_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) return Status::failure(fmt::format("cannot write {}: {}", path_text(path), written.error()));
    return {};
}

}  // namespace vessik::imaging
