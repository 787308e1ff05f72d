#include "imaging/png_io.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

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
}  // namespace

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

template <class Pixel>
Result<Image<Pixel>> decode(std::span<const std::uint8_t> bytes) {
    using R = Result<Image<Pixel>>;
    constexpr int channels = static_cast<int>(sizeof(Pixel));
    if (bytes.empty()) return R::failure("empty file");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return R::failure("file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0;
    int h = 0;
    int n = 0;
    if (!stbi_info_from_memory(data, len, &w, &h, &n))
        return R::failure(fmt::format("not a PNG, JPEG or BMP picture ({})", stbi_failure_reason()));
    if (w <= 0 || h <= 0) return R::failure("picture has no pixels");
    if (static_cast<std::int64_t>(w) * h > MAX_DECODED_PIXELS)
        return R::failure(fmt::format("picture too large ({} x {} pixels)", w, h));
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, len, &w, &h, &n, channels),
                                                     stbi_image_free);
    if (!pixels) return R::failure(fmt::format("corrupt picture ({})", stbi_failure_reason()));
    Image<Pixel> image(w, h);
    std::memcpy(image.data(), pixels.get(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels);
    return image;
}

template <class Pixel>
Result<std::vector<std::uint8_t>> encode(const Image<Pixel>& image) {
    using R = Result<std::vector<std::uint8_t>>;
    constexpr int channels = static_cast<int>(sizeof(Pixel));
    if (image.empty()) return R::failure("cannot write an empty picture");
    if (static_cast<std::int64_t>(image.width()) * channels > INT_MAX / 2)
        return R::failure("picture too wide to encode");
    int len = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> png(
        stbi_write_png_to_mem(reinterpret_cast<const unsigned char*>(image.data()), image.width() * channels,
                              image.width(), image.height(), channels, &len),
        std::free);
    if (!png) return R::failure("PNG encoding failed (out of memory)");
    return std::vector<std::uint8_t>(png.get(), png.get() + len);
}

template <class Pixel>
Result<Image<Pixel>> read(const std::filesystem::path& path) {
    using R = Result<Image<Pixel>>;
    auto bytes = read_file_bytes(path);
    if (!bytes) return R::failure(bytes.error());
    auto image = decode<Pixel>(*bytes);
    if (!image) return R::failure(fmt::format("{}: {}", path_text(path), image.error()));
    return image;
}

template <class Pixel>
Status write(const std::filesystem::path& path, const Image<Pixel>& image) {
    auto png = encode(image);
    if (!png) return Status::failure(fmt::format("{}: {}", path_text(path), png.error()));
    return write_file_atomically(path, *png);
}

}  // namespace

Result<RgbImage> decode_image_rgb(std::span<const std::uint8_t> bytes) { return decode<Rgb>(bytes); }
Result<RgbaImage> decode_image_rgba(std::span<const std::uint8_t> bytes) { return decode<Rgba>(bytes); }
Result<RgbImage> read_image_rgb(const std::filesystem::path& path) { return read<Rgb>(path); }
Result<RgbaImage> read_image_rgba(const std::filesystem::path& path) { return read<Rgba>(path); }
Result<std::vector<std::uint8_t>> encode_png(const RgbImage& image) { return encode(image); }
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) { return encode(image); }
Status write_png(const std::filesystem::path& path, const RgbImage& image) { return write(path, image); }
Status write_png(const std::filesystem::path& path, const RgbaImage& image) { return write(path, image); }

}  // namespace vessik::imaging
