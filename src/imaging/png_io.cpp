#include "imaging/png_io.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <zlib.h>

#include "imaging/file_bytes.hpp"

namespace {
// stb_image_write's own deflate is fast but weak; PNGs are written with zlib instead.
unsigned char* zlib_compress_for_stbiw(unsigned char* data, int data_len, int* out_len, int /*quality*/) {
    uLongf size = compressBound(static_cast<uLong>(data_len));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out == nullptr) return nullptr;
    if (compress2(out, &size, data, static_cast<uLong>(data_len), Z_DEFAULT_COMPRESSION) != Z_OK ||
        size > static_cast<uLongf>(INT_MAX)) {
        std::free(out);
        return nullptr;
    }
    *out_len = static_cast<int>(size);
    return out;
}

// Every allocation of the decoder is checked against the most one picture of the declared
// size can need: without it, a compressed stream that inflates to far more than the header
// says (a few kilobytes can inflate to gigabytes) would grow stb's buffer without end.
thread_local std::size_t decoder_allocation_cap = SIZE_MAX;
void* capped_malloc(std::size_t size) { return size > decoder_allocation_cap ? nullptr : std::malloc(size); }
void* capped_realloc(void* p, std::size_t size) {
    return size > decoder_allocation_cap ? nullptr : std::realloc(p, size);
}
}  // namespace
#define STBI_MALLOC(size) capped_malloc(size)
#define STBI_REALLOC(p, size) capped_realloc(p, size)
#define STBI_FREE(p) std::free(p)

// The stb implementations are compiled here with internal linkage, so that another
// library of the program may compile its own copy without clashing symbols.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS (1 << 20)
#include <stb/stb_image.h>

#define STBIW_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS zlib_compress_for_stbiw
#include <stb/stb_image_write.h>

namespace vessik::imaging {
namespace {

// A BMP holds its pixels uncompressed (four bytes each at most); a PNG or JPEG of the same
// picture is smaller. The header's own size check comes after the read.
std::uintmax_t byte_cap(std::int64_t max_pixels) {
    return static_cast<std::uintmax_t>(std::max<std::int64_t>(max_pixels, 0)) * 4 + (std::uintmax_t{1} << 20);
}

template <class Pixel>
Result<Image<Pixel>> decode(std::span<const std::uint8_t> bytes, std::int64_t max_pixels) {
    using R = Result<Image<Pixel>>;
    constexpr int channels = static_cast<int>(sizeof(Pixel));
    if (bytes.empty()) return R::failure("empty file");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return R::failure("file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0;
    int h = 0;
    int n = 0;
    // The header alone: nothing is decoded until the size is known to be acceptable.
    if (!stbi_info_from_memory(data, len, &w, &h, &n))
        return R::failure(fmt::format("not a PNG, JPEG or BMP picture ({})", stbi_failure_reason()));
    if (w <= 0 || h <= 0) return R::failure("picture has no pixels");
    if (static_cast<std::int64_t>(w) * h > max_pixels)
        return R::failure(
            fmt::format("the picture is {} \u00D7 {} px \u2014 larger than {} pixels", w, h, max_pixels));
    // Eight bytes a pixel (16-bit RGBA), a filter byte a row, the compressed data gathered
    // once more, and room for the decoder's own tables.
    const std::size_t cap = std::size_t{8} * static_cast<std::size_t>(w) * static_cast<std::size_t>(h) +
                            static_cast<std::size_t>(h) * 8 + 2 * bytes.size() + (std::size_t{1} << 20);
    struct CapScope {
        explicit CapScope(std::size_t c) { decoder_allocation_cap = c; }
        ~CapScope() { decoder_allocation_cap = SIZE_MAX; }
    } scope(cap);
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, len, &w, &h, &n, channels),
                                                     stbi_image_free);
    if (!pixels) return R::failure(fmt::format("corrupt picture ({})", stbi_failure_reason()));
    Image<Pixel> image(w, h);
    std::memcpy(image.data(), pixels.get(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels);
    return image;
}

void append_to_string(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

template <class Pixel>
Result<std::string> encode_to_string(const Image<Pixel>& image) {
    using R = Result<std::string>;
    constexpr int channels = static_cast<int>(sizeof(Pixel));
    if (image.empty()) return R::failure("cannot write an empty picture");
    if (static_cast<std::int64_t>(image.width()) * channels > INT_MAX / 2)
        return R::failure("picture too wide to encode");
    std::string png;
    if (!stbi_write_png_to_func(append_to_string, &png, image.width(), image.height(), channels, image.data(),
                                image.width() * channels))
        return R::failure("PNG encoding failed (out of memory)");
    return png;
}

template <class Pixel>
Result<std::vector<std::uint8_t>> encode(const Image<Pixel>& image) {
    using R = Result<std::vector<std::uint8_t>>;
    auto png = encode_to_string(image);
    if (!png) return R::failure(png.error());
    return std::vector<std::uint8_t>(png->begin(), png->end());
}

template <class Pixel>
Result<Image<Pixel>> read(const std::filesystem::path& path, std::int64_t max_pixels) {
    using R = Result<Image<Pixel>>;
    auto bytes = read_file_bytes(path, byte_cap(max_pixels));
    if (!bytes) return R::failure(bytes.error());
    auto image = decode<Pixel>(*bytes, max_pixels);
    if (!image) return R::failure(fmt::format("{}: {}", path_text(path), image.error()));
    return image;
}

template <class Pixel>
Status write(const std::filesystem::path& path, const Image<Pixel>& image) {
    auto png = encode_to_string(image);
    if (!png) return Status::failure(fmt::format("{}: {}", path_text(path), png.error()));
    auto written = write_whole_file(path, *png);
    if (!written) return Status::failure(fmt::format("cannot write {}: {}", path_text(path), written.error()));
    return {};
}

}  // namespace

Result<RgbImage> decode_image_rgb(std::span<const std::uint8_t> bytes, std::int64_t max_pixels) {
    return decode<Rgb>(bytes, max_pixels);
}
Result<RgbaImage> decode_image_rgba(std::span<const std::uint8_t> bytes, std::int64_t max_pixels) {
    return decode<Rgba>(bytes, max_pixels);
}
Result<RgbImage> read_image_rgb(const std::filesystem::path& path, std::int64_t max_pixels) {
    return read<Rgb>(path, max_pixels);
}
Result<RgbaImage> read_image_rgba(const std::filesystem::path& path, std::int64_t max_pixels) {
    return read<Rgba>(path, max_pixels);
}
Result<std::vector<std::uint8_t>> encode_png(const RgbImage& image) { return encode(image); }
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) { return encode(image); }
Status write_png(const std::filesystem::path& path, const RgbImage& image) { return write(path, image); }
Status write_png(const std::filesystem::path& path, const RgbaImage& image) { return write(path, image); }

}  // namespace vessik::imaging
