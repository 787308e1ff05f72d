#include "imaging/png_io.hpp"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <tuple>
#include <fstream>

#include <gtest/gtest.h>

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
    auto refused = decode_image_rgb(huge);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("too large"), std::string::npos) << refused.error();

    EXPECT_FALSE(encode_png(RgbImage()));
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
