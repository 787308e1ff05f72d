/*
 * Tests MapSource and MapView. MapSource holds the map picture as a pyramid: level 0 is the
 * picture, and each further level halves the one before, rounding up, until it is at most 400
 * pixels wide. It picks a level for a zoom, renders a box of map pixels to a screen-sized image
 * with a background off the picture, and loads a PNG only after checking its sha256. MapView holds
 * a centre and a zoom for a picture size. Its clamp keeps the zoom between the fit zoom and
 * MAX_ZOOM and keeps the centre so the view stays over the picture; the pan, zoom, centre and fit
 * moves go through that clamp, and it converts points between screen and map pixels.
 */
#include "map_overlay/map_view.hpp"

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "imaging/digest.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"

#include "scratch_folder.hpp"

namespace vessik::map {
namespace {

using imaging::Rgb;
using imaging::RgbImage;

// The generator is seeded, so two calls with the same arguments give the same image; tests rely on
// this to build an expected picture with a second call.
RgbImage noise(int w, int h, unsigned seed = 7) {
    std::mt19937 rng(seed);
    RgbImage image(w, h);
    for (Rgb& p : image.pixels())
        p = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    return image;
}

bool all_of_colour(const RgbImage& image, Rgb colour) {
    for (const Rgb& p : image.pixels())
        if (p != colour) return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// The pyramid and the level for a zoom

TEST(MapSourcePyramid, HalvesRoundedUpUntilFourHundredWideOrLess) {
    // Widths halve rounding up until 400 or less: 5286 → 2643 → 1322 (from 1321.5) → 661 → 331.
    // 800 stops at 400, but 801 goes 401 → 201, and a picture already 400 wide or less has one
    // level.
    struct Case {
        int width;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {5286, {5286, 2643, 1322, 661, 331}},
        {801, {801, 401, 201}},
        {800, {800, 400}},
        {400, {400}},
        {3, {3}},
    };
    for (const Case& c : cases) {
        const MapSource source = MapSource::from_image(RgbImage(c.width, 3));
        std::vector<int> widths;
        for (const RgbImage& level : source.levels()) widths.push_back(level.width());
        EXPECT_EQ(widths, c.widths) << c.width;
        EXPECT_EQ(source.width(), c.width);
        EXPECT_EQ(source.height(), 3);
    }
}

// An 803 × 5 picture gives 803 → 402 → 201 wide and 5 → 3 → 2 high, each level matching
// imaging::reduce by 2 of the one before.
TEST(MapSourcePyramid, EachLevelAveragesTwoByTwoBlocksOfTheOneBefore) {
    // Odd sizes on both axes: the last row and column average what they have.
    const RgbImage picture = noise(803, 5);
    const MapSource source = MapSource::from_image(picture);
    ASSERT_EQ(source.levels().size(), 3u);
    EXPECT_EQ(source.levels()[1], imaging::reduce(picture, 2));
    EXPECT_EQ(source.levels()[2], imaging::reduce(source.levels()[1], 2));
    EXPECT_EQ(source.levels()[2].height(), 2);
}

// The level is the deepest one whose scale, 2^−level, is still at least the zoom: 0.5 gives level
// 1 and 0.51 level 0, and 0.25 gives level 2. Zooms of zero or below take the last level, and a
// single-level source always gives 0.
TEST(MapSourcePyramid, LevelIsTheSmallestWithAPixelPerScreenPixel) {
    struct Case {
        double zoom;
        int level;
    };
    const Case cases[] = {
        {3.0, 0},  {1.0, 0},   {0.51, 0},  {0.5, 1},    {0.49, 1},    {0.26, 1},   {0.25, 2},
        {0.2, 2},  {0.125, 3}, {0.07, 3},  {0.0625, 4}, {0.01, 4},    {0.0, 4},    {-1.0, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_level(c.zoom, 5), c.level) << c.zoom;
    EXPECT_EQ(choose_level(0.01, 1), 0);
    const MapSource source = MapSource::from_image(RgbImage(5286, 1));
    EXPECT_EQ(source.level_for_zoom(0.0001), 4);
}

// ---------------------------------------------------------------------------------------
// Rendering a box

TEST(MapSourceRender, AlwaysTheRequestedSizeWithBackgroundOffThePicture) {
    // The output is always max(w, 1) × max(h, 1). Columns whose map position falls outside the
    // half-open picture get MAP_BACKGROUND, or the colour passed as the last argument. Only the
    // middle row is checked.
    const Rgb bg = MAP_BACKGROUND;
    const MapSource source = MapSource::from_image(RgbImage(200, 100, Rgb{200, 10, 10}));
    struct Case {
        const char* what;
        MapBox box;
        int w, h;
        double zoom;
        int picture_left, picture_right;  // the columns that show the picture
    };
    const Case cases[] = {
        {"inside", {0, 0, 200, 100}, 200, 100, 1.0, 0, 200},
        {"left half off", {-100, 0, 100, 100}, 200, 100, 1.0, 100, 200},
        {"right half off", {100, 0, 300, 100}, 200, 100, 1.0, 0, 100},
        {"wholly left", {-500, 0, -300, 100}, 200, 100, 1.0, 0, 0},
        {"wholly below", {0, 100, 200, 200}, 40, 20, 0.2, 0, 0},
        {"touching the right edge", {200, 0, 400, 100}, 200, 100, 1.0, 0, 0},
        {"zero size asked", {0, 0, 200, 100}, 0, -5, 1.0, 0, 1},
        // A window wider than the picture at the floor zoom: the picture in the middle.
        {"wider than the picture", {-100, 0, 300, 100}, 400, 100, 1.0, 100, 300},
    };
    for (const Case& c : cases) {
        const RgbImage out = source.render(c.box, c.w, c.h, c.zoom);
        EXPECT_EQ(out.width(), std::max(c.w, 1)) << c.what;
        EXPECT_EQ(out.height(), std::max(c.h, 1)) << c.what;
        for (int x = 0; x < out.width(); ++x) {
            const bool on = x >= c.picture_left && x < c.picture_right;
            const Rgb want = on ? Rgb{200, 10, 10} : bg;
            ASSERT_EQ(out.at(x, out.height() / 2), want) << c.what << " column " << x;
        }
    }
    EXPECT_TRUE(all_of_colour(source.render({-50, -50, -10, -10}, 9, 9, 1.0, Rgb{1, 2, 3}), Rgb{1, 2, 3}));
}

// Rendering must equal resizing the chosen level over the box scaled by s = 2^−level. For zoom
// 0.5, level 1 and s = 0.5 turn 100.25…460.75 into 50.125…230.375, about 180 level pixels for 180
// screen columns. Zoom 0.72 and 3.0 use level 0, and 0.27 uses level 1.
TEST(MapSourceRender, MatchesResamplingTheWholeLevel) {
    // The crop the render reads must not change a pixel against resampling the full level.
    const RgbImage picture = noise(1000, 700, 3);
    const MapSource source = MapSource::from_image(picture);
    ASSERT_EQ(source.levels().size(), 3u);
    struct Case {
        MapBox box;
        int w, h;
        double zoom;
    };
    const Case cases[] = {
        {{100.25, 50.5, 460.75, 320.5}, 180, 135, 0.5},  // level 1, exactly 1:1
        {{100.25, 50.5, 460.75, 320.5}, 260, 195, 0.72},  // level 0, reduced
        {{10.5, 20.5, 40.5, 42.5}, 90, 66, 3.0},           // enlarged
        {{0, 0, 1000, 700}, 270, 189, 0.27},                // level 1, nearly 2:1
    };
    for (const Case& c : cases) {
        const int level = source.level_for_zoom(c.zoom);
        const double s = std::ldexp(1.0, -level);
        const imaging::SourceBox box{c.box.left * s, c.box.top * s, c.box.right * s, c.box.bottom * s};
        const RgbImage want =
            imaging::resize(source.levels()[static_cast<std::size_t>(level)], c.w, c.h, imaging::Filter::bilinear, box);
        EXPECT_EQ(source.render(c.box, c.w, c.h, c.zoom), want) << c.zoom;
    }
}

// At zoom 0.5 level 1 is read 1:1. Each 2 × 2 block of the 1/255 board averages to (1 + 255 + 1 +
// 255) / 4 = 128.
TEST(MapSourceRender, HalfZoomReadsTheHalvedLevel) {
    // A checkerboard averages to grey one level down; level 0 would keep its contrast.
    RgbImage board(900, 10);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.at(x, y) = ((x + y) % 2) ? Rgb{255, 255, 255} : Rgb{1, 1, 1};
    const MapSource source = MapSource::from_image(board);
    const RgbImage out = source.render({0, 0, 900, 10}, 450, 5, 0.5);
    EXPECT_TRUE(all_of_colour(out, Rgb{128, 128, 128}));
}

// ---------------------------------------------------------------------------------------
// Loading the picture

class MapSourceLoad : public ::testing::Test {
protected:
    testing::ScratchFolder dir;
    // png_of records a failed write as a test failure. digest's .value() throws if the file cannot
    // be hashed.
    std::filesystem::path png_of(const RgbImage& image, const char* name) {
        const auto path = dir / name;
        EXPECT_TRUE(imaging::write_png(path, image));
        return path;
    }
    static std::string digest(const std::filesystem::path& p) { return imaging::sha256_file_hex(p).value(); }
};

// Each case overwrites the same map.png and is loaded with its own digest, so the hash check
// passes and only decoding is tested. The RGBA case must lose its alpha of 77 and match to_rgb.
TEST_F(MapSourceLoad, TheKnownPictureLoadsIntoItsPyramid) {
    // Noise and flat areas make the encoder pick every row filter; RGBA loses its alpha.
    RgbImage flat(900, 40, Rgb{40, 80, 120});
    for (int x = 0; x < 900; x += 7) flat.at(x, x % 40) = {250, 1, 1};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> png;
        RgbImage want;
    };
    const imaging::RgbaImage rgba = imaging::to_rgba(noise(901, 33, 11), 77);
    const Case cases[] = {
        {"noise", imaging::encode_png(noise(900, 40)).value(), noise(900, 40)},
        {"flat", imaging::encode_png(flat).value(), flat},
        {"rgba", imaging::encode_png(rgba).value(), imaging::to_rgb(rgba)},
        {"one pixel", imaging::encode_png(noise(1, 1)).value(), noise(1, 1)},
    };
    for (const Case& c : cases) {
        const auto path = dir.write("map.png", std::string(c.png.begin(), c.png.end()));
        auto source = MapSource::load(path, {.expected_sha256 = digest(path)});
        ASSERT_TRUE(source) << c.what << ": " << source.error();
        EXPECT_EQ(source->levels().front(), c.want) << c.what;
        EXPECT_EQ(source->levels().front(), imaging::read_image_rgb(path).value()) << c.what;
        EXPECT_EQ(source->path(), path);
    }
}

// The 64-character digest cannot match these bytes. The message has no "decoded", which shows the
// digest is compared before any decoding is tried; without an expected digest, MAP_PICTURE_SHA256
// is used.
TEST_F(MapSourceLoad, AnotherDigestIsRefusedBeforeDecoding) {
    // Not a picture at all: had it been decoded, the refusal would be a decoding one.
    const auto path = dir.write("map.png", "certainly not a PNG");
    const std::string expected(64, 'a');
    auto source = MapSource::load(path, {.expected_sha256 = expected});
    ASSERT_FALSE(source);
    const std::string& m = source.error();
    EXPECT_NE(m.find("does not match the map this overlay's position transform was measured against."),
              std::string::npos) << m;
    EXPECT_NE(m.find("\n  expected sha256 " + expected + "\n"), std::string::npos) << m;
    EXPECT_NE(m.find("\n  found           " + digest(path) + "\n"), std::string::npos) << m;
    EXPECT_EQ(m.rfind("The map image at\n  " + path.string() + "\n", 0), 0u) << m;
    EXPECT_EQ(m.find("decoded"), std::string::npos) << m;

    // A real picture of another edition is refused the same way.
    const auto other = png_of(noise(50, 50), "other.png");
    auto refused = MapSource::load(other, {.expected_sha256 = expected});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("does not match"), std::string::npos);
    // The shipped digest is the default.
    auto shipped = MapSource::load(other);
    ASSERT_FALSE(shipped);
    EXPECT_NE(shipped.error().find(std::string(MAP_PICTURE_SHA256)), std::string::npos);
}

// The truncated and scrambled files are hashed after being damaged, so verification passes and the
// failure is a decoding one. Installed and portable layouts get different missing-file advice, a
// folder path counts as missing, and an empty "has" matches any message.
TEST_F(MapSourceLoad, FailuresCarryTheMessageForTheirCase) {
    const auto garbage = dir.write("garbage.png", "certainly not a PNG");
    RgbImage ok_picture = noise(30, 30);
    auto png = imaging::encode_png(ok_picture).value();
    png.resize(png.size() / 2);  // cut short: the digest matches, the picture does not decode
    const auto truncated = dir.write("cut.png", std::string(png.begin(), png.end()));
    auto whole = imaging::encode_png(noise(300, 300)).value();
    for (std::size_t i = 100; i < 200; ++i) whole[i] ^= 0x5a;  // inside the compressed data
    const auto scrambled = dir.write("scrambled.png", std::string(whole.begin(), whole.end()));
    struct Case {
        const char* what;
        std::filesystem::path path;
        MapLoadOptions options;
        std::string start, has;
    };
    const Case cases[] = {
        {"missing, portable", dir / "absent.png", {.installed = false},
         "The world map picture is missing from this folder:\n  " + (dir / "absent.png").string() + "\n\n",
         "It should have come with the overlay, in the 'map' folder next to the launcher.\n"
         "Download the zip again and unzip all of it, keeping the folders as they are."},
        {"missing, installed", dir / "absent.png", {.installed = true},
         "The world map picture is missing from the program folder:\n  " + (dir / "absent.png").string() + "\n\n",
         "It is installed with the program, inside its '_internal\\map' folder.\n"
         "Run the installer again to put it back."},
        {"a folder", dir.path(), {}, "The world map picture is missing from this folder:", ""},
        {"unverified garbage", garbage, {.verify_hash = false},
         "The map image at\n  " + garbage.string() + "\ncould not be decoded (", ")."},
        {"verified but cut short", truncated, {.expected_sha256 = digest(truncated)},
         "The map image at\n  " + truncated.string() + "\ncould not be decoded (", ")."},
        {"verified but scrambled", scrambled, {.expected_sha256 = digest(scrambled)},
         "The map image at\n  " + scrambled.string() + "\ncould not be decoded (", ")."},
    };
    for (const Case& c : cases) {
        auto source = MapSource::load(c.path, c.options);
        ASSERT_FALSE(source) << c.what;
        EXPECT_EQ(source.error().rfind(c.start, 0), 0u) << c.what << ":\n" << source.error();
        EXPECT_NE(source.error().find(c.has), std::string::npos) << c.what << ":\n" << source.error();
    }
}

// Loading from a Layout uses map_picture_path(data_dir), and the layout's installed flag picks the
// program-folder wording.
TEST_F(MapSourceLoad, TheLayoutsPictureIsTheShippedOne) {
    Layout layout;
    layout.data_dir = dir.path();
    layout.installed = true;
    auto source = MapSource::load(layout);
    ASSERT_FALSE(source);
    EXPECT_NE(source.error().find(map_picture_path(dir.path()).string()), std::string::npos);
    EXPECT_NE(source.error().find("program folder"), std::string::npos);
    EXPECT_EQ(map_picture_path("d"), std::filesystem::path("d") / "map" / "vessik_world_map_orvane_v1_5.png");
}

// ---------------------------------------------------------------------------------------
// The view

MapView view_of(int w, int h, double cx, double cy, double zoom) {
    MapView v;
    v.image_w = w;
    v.image_h = h;
    v.center_x = cx;
    v.center_y = cy;
    v.zoom = zoom;
    return v;
}

// The floor is the zoom at which the whole picture fits. For 900 × 680 that is min(900 / 5286, 680
// / 5286) = 680 / 5286. A window with zero or negative width or height gets 0.05, and an unloaded
// view, with its 1000-pixel picture, gets min(500, 2000) / 1000 = 0.5.
TEST(MapViewRange, FloorIsTheFitZoom) {
    const MapView v = view_of(5286, 5286, 0, 0, 1);
    EXPECT_DOUBLE_EQ(v.min_zoom(900, 680), 680.0 / 5286);
    EXPECT_DOUBLE_EQ(v.min_zoom(0, 0), MIN_ZOOM_NO_AREA);
    EXPECT_DOUBLE_EQ(v.min_zoom(900, 0), 0.05);
    EXPECT_DOUBLE_EQ(v.min_zoom(-3, 500), 0.05);
    EXPECT_DOUBLE_EQ(MapView{}.min_zoom(500, 2000), 0.5);  // the unloaded 1000-pixel picture
}

// The zoom is brought into [floor, 3] first, with 0 or NaN taken as the floor. Then each centre
// coordinate is kept half a view from the edges, for example 450 / 1 = 450 at zoom 1, or 5286 −
// 340 / 2 on the bottom at zoom 2. An axis that does not fill the view is centred, a floor above
// the ceiling wins, and with no area the centre is left alone.
TEST(MapViewRange, ClampBringsZoomThenCentreIntoRange) {
    struct Case {
        const char* what;
        MapView before;
        int vw, vh;
        double zoom, cx, cy;
    };
    const double floor = 680.0 / 5286;
    const Case cases[] = {
        {"in range stays", view_of(5286, 5286, 2000, 3000, 1.0), 900, 680, 1.0, 2000, 3000},
        {"above the ceiling", view_of(5286, 5286, 2000, 3000, 7.0), 900, 680, 3.0, 2000, 3000},
        {"not set yet", view_of(5286, 5286, 2000, 3000, 0.0), 900, 680, floor, 2643, 2643},
        {"NaN zoom", view_of(5286, 5286, 2000, 3000, NAN), 900, 680, floor, 2643, 2643},
        {"centre past the left", view_of(5286, 5286, -50, 3000, 1.0), 900, 680, 1.0, 450, 3000},
        {"centre past the bottom", view_of(5286, 5286, 2000, 9000, 2.0), 900, 680, 2.0, 2000, 5286 - 170},
        // At the floor the tall axis fits exactly and the wide one overhangs: both centred.
        {"at the floor", view_of(5286, 5286, 10, 10, floor), 900, 680, floor, 2643, 2643},
        // A small picture whose floor lies above the ceiling: the floor wins.
        {"floor above ceiling", view_of(100, 100, 0, 0, 2.0), 900, 680, 6.8, 50, 50},
        {"NaN centre", view_of(5286, 5286, NAN, 3000, 1.0), 900, 680, 1.0, 2643, 3000},
        {"no area", view_of(5286, 5286, 10, 10, 0.01), 0, 0, 0.05, 10, 10},
    };
    for (const Case& c : cases) {
        MapView v = c.before;
        v.clamp(c.vw, c.vh);
        EXPECT_DOUBLE_EQ(v.zoom, c.zoom) << c.what;
        EXPECT_DOUBLE_EQ(v.center_x, c.cx) << c.what;
        EXPECT_DOUBLE_EQ(v.center_y, c.cy) << c.what;
    }
}

TEST(MapViewFrames, ScreenAndMapPixelsConvertBothWays) {
    const MapView v = view_of(5286, 5286, 1000, 2000, 2.0);
    // At zoom 2 the view covers 450 × 340 map pixels around (1000, 2000), so the box is 775…1225
    // by 1830…2170. Screen (10, 20) maps to (775 + 10 / 2, 1830 + 20 / 2) = (780, 1840).
    EXPECT_EQ(v.source_box(900, 680), (MapBox{775, 1830, 1225, 2170}));
    EXPECT_EQ(v.map_to_screen(1000, 2000, 900, 680), (ScreenPoint{450, 340}));
    EXPECT_EQ(v.map_to_screen(775, 1830, 900, 680), (ScreenPoint{0, 0}));
    EXPECT_EQ(v.screen_to_map(450, 340, 900, 680), (MapPoint{1000, 2000}));
    EXPECT_EQ(v.screen_to_map(10, 20, 900, 680), (MapPoint{780, 1840}));
}

// Dragging by (100, −40) screen pixels at zoom 2 moves the centre by (−50, +20). A far drag is
// clamped to 450 / 2 = 225, half the view width.
TEST(MapViewMoves, PanMovesTheCentreAgainstThePointerAndClamps) {
    MapView v = view_of(5286, 5286, 1000, 2000, 2.0);
    v.pan_by_screen(100, -40, 900, 680);
    EXPECT_DOUBLE_EQ(v.center_x, 950);
    EXPECT_DOUBLE_EQ(v.center_y, 2020);
    v.pan_by_screen(5000, 0, 900, 680);  // far past the left edge
    EXPECT_DOUBLE_EQ(v.center_x, 225);
}

TEST(MapViewMoves, ZoomKeepsThePointUnderThePointer) {
    MapView v = view_of(5286, 5286, 2000, 2000, 1.0);
    const MapPoint under = v.screen_to_map(200, 100, 900, 680);
    v.zoom_at(ZOOM_STEP, 200, 100, 900, 680);
    EXPECT_DOUBLE_EQ(v.zoom, 1.15);
    const MapPoint after = v.screen_to_map(200, 100, 900, 680);
    EXPECT_NEAR(after.x, under.x, 1e-9);
    EXPECT_NEAR(after.y, under.y, 1e-9);
}

// At a limit zoom_at changes nothing and does not even clamp, as shown by the centre of 10 staying
// put. Below the ceiling, 2.9 × 1.15 would pass 3 and stops at MAX_ZOOM.
TEST(MapViewMoves, ZoomAtALimitChangesNothing) {
    struct Case {
        const char* what;
        double zoom, factor;
    };
    const double floor = 680.0 / 5286;
    const Case cases[] = {{"ceiling, in", 3.0, 1.15}, {"floor, out", floor, 1 / 1.15}};
    for (const Case& c : cases) {
        // A centre the clamp would move, to show that nothing ran.
        MapView v = view_of(5286, 5286, 10, 10, c.zoom);
        v.zoom_at(c.factor, 100, 100, 900, 680);
        EXPECT_EQ(v.zoom, c.zoom) << c.what;
        EXPECT_EQ(v.center_x, 10) << c.what;
        EXPECT_EQ(v.center_y, 10) << c.what;
    }
    // Near the ceiling the step stops at it.
    MapView v = view_of(5286, 5286, 2000, 2000, 2.9);
    v.zoom_at(ZOOM_STEP, 450, 340, 900, 680);
    EXPECT_DOUBLE_EQ(v.zoom, MAX_ZOOM);
}

// center_on clamps like a pan: the corner (5286, 0) becomes (5286 − 450, 340). After fit the box
// spans the full height exactly, and since 900 / (680 / 5286) ≈ 6996 is wider than the picture, it
// starts left of 0.
TEST(MapViewMoves, CentreOnAndFitClamp) {
    MapView v = view_of(5286, 5286, 1000, 1000, 1.0);
    v.center_on(5286, 0, 900, 680);
    EXPECT_DOUBLE_EQ(v.center_x, 5286 - 450);
    EXPECT_DOUBLE_EQ(v.center_y, 340);
    v.fit(900, 680);
    EXPECT_DOUBLE_EQ(v.zoom, 680.0 / 5286);
    EXPECT_DOUBLE_EQ(v.center_x, 2643);
    EXPECT_DOUBLE_EQ(v.center_y, 2643);
    // The fitted picture is whole in the window: the box reaches past it only sideways.
    const MapBox box = v.source_box(900, 680);
    EXPECT_NEAR(box.top, 0, 1e-9);
    EXPECT_NEAR(box.bottom, 5286, 1e-9);
    EXPECT_LT(box.left, 0);
}

}  // namespace
}  // namespace vessik::map
