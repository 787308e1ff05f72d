/*
 * Loads the world map picture and keeps it as a chain of halved copies from which views are drawn.
 * load checks that a regular file exists, can compare its SHA-256 with the expected digest before
 * reading the bytes to decode, then tries decode_plain_png, a zlib path for 8-bit non-interlaced
 * RGB or RGBA PNGs, and falls back to the general decoder when that path returns none. from_image
 * builds the levels by repeated halve calls until a level is MIN_LEVEL_PX wide or narrower. render
 * picks a level with choose_level, scales the box into that level, resamples only the part inside
 * the picture and pastes it onto a background of the requested size.
 */
#include "map_overlay/map_source.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>

#include <fmt/format.h>
#include <zlib.h>

#include "imaging/digest.hpp"
#include "imaging/file_bytes.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "imaging/rounding.hpp"

namespace vessik::map {
namespace {

using imaging::Rgb;
using imaging::RgbImage;

// Once the digest matched, only the known picture is decoded and no pixel limit applies.
// Unverified (a tool or a test asked for it), a generous limit keeps a stray file from
// taking all memory.
constexpr std::int64_t UNVERIFIED_MAX_PIXELS = std::int64_t{8192} * 8192;
// Size limit passed to read_file_bytes for the picture file.
constexpr std::uintmax_t MAP_MAX_BYTES = std::uintmax_t{1} << 30;

// installed selects the advice: rerun the installer, or unzip the download again.
std::string missing_message(const std::filesystem::path& path, bool installed) {
    const std::string p = imaging::path_text(path);
    if (installed)
        return fmt::format(
            "The world map picture is missing from the program folder:\n  {}\n\n"
            "It is installed with the program, inside its '_internal\\map' folder.\n"
            "Run the installer again to put it back.",
            p);
    return fmt::format(
        "The world map picture is missing from this folder:\n  {}\n\n"
        "It should have come with the overlay, in the 'map' folder next to the launcher.\n"
        "Download the zip again and unzip all of it, keeping the folders as they are.",
        p);
}

std::string mismatch_message(const std::filesystem::path& path, std::string_view expected, std::string_view found) {
    return fmt::format(
        "The map image at\n  {}\n"
        "does not match the map this overlay's position transform was measured against.\n"
        "  expected sha256 {}\n"
        "  found           {}\n\n"
        "Several community maps of Vessik exist in different projections, so the 'you are here' marker "
        "would land in the wrong place.\n"
        "Put back the map that came with this version of the overlay: run the installer again, or download "
        "the zip again and unzip all of it.",
        imaging::path_text(path), expected, found);
}

std::string undecodable_message(const std::filesystem::path& path, std::string_view kind, std::string_view detail) {
    return fmt::format("The map image at\n  {}\ncould not be decoded ({}: {}).", imaging::path_text(path), kind,
                       detail);
}

// The shipped map is a plain 8-bit RGB PNG of 28 million pixels, and the general decoder
// takes over a second on it, most of it in its own inflate. This reads exactly that kind
// of PNG (8-bit RGB or RGBA, not interlaced) with zlib, a row at a time straight into the
// picture; any other kind returns none and goes through the general decoder.
std::uint32_t be32(const std::uint8_t* p) {
    // PNG stores lengths and sizes big-endian; the bytes 00 00 00 0D give 13.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The Paeth predictor picks whichever of left a, up b and up-left c is nearest to a + b - c, with
// ties going first to a, then to b. For a = 10, b = 20, c = 15: p = 15 and the distances are 5, 5
// and 0, so c is chosen.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// Undoes one row's filter in place; `prev` is the previous row already unfiltered (zeros
// for the first row).
bool unfilter(int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t stride, std::size_t bpp) {
    // The types are 0 none, 1 sub, 2 up, 3 average and 4 paeth. The uint8 casts make every sum
    // wrap modulo 256. The first bpp bytes have no left neighbour and count it as zero, hence the
    // split loops. An unknown type gives false.
    switch (type) {
        case 0: return true;
        case 1:
            for (std::size_t i = bpp; i < stride; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
            return true;
        case 2:
            for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
            return true;
        case 3:
            for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
            for (std::size_t i = bpp; i < stride; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + ((unsigned{row[i - bpp]} + prev[i]) >> 1));
            return true;
        case 4:
            for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
            for (std::size_t i = bpp; i < stride; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
            return true;
        default: return false;
    }
}

// Returns none when the bytes are not this kind of PNG, so the caller falls back to the general
// decoder. Once the header is recognised, faults become failures and the general decoder is not
// tried.
std::optional<Result<RgbImage>> decode_plain_png(std::span<const std::uint8_t> bytes, std::int64_t max_pixels) {
    using R = Result<RgbImage>;
    static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 33 bytes hold the 8-byte signature plus the whole IHDR chunk: 4 bytes of length, 4 of type,
    // 13 of data and 4 of CRC.
    if (bytes.size() < 33 || !std::equal(SIGNATURE, SIGNATURE + 8, bytes.data())) return std::nullopt;
    const std::uint8_t* ihdr = bytes.data() + 8;
    if (be32(ihdr) != 13 || std::string_view(reinterpret_cast<const char*>(ihdr + 4), 4) != "IHDR") return std::nullopt;
    const std::uint32_t w = be32(ihdr + 8);
    const std::uint32_t h = be32(ihdr + 12);
    const int depth = ihdr[16];
    const int colour = ihdr[17];
    // Accepts only bit depth 8, colour type 2 or 6, and zero compression, filter and interlace
    // bytes; anything else returns none.
    if (depth != 8 || (colour != 2 && colour != 6) || ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] != 0)
        return std::nullopt;
    // Capping each side at 2^24 keeps bpp * w and the int casts in range, and the pixel product is
    // taken in int64.
    if (w == 0 || h == 0 || w > (1u << 24) || h > (1u << 24)) return R::failure("corrupt PNG (bad size)");
    if (static_cast<std::int64_t>(w) * h > max_pixels)
        return R::failure(fmt::format("the picture is {} \u00D7 {} px \u2014 larger than {} pixels", w, h, max_pixels));

    // The compressed data: every IDAT chunk's content, in order.
    std::vector<std::span<const std::uint8_t>> data;
    // Steps over each chunk as length + 12 bytes (length, type and CRC fields); CRCs are not
    // checked. Each length is compared with what remains rather than added to at, so a huge length
    // cannot overflow. IDAT contents are referenced in place, not copied.
    std::size_t at = 8;
    while (true) {
        if (bytes.size() - at < 12) return R::failure("corrupt PNG (the file ends inside a chunk)");
        const std::uint32_t len = be32(bytes.data() + at);
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (len > bytes.size() - at - 12) return R::failure("corrupt PNG (the file ends inside a chunk)");
        if (type == "IDAT") data.emplace_back(bytes.data() + at + 8, len);
        at += std::size_t{len} + 12;
        // Chunks after IEND are ignored.
        if (type == "IEND") break;
    }
    if (data.empty()) return R::failure("corrupt PNG (no picture data)");

    // Width 5600 in RGB gives a stride of 16800 bytes; each inflated row carries one extra leading
    // filter-type byte.
    const std::size_t bpp = colour == 6 ? 4 : 3;
    const std::size_t stride = bpp * w;
    RgbImage image(static_cast<int>(w), static_cast<int>(h));
    std::vector<std::uint8_t> cur(stride + 1);
    // Starts as zeros, so the first row's up, average and paeth filters see zeros above.
    std::vector<std::uint8_t> prev(stride + 1, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return R::failure("corrupt PNG (zlib could not start)");
    // Calls inflateEnd on every return after a successful inflateInit.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::size_t next = 0;
    // Inflates each row straight into cur, feeding the next IDAT span whenever input runs out, so
    // the compressed stream may split across chunks anywhere, even mid-row.
    for (std::uint32_t y = 0; y < h; ++y) {
        z.next_out = cur.data();
        z.avail_out = static_cast<uInt>(cur.size());
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                if (next == data.size()) return R::failure("corrupt PNG (the picture data ends early)");
                z.next_in = const_cast<Bytef*>(data[next].data());
                z.avail_in = static_cast<uInt>(data[next].size());
                ++next;
                continue;
            }
            const int rc = inflate(&z, Z_NO_FLUSH);
            // Stream end before the row is full means the data is short. Z_BUF_ERROR is not
            // treated as a failure.
            if (rc == Z_STREAM_END && z.avail_out > 0) return R::failure("corrupt PNG (the picture data ends early)");
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return R::failure(fmt::format("corrupt PNG ({})", z.msg ? z.msg : "bad compressed data"));
        }
        // cur[0] is the row's filter type. After the pixels are copied, the swap makes this
        // unfiltered row the prev of the next row.
        if (!unfilter(cur[0], cur.data() + 1, prev.data() + 1, stride, bpp))
            return R::failure("corrupt PNG (unknown row filter)");
        auto* out = reinterpret_cast<std::uint8_t*>(image.row(static_cast<int>(y)));
        if (bpp == 3) {
            std::copy(cur.begin() + 1, cur.end(), out);
        } else {  // alpha dropped, as reading any RGBA picture as RGB does
            for (std::size_t x = 0; x < w; ++x)
                for (std::size_t c = 0; c < 3; ++c) out[x * 3 + c] = cur[1 + x * 4 + c];
        }
        std::swap(cur, prev);
    }
    return image;
}

// One pyramid step: each 2 × 2 block averaged (rounded), an odd last row or column
// averaging the pixels it has. Written out for the two-pixel case because it runs over
// the whole 28-megapixel picture at every start.
RgbImage halve(const RgbImage& in) {
    // Output sizes round up, so 5 × 3 gives 3 × 2. full_w counts the output columns that have two
    // source pixels.
    const int w = (in.width() + 1) / 2;
    const int h = (in.height() + 1) / 2;
    RgbImage out(w, h);
    const int full_w = in.width() / 2;
    for (int oy = 0; oy < h; ++oy) {
        const int y0 = oy * 2;
        const bool two_rows = y0 + 1 < in.height();
        const auto* a = reinterpret_cast<const std::uint8_t*>(in.row(y0));
        const auto* b = two_rows ? reinterpret_cast<const std::uint8_t*>(in.row(y0 + 1)) : a;
        auto* d = reinterpret_cast<std::uint8_t*>(out.row(oy));
        if (two_rows) {
            for (int ox = 0; ox < full_w; ++ox) {
                const int s = ox * 6;
                for (int c = 0; c < 3; ++c)
                    d[ox * 3 + c] = static_cast<std::uint8_t>(
                        (unsigned{a[s + c]} + a[s + 3 + c] + b[s + c] + b[s + 3 + c] + 2u) >> 2);
            }
        } else {
            for (int ox = 0; ox < full_w; ++ox) {
                const int s = ox * 6;
                for (int c = 0; c < 3; ++c)
                    d[ox * 3 + c] = static_cast<std::uint8_t>((unsigned{a[s + c]} + a[s + 3 + c] + 1u) >> 1);
            }
        }
        if (w > full_w) {  // odd width: the last column has one pixel per row
            const int s = full_w * 6;
            for (int c = 0; c < 3; ++c)
                d[full_w * 3 + c] = two_rows ? static_cast<std::uint8_t>((unsigned{a[s + c]} + b[s + c] + 1u) >> 1)
                                             : a[s + c];
        }
    }
    return out;
}

}  // namespace

// Steps down while the next scale (0.5, 0.25, and so on) is at least the zoom. Zoom 0.3 gives
// level 1, since 0.5 ≥ 0.3 but 0.25 < 0.3; zoom 0.25 gives level 2; zoom above 0.5 gives 0.
// level_count caps the result, and a count of 0 or 1 gives 0.
int choose_level(double zoom, int level_count) {
    int level = 0;
    double next_scale = 0.5;
    while (level + 1 < level_count && next_scale >= zoom) {
        ++level;
        next_scale *= 0.5;
    }
    return level;
}

std::filesystem::path map_picture_path(const std::filesystem::path& data_dir) {
    return data_dir / std::filesystem::path(std::u8string(MAP_PICTURE_RELATIVE_PATH.begin(),
                                                          MAP_PICTURE_RELATIVE_PATH.end()));
}

MapSource MapSource::from_image(RgbImage picture, std::filesystem::path path) {
    // An empty picture is the one failure, thrown here. A 5600-wide picture gives widths 5600,
    // 2800, 1400, 700 and 350, five levels, because 350 is not above 400.
    if (picture.empty()) throw std::invalid_argument("MapSource needs a picture with pixels");
    MapSource source;
    source.path_ = std::move(path);
    source.levels_.push_back(std::move(picture));
    while (source.levels_.back().width() > MIN_LEVEL_PX) source.levels_.push_back(halve(source.levels_.back()));
    return source;
}

Result<MapSource> MapSource::load(const std::filesystem::path& path, const MapLoadOptions& options) {
    using R = Result<MapSource>;
    std::error_code ec;
    // The error_code overload does not throw; a directory or an unreadable path is reported as
    // missing.
    if (!std::filesystem::is_regular_file(path, ec)) return R::failure(missing_message(path, options.installed));
    if (options.verify_hash) {
        // Before any decoding: only the one known picture is ever decoded.
        auto digest = imaging::sha256_file_hex(path);
        if (!digest) return R::failure(undecodable_message(path, "read error", digest.error()));
        if (*digest != options.expected_sha256)
            return R::failure(mismatch_message(path, options.expected_sha256, *digest));
    }
    // When verifying, the file is read once for the digest and again here for decoding.
    auto bytes = imaging::read_file_bytes(path, MAP_MAX_BYTES);
    if (!bytes) return R::failure(undecodable_message(path, "read error", bytes.error()));
    const std::int64_t limit =
        options.verify_hash ? std::numeric_limits<std::int64_t>::max() : UNVERIFIED_MAX_PIXELS;
    auto plain = decode_plain_png(*bytes, limit);
    // plain is none only when the fast path does not recognise the PNG; its failures are kept, not
    // retried.
    auto picture = plain ? std::move(*plain) : imaging::decode_image_rgb(*bytes, limit);
    if (!picture) return R::failure(undecodable_message(path, "decode error", picture.error()));
    // The file bytes are released before from_image builds the levels, so the two are not held
    // together.
    bytes->clear();
    bytes->shrink_to_fit();
    return from_image(std::move(*picture), path);
}

Result<MapSource> MapSource::load(const Layout& layout) {
    MapLoadOptions options;
    options.installed = layout.installed;
    // Uses the default options, so the digest is checked against MAP_PICTURE_SHA256.
    return load(map_picture_path(layout.data_dir), options);
}

RgbImage MapSource::render(const MapBox& box, int out_w, int out_h, double zoom, Rgb background) const {
    out_w = std::max(out_w, 1);
    out_h = std::max(out_h, 1);
    const int level_index = level_for_zoom(zoom);
    const RgbImage& level = levels_[static_cast<std::size_t>(level_index)];
    // scale is 2^-level. At level 2, a box from 1000 to 2000 becomes 250 to 500.
    const double scale = std::ldexp(1.0, -level_index);
    const double bl = box.left * scale;
    const double bt = box.top * scale;
    const double br = box.right * scale;
    const double bb = box.bottom * scale;

    // il, it, ir and ib are the box clipped to the level.
    const double il = std::max(bl, 0.0);
    const double it = std::max(bt, 0.0);
    const double ir = std::min(br, static_cast<double>(level.width()));
    const double ib = std::min(bb, static_cast<double>(level.height()));
    constexpr double EPS = 1e-6;
    // Written in negated form so that NaN coordinates also give plain background. A box that is
    // empty, off the picture, or overlaps it by less than EPS draws nothing.
    if (!(ir - il >= EPS) || !(ib - it >= EPS) || !(br - bl > 0.0)) return RgbImage(out_w, out_h, background);

    // Output pixels per level pixel, taken from the width and used for both axes. For a box from
    // -50 to 200 drawn into 500 px, screen is 2, il is 0, off_x is 100 and dw is 400.
    const double screen = out_w / (br - bl);
    const int off_x = imaging::round_half_even_int((il - bl) * screen);
    const int off_y = imaging::round_half_even_int((it - bt) * screen);
    const int dw = std::max(1, imaging::round_half_even_int((ir - il) * screen));
    const int dh = std::max(1, imaging::round_half_even_int((ib - it) * screen));

    // The resampler reads only the rows and columns its filter reaches, never the whole level.
    const imaging::SourceBox inside{il, it, ir, ib};
    RgbImage drawn = imaging::resize(level, dw, dh, imaging::Filter::bilinear, inside);
    // A box wholly inside the picture that fills the output is returned as drawn.
    if (off_x == 0 && off_y == 0 && dw == out_w && dh == out_h) return drawn;
    RgbImage out(out_w, out_h, background);
    imaging::paste(out, drawn, off_x, off_y);
    return out;
}

}  // namespace vessik::map
