#include "imaging/file_bytes.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace vessik::imaging {

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    auto name = target.filename();
    name += fmt::format(".{:016x}.tmp", rng());
    return target.parent_path() / name;
}

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
    using R = Result<std::vector<std::uint8_t>>;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return R::failure(fmt::format("{} is not a file", path_text(path)));
    std::ifstream in(path, std::ios::binary);
    if (!in) return R::failure(fmt::format("cannot open {}", path_text(path)));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return R::failure(fmt::format("cannot read {}", path_text(path)));
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return R::failure(fmt::format("cannot read {}", path_text(path)));
    return bytes;
}

Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temp = temporary_sibling(path);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return Status::failure(fmt::format("cannot create {}", path_text(temp)));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();  // flushes; a failure here (disk full) sets failbit
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return Status::failure(fmt::format("cannot write {}", path_text(temp)));
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return Status::failure(fmt::format("cannot replace {}: {}", path_text(path), ec.message()));
    }
    return {};
}

}  // namespace vessik::imaging
