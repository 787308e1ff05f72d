#include "imaging/png_io.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <tuple>
#include <fstream>

#include <gtest/gtest.h>
#include <zlib.h>

#include "imaging/file_bytes.hpp"
#include "test_support.hpp"

namespace vessik::imaging {
namespace {

RgbaImage gradient(int w, int h) {
    RgbaImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at(x, y) = {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                            static_cast<std::uint8_t>((x * y) & 255), static_cast<std::uint8_t>(255 - x)};
    return img;
}

TEST(Png, RoundTripsRgbAndRgbaExactly) {
    test_support::TempDir dir;
    const RgbaImage rgba = gradient(37, 23);
    const RgbImage rgb = to_rgb(rgba);
    ASSERT_TRUE(write_png(dir / "a.png", rgba));
    ASSERT_TRUE(write_png(dir / "b.png", rgb));

    auto back_rgba = read_image_rgba(dir / "a.png");
    ASSERT_TRUE(back_rgba) << back_rgba.error();
    EXPECT_EQ(*back_rgba, rgba);
    auto back_rgb = read_image_rgb(dir / "b.png");
    ASSERT_TRUE(back_rgb) << back_rgb.error();
    EXPECT_EQ(*back_rgb, rgb);

    // Reading an RGBA file as RGB drops the alpha instead of compositing it.
    auto dropped = read_image_rgb(dir / "a.png");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, rgb);
    // An opaque file reads as RGBA with alpha 255.
    auto opaque = read_image_rgba(dir / "b.png");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(*opaque, to_rgba(rgb));
}

// An independent decoder (Pillow) must read our files to the same pixels.
TEST(Png, IndependentDecoderReadsTheSamePixels) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-pil missing";
    test_support::TempDir dir;
    const RgbaImage rgba = gradient(37, 23);
    const RgbImage rgb = to_rgb(rgba);
    ASSERT_TRUE(write_png(dir / "a.png", rgba));
    ASSERT_TRUE(write_png(dir / "b.png", rgb));
    // Pillow dumps each file's mode and raw bytes; we compare them with what we wrote.
    for (const auto& [name, mode, expected] :
         {std::tuple{"a", "RGBA", std::string(reinterpret_cast<const char*>(rgba.pixels().data()),
                                               rgba.pixels().size() * sizeof(Rgba))},
          std::tuple{"b", "RGB", std::string(reinterpret_cast<const char*>(rgb.pixels().data()),
                                              rgb.pixels().size() * sizeof(Rgb))}}) {
        const auto png = dir / (std::string(name) + ".png");
        const auto raw = dir / (std::string(name) + ".raw");
        const std::string cmd = "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                "open(sys.argv[2], \"wb\").write(im.mode.encode() + b\"\\n\" + im.tobytes())' '" +
                                png.string() + "' '" + raw.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(raw, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, std::string(mode) + "\n" + expected) << name;
    }
}

TEST(Png, CompressesWithZlib) {
    const RgbImage flat(1920, 1080, Rgb{26, 30, 38});
    auto png = encode_png(flat);
    ASSERT_TRUE(png);
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(png->size(), 8u);
    EXPECT_TRUE(std::equal(signature, signature + 8, png->begin()));
    EXPECT_LT(png->size(), 20000u);  // 6 MB of one colour
}

TEST(Png, BadInputIsAReasonNotACrash) {
    test_support::TempDir dir;
    auto missing = read_image_rgb(dir / "nope.png");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("nope.png"), std::string::npos);

    auto encoded = encode_png(to_rgb(gradient(16, 16)));
    ASSERT_TRUE(encoded);
    const std::vector<std::uint8_t> truncated(encoded->begin(), encoded->begin() + encoded->size() / 2);
    EXPECT_FALSE(decode_image_rgb(truncated));
    EXPECT_FALSE(decode_image_rgb(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}));
    EXPECT_FALSE(decode_image_rgb(std::vector<std::uint8_t>{}));
    EXPECT_FALSE(read_image_rgb(dir.path()));  // a folder

    // A header claiming an enormous picture is refused before any allocation.
    std::vector<std::uint8_t> huge = *encoded;
    const std::uint32_t side = 12000;  // 144 million pixels: past the limit, within stb's own
    for (int i = 0; i < 4; ++i) {
        huge[16 + i] = static_cast<std::uint8_t>(side >> (24 - 8 * i));
        huge[20 + i] = static_cast<std::uint8_t>(side >> (24 - 8 * i));
    }
    auto refused = decode_image_rgb(huge, MAX_SCREEN_PIXELS);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("larger than"), std::string::npos) << refused.error();

    EXPECT_FALSE(encode_png(RgbImage()));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, static_cast<std::uint32_t>(::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A well-formed PNG header declaring width x height RGB pixels, followed by a few hundred
// kilobytes of an ancillary chunk: a file of ordinary size whose pixels would not fit.
std::vector<std::uint8_t> declared_png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "prVm", std::vector<std::uint8_t>(700'000, 0x55));
    std::vector<std::uint8_t> row(1 + 3 * std::size_t{width}, 0);
    uLongf size = compressBound(static_cast<uLong>(row.size()));
    std::vector<std::uint8_t> idat(size);
    compress(idat.data(), &size, row.data(), static_cast<uLong>(row.size()));
    idat.resize(size);
    put_chunk(png, "IDAT", idat);
    put_chunk(png, "IEND", {});
    return png;
}

TEST(Png, APictureOverItsCapIsRefusedFromItsHeaderAlone) {
    test_support::TempDir dir;
    const std::vector<std::uint8_t> huge = declared_png(11000, 11000);
    ASSERT_GT(huge.size(), 700'000u);
    {
        std::ofstream(dir / "huge.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
    }
    // The reason names the declared size: the decoder, which would have to allocate 363 MB
    // for these pixels, was never reached.
    struct Case {
        std::int64_t cap;
        const char* reason;
    };
    for (const Case& c : {Case{MAX_PICTURE_PIXELS, "the picture is 11000 \u00D7 11000 px \u2014 larger than 1048576 pixels"},
                          Case{MAX_SCREEN_PIXELS, "the picture is 11000 \u00D7 11000 px \u2014 larger than 33177600 pixels"}}) {
        EXPECT_EQ(decode_image_rgb(huge, c.cap).error(), c.reason);
        EXPECT_EQ(decode_image_rgba(huge, c.cap).error(), c.reason);
        EXPECT_EQ(read_image_rgb(dir / "huge.png", c.cap).error(), path_text(dir / "huge.png") + ": " + c.reason);
    }

    // Just over the default cap: a screen picture, not a learned row.
    ASSERT_TRUE(write_png(dir / "screen.png", RgbImage(1100, 1000, Rgb{9, 9, 9})));
    EXPECT_NE(read_image_rgb(dir / "screen.png").error().find("1100 \u00D7 1000 px"), std::string::npos);
    EXPECT_TRUE(read_image_rgb(dir / "screen.png", MAX_SCREEN_PIXELS));
}

// A header of width x height RGB pixels whose pixel data inflates to `inflated` zero bytes.
std::vector<std::uint8_t> inflating_png(std::uint32_t width, std::uint32_t height, std::size_t inflated) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::vector<std::uint8_t> zeros(1 << 20, 0), idat, out(1 << 16);
    for (std::size_t done = 0; done < inflated;) {
        const std::size_t n = std::min(zeros.size(), inflated - done);
        done += n;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        const int flush = done == inflated ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    put_chunk(png, "IDAT", idat);
    put_chunk(png, "IEND", {});
    return png;
}

TEST(Png, PixelDataInflatingPastItsHeaderCannotGrowTheDecodersMemory) {
    // 1000 x 1000 RGB needs 3 MB; this stream inflates to 200 MB from about 200 KB.
    const std::vector<std::uint8_t> bomb = inflating_png(1000, 1000, std::size_t{200} << 20);
    ASSERT_LT(bomb.size(), 1'000'000u);
    const auto refused = decode_image_rgb(bomb, MAX_SCREEN_PIXELS);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("corrupt picture"), std::string::npos) << refused.error();
    // The same header with the right amount of data decodes.
    EXPECT_TRUE(decode_image_rgb(inflating_png(1000, 1000, 1000 * (1 + 3 * 1000)), MAX_SCREEN_PIXELS));
}

TEST(Png, WritesWholeFilesOrNothing) {
    test_support::TempDir dir;
    const auto target = dir / "pic.png";
    {
        std::ofstream(target) << "old";
    }
    ASSERT_TRUE(write_png(target, RgbImage(4, 4, Rgb{1, 2, 3})));
    EXPECT_TRUE(read_image_rgb(target));
    EXPECT_EQ(test_support::files_in(dir.path()), std::vector<std::string>{"pic.png"});  // no temporary left

    const Status failed = write_png(dir / "missing" / "pic.png", RgbImage(4, 4));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
}

}  // namespace
}  // namespace vessik::imaging
