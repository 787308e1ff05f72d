/*
 * Tests icon writing and reading, using frames built in memory and a classic bitmap icon assembled
 * byte by byte. write_icon stores the frames, read_icon_directory lists them, and read_icon_frame
 * wants an exact size. read_icon_at_least takes the smallest frame no smaller than asked, or else
 * the largest. decode_icon_frame works on raw bytes, so damaged inputs are made by editing or
 * cutting the classic bytes.
 */
#include "imaging/icon.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "imaging/file_bytes.hpp"
#include "test_support.hpp"

namespace vessik::imaging {
namespace {

// Red is the tint and alpha is zero wherever (x + y) % 3 == 0, so each size differs and every
// frame carries transparent pixels through the round trip.
RgbaImage frame(int size, std::uint8_t tint) {
    RgbaImage img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            img.at(x, y) = {tint, static_cast<std::uint8_t>(x * 255 / size), static_cast<std::uint8_t>(y * 255 / size),
                            static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : (x * 7 + y) % 256)};
    return img;
}

TEST(Icon, WrittenFramesReadBackBySize) {
    test_support::TempDir dir;
    const std::vector<RgbaImage> frames{frame(16, 10), frame(24, 20), frame(32, 30), frame(48, 40), frame(256, 50)};
    const auto path = dir / "pack.ico";
    ASSERT_TRUE(write_icon(path, frames));

    auto directory = read_icon_directory(path);
    ASSERT_TRUE(directory) << directory.error();
    ASSERT_EQ(directory->size(), 5u);
    EXPECT_EQ((*directory)[4].width, 256);
    // The 256-pixel frame is stored as PNG and the 16-pixel one as a bitmap, so both storage paths
    // are checked.
    EXPECT_TRUE((*directory)[4].png);
    EXPECT_FALSE((*directory)[0].png);

    for (const RgbaImage& f : frames) {
        auto back = read_icon_frame(path, f.width());
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, f) << f.width();
    }
    auto missing = read_icon_frame(path, 64);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("16x16, 24x24, 32x32, 48x48, 256x256"), std::string::npos) << missing.error();

    // Asked for 20, the smallest frame of at least 20 is 24; 32 matches exactly; 64 has to go up
    // to 256.
    EXPECT_EQ(read_icon_at_least(path, 20)->width(), 24);
    EXPECT_EQ(read_icon_at_least(path, 32)->width(), 32);
    EXPECT_EQ(read_icon_at_least(path, 64)->width(), 256);
    EXPECT_EQ(read_icon_at_least(path, 1000)->width(), 256);  // none large enough: the largest
}

// A classic 24-bit frame: colours bottom-up in BGR, transparency from the 1-bit mask.
std::vector<std::uint8_t> classic_icon() {
    std::vector<std::uint8_t> b;
    auto p16 = [&](int v) { b.push_back(v & 255); b.push_back((v >> 8) & 255); };
    auto p32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 255); };
    p16(0); p16(1); p16(1);
    b.insert(b.end(), {2, 2, 0, 0});
    p16(1); p16(24);
    const std::uint32_t size = 40 + 2 * 8 + 2 * 4;  // header, two rows of 6 bytes padded to 8, mask rows of 4
    // The picture starts at byte 22, after the 6-byte header and the one 16-byte directory entry.
    p32(size); p32(22);
    // The bitmap header gives a height of 4, twice the 2 pixel rows, because the mask rows follow
    // the colour rows.
    p32(40); p32(2); p32(4); p16(1); p16(24); p32(0); p32(0); p32(0); p32(0); p32(0); p32(0);
    // Bottom row first: (0,1) blue, (1,1) white; then the top row: (0,0) red, (1,0) green.
    b.insert(b.end(), {255, 0, 0, 255, 255, 255, 0, 0});
    b.insert(b.end(), {0, 0, 255, 0, 255, 0, 0, 0});
    // Mask, bottom row first: bottom-right transparent.
    b.insert(b.end(), {0x40, 0, 0, 0});
    b.insert(b.end(), {0x00, 0, 0, 0});
    return b;
}

TEST(Icon, ReadsClassicBitmapFramesWithTheirMask) {
    auto img = decode_icon_frame(classic_icon(), 2);
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->at(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(img->at(1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(img->at(0, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(img->at(1, 1).a, 0);
}

TEST(Icon, DamagedFilesGiveAReason) {
    std::vector<std::uint8_t> bytes = classic_icon();
    EXPECT_FALSE(decode_icon_frame(std::vector<std::uint8_t>{0, 0, 1, 0}, 2));
    EXPECT_FALSE(decode_icon_frame(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 30), 2));
    std::vector<std::uint8_t> offset_out = bytes;
    offset_out[18] = 0xFF;  // picture offset far past the end
    EXPECT_FALSE(decode_icon_frame(offset_out, 2));
    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.end() - 6);
    // Byte 14 is the low byte of the entry's byte count (80 - 22 = 58 here), so the directory
    // agrees with the shorter data and the failure comes from the missing rows.
    truncated[14] = static_cast<std::uint8_t>(truncated.size() - 22);
    EXPECT_FALSE(decode_icon_frame(truncated, 2));
    test_support::TempDir dir;
    EXPECT_FALSE(read_icon_frame(dir / "none.ico", 16));
    EXPECT_FALSE(write_icon(dir / "big.ico", std::vector<RgbaImage>{RgbaImage(300, 300)}));
    EXPECT_FALSE(write_icon(dir / "none.ico", std::vector<RgbaImage>{}));
}

}  // namespace
}  // namespace vessik::imaging
