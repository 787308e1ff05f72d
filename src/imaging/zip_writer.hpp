#pragma once
// Writes a zip archive: entries deflate-compressed, in the order they are added, names in
// UTF-8. The archive is built in memory (a source file is read in pieces and only its
// deflated form is kept) and `finish` writes it through the one atomic writer, so a failed
// report never leaves a broken zip behind. Archives are limited to the classic format
// (4 GiB, 65535 entries), which a report never approaches.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vessik::imaging {

// A local date and time as stored in zip entries (two-second resolution, 1980..2107).
struct ZipTime {
    int year = 1980;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    static ZipTime now();
};

class ZipWriter {
public:
    // Fails when the target's folder does not exist.
    static Result<ZipWriter> create(const std::filesystem::path& target);

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();  // an unfinished archive's temporary file is removed

    // `name` is the path inside the archive, with forward slashes; it must be relative,
    // free of ".." parts and not already used. The time defaults to now.
    Status add(std::string_view name, std::span<const std::uint8_t> data, std::optional<ZipTime> time = std::nullopt);
    Status add(std::string_view name, std::string_view text, std::optional<ZipTime> time = std::nullopt);
    // The file's bytes, read in pieces.
    Status add_file(std::string_view name, const std::filesystem::path& source,
                    std::optional<ZipTime> time = std::nullopt);

    // Adds the central directory and writes the archive whole. After a failure of any step
    // nothing more can be added and the target is left as it was.
    Status finish();

    const std::filesystem::path& target() const;
    std::vector<std::string> names() const;

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vessik::imaging
