/*
 * Builds a zip archive in memory and writes it to its target in one piece. ZipWriter::create
 * checks the target's folder and makes a State. Each add or add_file hands State::add_entry a
 * reader callback that fills 64 KiB chunks; these are CRC'd and raw-deflated straight into the
 * archive buffer, after a local header whose CRC and sizes are patched in afterwards. Entries are
 * remembered with their offsets so that finish can append the central directory and the end record
 * and then write the buffer out. A limit, compressor or write failure is sticky: every later add
 * and finish returns it.
 */
#include "imaging/zip_writer.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <string>
#include <set>

#include <fmt/format.h>
#include <zlib.h>

#include "imaging/file_bytes.hpp"

namespace vessik::imaging {
namespace {

// Record signatures, written little-endian by put32; a reader finds each header by these four
// bytes.
constexpr std::uint32_t LOCAL_HEADER_SIG = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER_SIG = 0x02014b50;
constexpr std::uint32_t END_OF_DIRECTORY_SIG = 0x06054b50;
constexpr std::uint16_t VERSION_NEEDED = 20;  // deflate
// "Made by" a Unix host, so that unzip takes names as the bytes they are (UTF-8 when the
// flag says so) instead of converting them from an MS-DOS code page, and gives extracted
// files ordinary permissions from the external attributes.
constexpr std::uint16_t VERSION_MADE_BY = (3u << 8) | 20u;
// With a Unix maker, the high 16 bits of the external attributes hold a Unix mode; 0100644 is
// octal, the regular-file type bit plus rw-r--r--.
constexpr std::uint32_t EXTERNAL_ATTRIBUTES = 0100644u << 16;  // a regular file, rw-r--r--
// General-purpose flag bit 11 marks the name as UTF-8. It is set only for names with a byte above
// 0x7F (see is_ascii).
constexpr std::uint16_t FLAG_UTF8 = 1u << 11;
constexpr std::uint16_t METHOD_DEFLATE = 8;
// The largest value a 32-bit size or offset field holds; this writer emits no Zip64 extension for
// anything past it.
constexpr std::uint64_t CLASSIC_LIMIT = 0xFFFFFFFFu;
// The entry counts in the end record are 16 bits wide.
constexpr std::size_t MAX_ENTRIES = 0xFFFF;
// Chunk size for both the input read and the deflate output, 64 KiB.
constexpr std::size_t CHUNK = 1u << 16;

// What the central directory repeats about one entry, kept after its data is written. Sizes are
// 64-bit so that a value past CLASSIC_LIMIT can be caught before it is cut to 32 bits. `offset` is
// where the entry's local header starts in the archive.
struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// Little-endian, as every zip field is: 0x1234 is pushed as 0x34, then 0x12.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Packs into the MS-DOS fields: time is hour<<11 | minute<<5 | second/2, and date is
// (year-1980)<<9 | month<<5 | day. Each part is clamped first so it cannot spill into its
// neighbour; the year offset has 7 bits, hence 1980..2107. Example: 14:37:45 gives
// (14<<11)|(37<<5)|22 = 0x74B6, which reads back as 14:37:44.
std::pair<std::uint16_t, std::uint16_t> dos_stamp(const ZipTime& t) {
    const int year = std::clamp(t.year, 1980, 2107);
    const auto time = static_cast<std::uint16_t>((std::clamp(t.hour, 0, 23) << 11) | (std::clamp(t.minute, 0, 59) << 5) |
                                                 (std::clamp(t.second, 0, 59) / 2));
    const auto date = static_cast<std::uint16_t>(((year - 1980) << 9) | (std::clamp(t.month, 1, 12) << 5) |
                                                 std::clamp(t.day, 1, 31));
    return {time, date};
}

// Relative, forward slashes, no "." or ".." parts: an archive whose names could climb out
// of the folder it is unpacked into would be unsafe to hand to anyone.
std::optional<std::string> bad_name(std::string_view name) {
    if (name.empty()) return "an entry needs a name";
    // The name's length goes into a 16-bit header field.
    if (name.size() > 0xFFFF) return "entry name too long";
    if (name.front() == '/' || name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos)
        return fmt::format("entry name {} must be a relative path with forward slashes", name);
    // Walks the parts between slashes. `start` may reach name.size() so that the part after a
    // final slash is seen. That part may be empty, which lets "dir/" through, while an empty part
    // anywhere else ("a//b") is refused. Example: "a/../b" yields "a", then "..", and is refused.
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "." || part == ".." || (part.empty() && end != name.size()))
            return fmt::format("entry name {} has an empty, '.' or '..' part", name);
        start = end + 1;
    }
    return std::nullopt;
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Local wall-clock time. tm_year counts from 1900 and tm_mon from 0, hence the offsets; the two
// platform calls take their arguments in opposite orders.
ZipTime ZipTime::now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Kept behind a pointer, so the archive buffer has one owner and moves with the writer. While the
// archive is open, `position` equals out.size(), since every append goes through write.
struct ZipWriter::State {
    std::filesystem::path target;
    std::string out;  // the archive so far; written whole by finish()
    std::vector<Entry> entries;
    // The transparent comparator lets a string_view name be looked up without building a string.
    std::set<std::string, std::less<>> names;
    std::uint64_t position = 0;
    std::optional<std::string> failure;  // sticky: once failed, the archive is abandoned
    bool finished = false;

    // Records the reason so that every later call reports it.
    Status fail(std::string reason) {
        failure = reason;
        return Status::failure(std::move(reason));
    }

    // Appends to the in-memory buffer and advances position; nothing here can fail.
    bool write(const void* data, std::size_t n) {
        out.append(static_cast<const char*>(data), n);
        position += n;
        return true;
    }
    bool write(const std::string& s) { return write(s.data(), s.size()); }

    // Streams one entry: a local header with the sizes left blank, the deflated data, then
    // the header's CRC and sizes filled in.
    template <class Reader>
    Status add_entry(std::string_view name, std::optional<ZipTime> time, Reader read) {
        // Refusals of this one name (bad or duplicate) return without setting `failure`, so the
        // caller may go on with other entries. Only the entry limit, size limits and compressor or
        // read errors abandon the archive.
        if (failure) return Status::failure(*failure);
        if (finished) return Status::failure("the archive is already finished");
        if (auto why = bad_name(name)) return Status::failure(*why);
        if (names.count(name)) return Status::failure(fmt::format("entry {} was already added", name));
        if (entries.size() >= MAX_ENTRIES) return fail("too many entries for a zip archive");

        Entry e;
        e.name = std::string(name);
        e.flags = is_ascii(name) ? 0 : FLAG_UTF8;
        // Without a time, each entry is stamped when it is added.
        std::tie(e.dos_time, e.dos_date) = dos_stamp(time.value_or(ZipTime::now()));
        e.offset = position;
        // The local header's offset must fit the 32-bit field of its central record.
        if (e.offset > CLASSIC_LIMIT) return fail("archive too large for the zip format");

        // The local header is 30 bytes before the name. The CRC sits at byte 14, followed by the
        // compressed and uncompressed sizes, which is where the patch below writes.
        std::string header;
        put32(header, LOCAL_HEADER_SIG);
        put16(header, VERSION_NEEDED);
        put16(header, e.flags);
        put16(header, METHOD_DEFLATE);
        put16(header, e.dos_time);
        put16(header, e.dos_date);
        put32(header, 0);  // CRC, compressed and uncompressed size: filled in below
        put32(header, 0);
        put32(header, 0);
        put16(header, static_cast<std::uint16_t>(e.name.size()));
        put16(header, 0);
        header += e.name;
        write(header);

        z_stream z{};
        // Raw deflate (negative window bits): zip stores the stream without zlib's wrapper.
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return fail("cannot start the deflate compressor");
        // `in` is a vector because the reader callbacks take one; `zout` is one fixed array reused
        // for every deflate call.
        std::vector<std::uint8_t> in(CHUNK);
        std::array<std::uint8_t, CHUNK> zout{};
        // crc32 with a null buffer returns the starting value.
        std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
        bool ok = true;
        std::string error;
        bool done = false;
        while (ok && !done) {
            std::size_t got = 0;
            // The reader contract: set `got` to the bytes placed in the buffer, with 0 meaning end
            // of input; to stop the entry, set `error` and return false.
            if (!read(in, got, error)) {
                ok = false;
                break;
            }
            // The empty read is the signal to finish, so Z_FINISH is passed only with no new
            // input.
            const bool last = got == 0;
            crc = static_cast<std::uint32_t>(::crc32(crc, in.data(), static_cast<uInt>(got)));
            e.size += got;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got);
            // Calls deflate until it no longer fills the whole output buffer, since a full buffer
            // means more output may be pending. On the last round it keeps going until
            // Z_STREAM_END.
            do {
                z.next_out = zout.data();
                z.avail_out = static_cast<uInt>(zout.size());
                const int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                if (rc == Z_STREAM_ERROR) {
                    ok = false;
                    error = "deflate failed";
                    break;
                }
                const std::size_t produced = zout.size() - z.avail_out;
                e.compressed += produced;
                if (produced > 0) write(zout.data(), produced);
                if (rc == Z_STREAM_END) done = true;
            } while (z.avail_out == 0 || (last && !done));
        }
        // Frees the stream on every path past init, before any error is returned.
        deflateEnd(&z);
        if (!ok) return fail(error);
        // Checked after the data is already in the buffer; the sticky failure keeps such an
        // archive from ever being written.
        if (e.size > CLASSIC_LIMIT || e.compressed > CLASSIC_LIMIT || position > CLASSIC_LIMIT)
            return fail("entry too large for the zip format");
        e.crc = crc;

        std::string sizes;
        put32(sizes, e.crc);
        put32(sizes, static_cast<std::uint32_t>(e.compressed));
        put32(sizes, static_cast<std::uint32_t>(e.size));
        // Patches the blank fields of this entry's local header in place: offset + 14 is the CRC,
        // followed by the two sizes, 12 bytes in all.
        out.replace(static_cast<std::size_t>(e.offset + 14), sizes.size(), sizes);
        names.insert(e.name);
        entries.push_back(std::move(e));
        return {};
    }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
// The old state moves into a temporary that is destroyed on leaving, so the previous archive is
// dropped. Self-assignment does nothing.
ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept {
    if (this != &other) {
        ZipWriter discard(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

// Nothing is on the disk before finish(), so an abandoned archive leaves nothing behind.
ZipWriter::~ZipWriter() = default;

// A bare file name has no parent path, so the current folder is the one checked.
Result<ZipWriter> ZipWriter::create(const std::filesystem::path& target) {
    // Said now rather than after the whole archive is built.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return Result<ZipWriter>::failure(
            fmt::format("cannot create {}: the folder {} does not exist", path_text(target), path_text(folder)));
    auto state = std::make_unique<State>();
    state->target = target;
    return ZipWriter(std::move(state));
}

// The lambda serves the span in chunks, with `at` tracking how much was handed out. Once `at`
// reaches data.size(), `got` becomes 0 and the entry ends; an empty span gives an empty entry.
Status ZipWriter::add(std::string_view name, std::span<const std::uint8_t> data, std::optional<ZipTime> time) {
    std::size_t at = 0;
    return state_->add_entry(name, time, [&](std::vector<std::uint8_t>& buf, std::size_t& got, std::string&) {
        got = std::min(buf.size(), data.size() - at);
        std::copy_n(data.data() + at, got, buf.data());
        at += got;
        return true;
    });
}

Status ZipWriter::add(std::string_view name, std::string_view text, std::optional<ZipTime> time) {
    return add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), time);
}

// The checks come first, so a missing or unopenable file fails before any header is written and
// leaves the archive usable.
Status ZipWriter::add_file(std::string_view name, const std::filesystem::path& source, std::optional<ZipTime> time) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec))
        return Status::failure(fmt::format("{} is not a file", path_text(source)));
    std::ifstream in(source, std::ios::binary);
    if (!in) return Status::failure(fmt::format("cannot open {}", path_text(source)));
    return state_->add_entry(name, time, [&](std::vector<std::uint8_t>& buf, std::size_t& got, std::string& error) {
        // At end of file the read stops short and gcount gives the partial count; the next call
        // reads 0, which ends the entry. Only bad(), not eof or fail, counts as an error.
        in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
        got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            error = fmt::format("cannot read {}", path_text(source));
            return false;
        }
        return true;
    });
}

// Appends one central record per entry in the order added, then the end record, and writes the
// whole buffer to the target.
Status ZipWriter::finish() {
    State& s = *state_;
    if (s.failure) return Status::failure(*s.failure);
    if (s.finished) return Status::failure("the archive is already finished");
    const std::uint64_t directory_offset = s.position;
    std::string dir;
    for (const Entry& e : s.entries) {
        put32(dir, CENTRAL_HEADER_SIG);
        // Besides the local header's fields, a central record holds the maker version, the Unix
        // attributes and the local header's offset.
        put16(dir, VERSION_MADE_BY);
        put16(dir, VERSION_NEEDED);
        put16(dir, e.flags);
        put16(dir, METHOD_DEFLATE);
        put16(dir, e.dos_time);
        put16(dir, e.dos_date);
        put32(dir, e.crc);
        put32(dir, static_cast<std::uint32_t>(e.compressed));
        put32(dir, static_cast<std::uint32_t>(e.size));
        put16(dir, static_cast<std::uint16_t>(e.name.size()));
        put16(dir, 0);  // extra
        put16(dir, 0);  // comment
        put16(dir, 0);  // disk
        put16(dir, 0);  // internal attributes
        put32(dir, EXTERNAL_ATTRIBUTES);
        put32(dir, static_cast<std::uint32_t>(e.offset));
        dir += e.name;
    }
    // The end record's directory size and offset are 32-bit as well.
    if (directory_offset + dir.size() > CLASSIC_LIMIT) return s.fail("archive too large for the zip format");
    std::string end;
    put32(end, END_OF_DIRECTORY_SIG);
    // Disk numbers are zero for a single-disk archive. The entry count follows twice (this disk,
    // total), then the directory's size and offset and a zero comment length.
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint16_t>(s.entries.size()));
    put16(end, static_cast<std::uint16_t>(s.entries.size()));
    put32(end, static_cast<std::uint32_t>(dir.size()));
    put32(end, static_cast<std::uint32_t>(directory_offset));
    put16(end, 0);
    s.write(dir);
    s.write(end);
    auto written = write_whole_file(s.target, s.out);
    if (!written) return s.fail(fmt::format("cannot write {}: {}", path_text(s.target), written.error()));
    // Set only after the write succeeds. The buffer is released, and later add and finish calls
    // are refused.
    s.finished = true;
    s.out = std::string();
    return {};
}

const std::filesystem::path& ZipWriter::target() const { return state_->target; }

// Entry names in the order they were added.
std::vector<std::string> ZipWriter::names() const {
    std::vector<std::string> out;
    for (const Entry& e : state_->entries) out.push_back(e.name);
    return out;
}

}  // namespace vessik::imaging
