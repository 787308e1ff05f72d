/*
 * Reads and writes the ICO container. parse walks the six-byte header and the sixteen-byte
 * directory entries, checks that each picture lies inside the file, and records its size and depth
 * from the PNG or bitmap header; it keeps spans into the caller's bytes rather than copies.
 * decode_picked runs parse, lets a chooser select one frame, and decodes it either as PNG or
 * through decode_bitmap. The read_ functions load the file first and put the path in front of
 * decoding errors. encode_icon builds every frame's blob before writing the directory, so each
 * entry can carry its blob's size and running offset.
 */
#include "imaging/icon.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "imaging/file_bytes.hpp"
#include "imaging/png_io.hpp"

namespace vessik::imaging {
namespace {

// Byte sizes of the file header (reserved word, type, count), of one directory entry, and of the
// 40-byte info header that starts a bitmap frame.
constexpr std::size_t DIR_HEADER = 6;
constexpr std::size_t DIR_ENTRY = 16;
constexpr std::size_t BMP_HEADER = 40;
// The eight bytes every PNG stream starts with; a frame beginning with them is decoded as PNG.
constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Little-endian reads, as ICO and bitmap headers store them; the caller must already know that
// bytes at..at+1 (or at..at+3) lie inside b.
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Big-endian, for the width and height fields of a PNG header at offsets 16 and 20.
std::uint32_t get32_be(std::span<const std::uint8_t> b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}
// Little-endian appends to out; put16 keeps only the low 16 bits of v.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// One directory entry: its decoded size and depth, plus a span into the caller's file bytes, valid
// only while those bytes live.
struct Frame {
    IconFrameInfo info;
    std::span<const std::uint8_t> data;
};

Result<std::vector<Frame>> parse(std::span<const std::uint8_t> bytes) {
    using R = Result<std::vector<Frame>>;
    // The first word is reserved and must be 0; the second is the type and must be 1.
    if (bytes.size() < DIR_HEADER || get16(bytes, 0) != 0 || get16(bytes, 2) != 1)
        return R::failure("not a Windows icon file");
    const std::size_t count = get16(bytes, 4);
    if (count == 0) return R::failure("icon file holds no pictures");
    // count is at most 65535, so count * 16 cannot overflow, and every entry is known to fit
    // before any is read.
    if (bytes.size() < DIR_HEADER + count * DIR_ENTRY) return R::failure("icon file is truncated");
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = DIR_HEADER + i * DIR_ENTRY;
        const std::uint32_t size = get32(bytes, e + 8);
        const std::uint32_t offset = get32(bytes, e + 12);
        // The order avoids overflow: offset is checked against the file size first, then size
        // against what remains after it. A size under 8 is refused so the eight-byte signature
        // comparison stays in bounds. Example: in a 1000-byte file, offset 990 allows sizes 8 to
        // 10.
        if (offset > bytes.size() || size > bytes.size() - offset || size < 8)
            return R::failure(fmt::format("icon picture {} lies outside the file", i + 1));
        Frame f;
        f.data = bytes.subspan(offset, size);
        if (std::memcmp(f.data.data(), PNG_SIGNATURE, 8) == 0) {
            // 24 bytes are enough to reach the height field read at bytes 20..23.
            if (f.data.size() < 24) return R::failure(fmt::format("icon picture {} is truncated", i + 1));
            f.info.png = true;
            // Capping at 65536 keeps a huge header value from turning negative when stored in an
            // int.
            f.info.width = static_cast<int>(std::min<std::uint32_t>(get32_be(f.data, 16), 1u << 16));
            f.info.height = static_cast<int>(std::min<std::uint32_t>(get32_be(f.data, 20), 1u << 16));
            f.info.bit_count = 32;
        } else {
            if (f.data.size() < BMP_HEADER || get32(f.data, 0) < BMP_HEADER)
                return R::failure(fmt::format("icon picture {} is neither PNG nor a bitmap", i + 1));
            // The bitmap's height field counts the colour rows and the mask rows together, hence
            // the limit of 2048 and the halving: h2 = 64 gives a 32-row picture, and h2 = 1 gives
            // 0 rows, which decode_bitmap refuses.
            const auto w = static_cast<std::int32_t>(get32(f.data, 4));
            const auto h2 = static_cast<std::int32_t>(get32(f.data, 8));
            if (w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048)
                return R::failure(fmt::format("icon picture {} has an impossible size", i + 1));
            f.info.width = w;
            f.info.height = h2 / 2;
            f.info.bit_count = get16(f.data, 14);
        }
        frames.push_back(f);
    }
    return frames;
}

// Decodes an uncompressed bitmap frame laid out as the header, an optional palette, bottom-up
// colour rows padded to four bytes, then 1-bit mask rows, also bottom-up and padded.
Result<RgbaImage> decode_bitmap(std::span<const std::uint8_t> d, const IconFrameInfo& info) {
    using R = Result<RgbaImage>;
    // Pixel data starts after the header, whose own size field may be larger than 40.
    const std::uint32_t header = get32(d, 0);
    const int bpp = info.bit_count;
    const int w = info.width;
    const int h = info.height;
    if (h <= 0) return R::failure("icon bitmap has no rows");
    // Offset 16 holds the compression field; only 0, plain rows, is read.
    if (get32(d, 16) != 0) return R::failure("compressed icon bitmaps are not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return R::failure(fmt::format("{}-bit icon bitmaps are not supported", bpp));
    std::size_t at = header;
    std::vector<Rgba> palette;
    if (bpp <= 8) {
        std::size_t colours = get32(d, 32);
        // A colour count of 0, or more than the depth allows, means the full table: 256 entries at
        // 8 bits, 16 at 4, 2 at 1.
        if (colours == 0 || colours > (1u << bpp)) colours = std::size_t{1} << bpp;
        if (at + colours * 4 > d.size()) return R::failure("icon palette is truncated");
        for (std::size_t i = 0; i < colours; ++i)
            palette.push_back({d[at + i * 4 + 2], d[at + i * 4 + 1], d[at + i * 4], 255});
        at += colours * 4;
    }
    // Rows are padded to whole 32-bit words. A 10-pixel 24-bit row needs 30 bytes and is stored in
    // 32; the 1-bit mask row of the same 10 pixels takes 4.
    const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
    const std::size_t mask_stride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
    const std::size_t pixels_at = at;
    const std::size_t mask_at = pixels_at + stride * h;
    // The colour rows must fit completely; the mask is checked separately just below.
    if (mask_at > d.size()) return R::failure("icon bitmap is truncated");
    // Some writers leave the transparency mask off 32-bit frames; their alpha suffices.
    const bool has_mask = mask_at + mask_stride * h <= d.size();
    if (!has_mask && bpp != 32) return R::failure("icon transparency mask is truncated");
    RgbaImage img(w, h);
    bool any_alpha = false;
    for (int y = 0; y < h; ++y) {
        // Stored rows run bottom-up, so picture row y is read from stored row h-1-y.
        const std::uint8_t* row = d.data() + pixels_at + stride * static_cast<std::size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            Rgba p;
            switch (bpp) {
                // Stored byte order is blue, green, red, then alpha.
                case 32: p = {row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]}; break;
                case 24: p = {row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255}; break;
                default: {
                    const int bit = x * bpp;
                    // Sub-byte pixels are packed high bits first. At 4 bits, x = 3 starts at bit
                    // 12, which is byte 1 with a shift of 8-4-4 = 0, giving the low nibble. An
                    // index past a short palette reads as opaque black.
                    const int index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
                    p = static_cast<std::size_t>(index) < palette.size() ? palette[static_cast<std::size_t>(index)]
                                                                          : Rgba{0, 0, 0, 255};
                }
            }
            // Notes whether a 32-bit frame has any nonzero alpha; that decides below whether the
            // mask replaces the alpha.
            any_alpha = any_alpha || (bpp == 32 && p.a != 0);
            img.at(x, y) = p;
        }
    }
    // A 32-bit frame carries its own alpha; older ones (and 32-bit frames whose alpha is
    // all zero) take their transparency from the mask.
    if (has_mask && !(bpp == 32 && any_alpha)) {
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = d.data() + mask_at + mask_stride * static_cast<std::size_t>(h - 1 - y);
            for (int x = 0; x < w; ++x) {
                // Mask bits run high bit first; a set bit makes the pixel transparent and a clear
                // bit makes it opaque, overwriting whatever alpha the colour had.
                const bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
                img.at(x, y).a = transparent ? 0 : 255;
            }
        }
    }
    return img;
}

Result<RgbaImage> decode_frame(const Frame& f) {
    if (f.info.png) return decode_image_rgba(f.data);
    return decode_bitmap(f.data, f.info);
}

// Frame sizes written as WxH and joined by commas in directory order, for the failure message.
std::string size_list(const std::vector<Frame>& frames) {
    std::string out;
    for (const Frame& f : frames) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{}x{}", f.info.width, f.info.height);
    }
    return out;
}

// pick receives the parsed frames and returns one of them or nullptr; the pointer refers into
// frames, which stays alive until decoding finishes.
template <class Pick>
Result<RgbaImage> decode_picked(std::span<const std::uint8_t> bytes, Pick pick) {
    auto frames = parse(bytes);
    if (!frames) return Result<RgbaImage>::failure(frames.error());
    const Frame* chosen = pick(*frames);
    if (chosen == nullptr) return Result<RgbaImage>::failure(fmt::format("no such picture (has {})", size_list(*frames)));
    return decode_frame(*chosen);
}

// Among the frames of exactly size x size, the one with the greatest bit count. On a tie the
// earliest in the file is kept, because only a strictly greater depth replaces it.
const Frame* exact(const std::vector<Frame>& frames, int size) {
    const Frame* best = nullptr;
    for (const Frame& f : frames)
        if (f.info.width == size && f.info.height == size && (!best || f.info.bit_count > best->info.bit_count))
            best = &f;
    return best;
}

// Shared by the two file readers. Read failures already name the path, so only decoding failures
// get it prefixed here.
Result<RgbaImage> read_with(const std::filesystem::path& path,
                            Result<RgbaImage> (*decode)(std::span<const std::uint8_t>, int), int size) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return Result<RgbaImage>::failure(bytes.error());
    auto image = decode(*bytes, size);
    if (!image) return Result<RgbaImage>::failure(fmt::format("{}: {}", path_text(path), image.error()));
    return image;
}

Result<RgbaImage> decode_at_least(std::span<const std::uint8_t> bytes, int size) {
    // Only square frames count. With frames of 16, 32 and 48 and size 24, best becomes 32; with
    // size 64 nothing qualifies and the largest, 48, is used. exact then picks the deepest frame
    // of that size.
    return decode_picked(bytes, [size](const std::vector<Frame>& frames) -> const Frame* {
        int best = -1;
        int largest = -1;
        for (const Frame& f : frames) {
            if (f.info.width != f.info.height) continue;
            if (f.info.width >= size && (best < 0 || f.info.width < best)) best = f.info.width;
            largest = std::max(largest, f.info.width);
        }
        const int want = best >= 0 ? best : largest;
        return want < 0 ? nullptr : exact(frames, want);
    });
}

// Appends a 32-bit bitmap frame: a 40-byte header with the doubled height, bottom-up BGRA rows,
// then the mask, where each pixel of alpha 0 sets its bit.
void bitmap_frame(std::vector<std::uint8_t>& out, const RgbaImage& img) {
    const int w = img.width();
    const int h = img.height();
    const std::size_t mask_stride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
    put32(out, BMP_HEADER);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(h * 2));
    // One plane and 32 bits per pixel, then compression 0 and the byte size of the colour rows
    // plus the mask.
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(w * h * 4 + mask_stride * h));
    // The four remaining header fields are written as zero.
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const Rgba p = img.at(x, y);
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    for (int y = h - 1; y >= 0; --y) {
        // 32-bit colour rows need no padding, but mask rows are padded to four bytes: a 20-pixel
        // row still takes 4.
        std::vector<std::uint8_t> row(mask_stride, 0);
        for (int x = 0; x < w; ++x)
            if (img.at(x, y).a == 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
}

}  // namespace

Result<std::vector<IconFrameInfo>> decode_icon_directory(std::span<const std::uint8_t> bytes) {
    auto frames = parse(bytes);
    if (!frames) return Result<std::vector<IconFrameInfo>>::failure(frames.error());
    std::vector<IconFrameInfo> out;
    for (const Frame& f : *frames) out.push_back(f.info);
    return out;
}

Result<RgbaImage> decode_icon_frame(std::span<const std::uint8_t> bytes, int size) {
    return decode_picked(bytes, [size](const std::vector<Frame>& frames) { return exact(frames, size); });
}

// Read failures already name the path; directory errors get it prefixed.
Result<std::vector<IconFrameInfo>> read_icon_directory(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return Result<std::vector<IconFrameInfo>>::failure(bytes.error());
    auto dir = decode_icon_directory(*bytes);
    if (!dir) return Result<std::vector<IconFrameInfo>>::failure(fmt::format("{}: {}", path_text(path), dir.error()));
    return dir;
}

Result<RgbaImage> read_icon_frame(const std::filesystem::path& path, int size) {
    return read_with(path, decode_icon_frame, size);
}

Result<RgbaImage> read_icon_at_least(const std::filesystem::path& path, int size) {
    return read_with(path, decode_at_least, size);
}

Result<std::vector<std::uint8_t>> encode_icon(std::span<const RgbaImage> frames) {
    using R = Result<std::vector<std::uint8_t>>;
    // The directory's count field is 16 bits wide, so it holds at most 65535 frames.
    if (frames.empty() || frames.size() > 0xFFFF) return R::failure("an icon needs at least one picture");
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const RgbaImage& f : frames) {
        if (f.width() < 1 || f.height() < 1 || f.width() > 256 || f.height() > 256)
            return R::failure(fmt::format("icon pictures must be 1 to 256 pixels a side, not {}x{}", f.width(), f.height()));
        std::vector<std::uint8_t> blob;
        // A frame with either side at 256 is stored as PNG; all smaller frames are stored as
        // bitmaps.
        if (f.width() == 256 || f.height() == 256) {
            auto png = encode_png(f);
            if (!png) return R::failure(png.error());
            blob = std::move(*png);
        } else {
            bitmap_frame(blob, f);
        }
        blobs.push_back(std::move(blob));
    }
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(frames.size()));
    // The first blob starts right after the header and all the entries: with two frames that is 6
    // + 32 = 38. Each following offset adds the previous blob's size.
    std::size_t offset = DIR_HEADER + DIR_ENTRY * frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(frames[i].width() & 0xFF));  // 256 is written as 0
        out.push_back(static_cast<std::uint8_t>(frames[i].height() & 0xFF));
        // The colour count and the reserved byte, followed by planes and bit count.
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(blobs[i].size()));
        put32(out, static_cast<std::uint32_t>(offset));
        offset += blobs[i].size();
    }
    for (const auto& b : blobs) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Encoding failures get the path prefixed; the writer's own failures already name it.
Status write_icon(const std::filesystem::path& path, std::span<const RgbaImage> frames) {
    auto bytes = encode_icon(frames);
    if (!bytes) return Status::failure(fmt::format("{}: {}", path_text(path), bytes.error()));
    return write_file_atomically(path, *bytes);
}

}  // namespace vessik::imaging
