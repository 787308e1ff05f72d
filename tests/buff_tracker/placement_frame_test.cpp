// The Set-up boxes: least height, hit test, move and resize through a FrameDrag, placement
// relative to the game window with the caption above and the keep-on-screen write-back, and
// the picture the shell shows.
#include "buff_tracker/placement_frame.hpp"

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_common/frame_drag.hpp"

namespace vessik::buff_tracker {

void PrintTo(const BoxRect& r, std::ostream* os) { *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}"; }
void PrintTo(const FrameWindow& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}

namespace {

TEST(MinHeightPx, OneRowPitchPlusGrabRoomAtTheCommonScales) {
    struct Case {
        double scale;
        int px;
    };
    for (const Case c : {Case{1.0, 17}, {1.1, 18}, {1.2, 20}, {1.3, 21}, {1.4, 22}, {1.5, 24}}) {
        EXPECT_EQ(min_height_px(c.scale), c.px) << "scale " << c.scale;
    }
}

TEST(MinHeightPx, NeverBelowTheFloor) {
    EXPECT_EQ(min_height_px(0.1), MIN_HEIGHT_FLOOR_PX);
    EXPECT_EQ(min_height_px(0.0), MIN_HEIGHT_FLOOR_PX);
}

// One box over a rectangle the test owns, as the app's boxes sit over the settings record.
class PlacementFrameTest : public ::testing::Test {
protected:
    BoxRect stored{100, 50, 300, 22};
    double scale = 1.4;
    int saves = 0;
    PlacementFrame frame{BoxRef(stored), POTION_TINT, std::string(POTION_CAPTION), [this] { ++saves; },
                         [this] { return scale; }};

    // The shell's side of a drag: place the window again at every step.
    WorkArea area{0, 0, 1920, 1040};
    int game_left = 0, game_top = 0;
    std::vector<FrameWindow> placed;
    FrameDrag drag{frame.drag_callbacks([this](const std::string&) { placed.push_back(frame.place(game_left, game_top, area)); })};

    // Press at (wx, wy) inside the box's window, then move the pointer by each offset.
    void drag_from(int wx, int wy, std::initializer_list<std::pair<int, int>> offsets) {
        const FrameWindow win = frame.wanted_window(game_left, game_top);
        drag.press(win.x + wx, win.y + wy, wx, wy);
        for (const auto& [dx, dy] : offsets) drag.motion(win.x + wx + dx, win.y + wy + dy);
        drag.release();
    }
};

TEST_F(PlacementFrameTest, HitTestFindsTheGripAtTheBottomRight) {
    // 300 x 22 at 1.4: the window is 300 x 40, the grip the square from (284, 24).
    struct Case {
        int x, y;
        std::string_view mode;
    };
    for (const Case c : {Case{290, 30, MODE_RESIZE}, {284, 24, MODE_RESIZE}, {299, 39, MODE_RESIZE},
                         {283, 30, MODE_MOVE}, {290, 23, MODE_MOVE}, {100, 5, MODE_MOVE}, {290, 5, MODE_MOVE}}) {
        EXPECT_EQ(frame.hit_test(c.x, c.y), c.mode) << c.x << ", " << c.y;
    }
}

TEST_F(PlacementFrameTest, HitTestUsesTheBoxAsDrawn) {
    // Written by hand 10 px wide and 5 px tall: drawn 40 x 22, so the grip starts at (24, 24)
    // and the left of the bottom edge still moves.
    stored.w = 10;
    stored.h = 5;
    EXPECT_EQ(frame.hit_test(5, 30), MODE_MOVE);
    EXPECT_EQ(frame.hit_test(30, 30), MODE_RESIZE);
}

TEST_F(PlacementFrameTest, ResizeStopsAtTheMinimumsAndSavesOnce) {
    drag_from(290, 30, {{-100, 10}, {-290, -17}});
    EXPECT_EQ(stored, (BoxRect{100, 50, 40, 22}));
    EXPECT_EQ(saves, 1);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed.back(), (FrameWindow{100, 32, 40, 40}));
}

TEST_F(PlacementFrameTest, ResizeMinimumFollowsTheStoredScale) {
    scale = 1.0;
    drag_from(290, 30, {{0, -20}});
    EXPECT_EQ(stored.h, 17);
}

TEST_F(PlacementFrameTest, MoveTracksThePointerFromThePress) {
    drag_from(100, 5, {{3, 3}});
    EXPECT_EQ(stored, (BoxRect{100, 50, 300, 22})) << "within the threshold nothing moves";
    EXPECT_EQ(saves, 0);

    drag_from(100, 5, {{40, 0}, {40, 25}});
    EXPECT_EQ(stored, (BoxRect{140, 75, 300, 22}));
    EXPECT_EQ(saves, 1);

    drag_from(100, 5, {{30, 30}, {0, 0}});
    EXPECT_EQ(stored, (BoxRect{140, 75, 300, 22})) << "back at the press point, back at the origin";
    EXPECT_EQ(saves, 2) << "a drag happened, so it is saved";
}

TEST_F(PlacementFrameTest, ModeChosenAtThePressHoldsForTheDrag) {
    // Pressed in the caption and dragged over where the grip was: still a move.
    drag_from(100, 5, {{190, 30}});
    EXPECT_EQ(stored, (BoxRect{290, 80, 300, 22}));
    // Pressed on the grip and dragged up into the caption: still a resize.
    drag_from(290, 30, {{20, -25}});
    EXPECT_EQ(stored, (BoxRect{290, 80, 320, 22}));
}

TEST_F(PlacementFrameTest, PlacesTheCaptionAboveTheBoxRelativeToTheGameWindow) {
    EXPECT_EQ(frame.place(0, 0, area), (FrameWindow{100, 32, 300, 40})) << "no game window: the screen's top-left";
    EXPECT_EQ(frame.place(500, 300, area), (FrameWindow{600, 332, 300, 40}));
    EXPECT_EQ(stored, (BoxRect{100, 50, 300, 22})) << "nothing to correct, nothing written";
}

TEST_F(PlacementFrameTest, DraggedCaptionOffTheTopStaysOnScreenAndTheStoredYFollows) {
    game_left = 200;
    game_top = 10;
    // Window at (300, 42); dragged 60 up it would start at y = -18.
    drag_from(100, 5, {{0, -60}});
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed.back(), (FrameWindow{300, 0, 300, 40}));
    EXPECT_EQ(stored, (BoxRect{100, 8, 300, 22})) << "the caption's top at the screen's top";
    EXPECT_EQ(saves, 1);
}

TEST_F(PlacementFrameTest, KeptInsideASecondMonitorsArea) {
    const WorkArea second{1920, 0, 3840, 1040};
    stored = {1800, 100, 200, 30};
    EXPECT_EQ(frame.place(1920, 0, second), (FrameWindow{3640, 82, 200, 48}));
    EXPECT_EQ(stored, (BoxRect{1720, 100, 200, 30}));
}

TEST_F(PlacementFrameTest, NarrowStoredBoxIsDrawnAtTheMinimumAndKeptUntilResized) {
    stored = {10, 40, 25, 5};
    EXPECT_EQ(frame.place(0, 0, area), (FrameWindow{10, 22, 40, 40}));
    EXPECT_EQ(frame.render(imaging::Font::builtin(CAPTION_FONT_PX)).width(), 40);
    EXPECT_EQ(stored, (BoxRect{10, 40, 25, 5}));
    drag_from(35, 30, {{5, 0}});
    EXPECT_EQ(stored, (BoxRect{10, 40, 40, 22}));
}

TEST_F(PlacementFrameTest, FollowsTheRecordWhenItIsReloadedInPlace) {
    stored = {7, 8, 120, 60};
    EXPECT_EQ(frame.rect(), (BoxRect{7, 8, 120, 60}));
    EXPECT_EQ(frame.hit_test(110, 70), MODE_RESIZE);
}

TEST_F(PlacementFrameTest, DefaultOnlyForANeverPlacedBox) {
    frame.default_if_unset(1, 2, 3, 4);
    EXPECT_EQ(stored, (BoxRect{100, 50, 300, 22}));
    stored = {};
    frame.default_if_unset(1, 2, 300, 40);
    EXPECT_EQ(stored, (BoxRect{1, 2, 300, 40}));
}

TEST_F(PlacementFrameTest, PictureHasCaptionStripOutlineAndGrip) {
    stored.h = 40;
    const imaging::RgbImage img = frame.render(imaging::Font::builtin(CAPTION_FONT_PX));
    const int w = 300, b = CAPTION_H + 40;
    ASSERT_EQ(img.width(), w);
    ASSERT_EQ(img.height(), b);

    EXPECT_EQ(img.at(w - 1, 0), CAPTION_FILL);
    EXPECT_EQ(img.at(2, CAPTION_H - 1), CAPTION_FILL);
    int caption_ink = 0;
    for (int y = 0; y < CAPTION_H; ++y)
        for (int x = 6; x < w; ++x) caption_ink += img.at(x, y) != CAPTION_FILL;
    EXPECT_GT(caption_ink, 20) << "the caption is written in the strip";
    for (int y = 0; y < CAPTION_H; ++y) EXPECT_EQ(img.at(0, y), CAPTION_FILL) << "text starts right of the edge";

    EXPECT_EQ(img.at(0, CAPTION_H), POTION_TINT) << "the outline starts one pixel in";
    for (const auto& [x, y] : {std::pair{1, 19}, {2, 20}, {w - 2, b - 2}, {w - 3, b - 3}, {150, 19}, {1, 40}})
        EXPECT_EQ(img.at(x, y), OUTLINE_INK) << "outline at " << x << ", " << y;
    EXPECT_EQ(img.at(150, 30), POTION_TINT) << "the box is the tint";

    EXPECT_EQ(img.at(w - 10, b - 9), OUTLINE_INK) << "long grip line";
    EXPECT_EQ(img.at(w - 7, b - 6), OUTLINE_INK) << "short grip line";
    EXPECT_EQ(img.at(w - 30, b - 10), POTION_TINT);
}

}  // namespace
}  // namespace vessik::buff_tracker
