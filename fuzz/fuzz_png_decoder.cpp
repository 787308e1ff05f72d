// The bytes as a picture file given to the decoder with a small pixel cap: it may refuse,
// never crash, and never allocate past what a picture of the cap needs (scripts/fuzz.sh
// runs this target under a malloc and RSS limit).
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "imaging/png_io.hpp"

namespace {
constexpr std::int64_t CAP = std::int64_t{1} << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vessik;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto rgb = imaging::decode_image_rgb(bytes, CAP);
    const auto rgba = imaging::decode_image_rgba(bytes, CAP);
    FUZZ_CHECK(rgb.ok() == rgba.ok());
    if (!rgb.ok()) {
        FUZZ_CHECK(!rgb.error().empty());
        return 0;
    }
    FUZZ_CHECK(rgb->width() > 0 && rgb->height() > 0);
    FUZZ_CHECK(static_cast<std::int64_t>(rgb->width()) * rgb->height() <= CAP);
    FUZZ_CHECK(rgb->width() == rgba->width() && rgb->height() == rgba->height());
    // What was decoded encodes and decodes to the same pixels.
    const auto png = imaging::encode_png(*rgba);
    FUZZ_CHECK(png.ok());
    const auto back = imaging::decode_image_rgba(*png, CAP);
    FUZZ_CHECK(back.ok() && *back == *rgba);
    return 0;
}
