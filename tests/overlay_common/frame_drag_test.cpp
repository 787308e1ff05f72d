/*
 * Checks FrameDrag in its two forms. The move form uses a 4-pixel threshold, an unlock check at
 * the press, an optional hit test (mode "move" without one) and a commit with no argument. The map
 * form uses a 3-pixel threshold, a required hit test, a commit that takes the mode and an optional
 * click. A press picks the mode and reads the origin once. Once motion passes the threshold, every
 * motion applies offsets measured from the press. A release commits only when a drag began, or in
 * the map form reports a click when it did not. interrupt ends a press without a click.
 */
#include "overlay_common/frame_drag.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vessik {
namespace {

using Events = std::vector<std::string>;

// Margins measured from the right and top, so a rightward move shrinks right while a downward move
// grows top.
struct Margins {
    int right, top;
};

// Records every callback; the "owner" moves a panel whose margins start at (40, 40).
struct Owner {
    Events events;
    bool unlocked = true;
    Margins margins{40, 40};
    int hit_tests = 0;

    DragOrigin read_origin(const std::string& mode) {
        events.push_back("origin " + mode);
        return margins;
    }
    void apply(const std::string& mode, const DragOrigin& origin, int dx, int dy) {
        // any_cast throws if the origin holds anything other than Margins.
        const auto start = std::any_cast<Margins>(origin);
        margins = {start.right - dx, start.top + dy};
        events.push_back(fmt::format("apply {} {} {}", mode, dx, dy));
    }
    std::string hit(int x, int y) {
        ++hit_tests;
        // Window coordinates beyond (90, 90) count as the corner grip.
        return x > 90 && y > 90 ? "resize" : "move";
    }

    FrameDrag move_form(bool with_hit_test = false) {
        MoveDragCallbacks c{
            .read_origin = [this](const std::string& m) { return read_origin(m); },
            .apply = [this](const std::string& m, const DragOrigin& o, int dx, int dy) { apply(m, o, dx, dy); },
            .moved = [this](const std::string& m) { events.push_back("moved " + m); },
            .commit = [this] { events.push_back("commit"); },
            .is_unlocked = [this] { return unlocked; },
        };
        if (with_hit_test) c.hit_test = [this](int x, int y) { return hit(x, y); };
        return FrameDrag(std::move(c));
    }

    FrameDrag map_form(bool with_click = true) {
        MapDragCallbacks c{
            .hit_test = [](int, int) { return std::string(MODE_PAN); },
            .read_origin = [this](const std::string& m) { return read_origin(m); },
            .apply = [this](const std::string& m, const DragOrigin& o, int dx, int dy) { apply(m, o, dx, dy); },
            .moved = [this](const std::string& m) { events.push_back("moved " + m); },
            .commit = [this](const std::string& m) { events.push_back("commit " + m); },
        };
        if (with_click)
            c.on_click = [this](int x, int y, const std::string& m) { events.push_back(fmt::format("click {} {} {}", x, y, m)); };
        return FrameDrag(std::move(c));
    }
};

TEST(FrameDragMoveForm, WobbleBelowFourPixelsIsNotADrag) {
    Owner owner;
    FrameDrag drag = owner.move_form();
    EXPECT_EQ(drag.threshold(), 4);
    drag.press(500, 300, 10, 10);
    // Each axis moves 3, below 4, so there is no drag even though the diagonal distance is over 4.
    // The origin was still read at the press.
    drag.motion(503, 303);
    drag.release();
    EXPECT_EQ(owner.events, Events{"origin move"});
}

TEST(FrameDragMoveForm, FourPixelsStartTheDragAndReleaseCommitsOnce) {
    Owner owner;
    FrameDrag drag = owner.move_form();
    drag.press(500, 300, 10, 10);
    drag.motion(500, 304);
    drag.motion(490, 305);
    drag.release();
    drag.release();
    // A dy of 4 starts the drag. Later motion is measured from the press, giving right = 40 −
    // (−10) = 50 and top = 40 + 5 = 45. The second release commits nothing more.
    EXPECT_EQ(owner.events, (Events{"origin move", "apply move 0 4", "moved move", "apply move -10 5", "moved move", "commit"}));
    EXPECT_EQ(owner.margins.right, 50);
    EXPECT_EQ(owner.margins.top, 45);
}

TEST(FrameDragMoveForm, OffsetsAreFromThePressAndAReturnStillCommits) {
    Owner owner;
    FrameDrag drag = owner.move_form();
    drag.press(500, 300, 10, 10);
    drag.motion(520, 300);
    drag.motion(501, 300);  // back inside the threshold: applies once the drag has begun
    drag.motion(500, 300);
    drag.release();
    EXPECT_EQ(owner.margins.right, 40);
    EXPECT_EQ(owner.margins.top, 40);
    EXPECT_EQ(owner.events.back(), "commit");
    // The last motion brings the net offset to zero, and the commit still follows.
    EXPECT_EQ(owner.events[owner.events.size() - 3], "apply move 0 0");
}

TEST(FrameDragMoveForm, ModeIsDecidedOnceAtThePress) {
    Owner owner;
    FrameDrag drag = owner.move_form(true);
    drag.press(600, 400, 95, 95);  // in the corner grip
    drag.motion(550, 350);          // the pointer leaves the grip
    drag.release();
    // The hit test runs once, at the press, on the window coordinates (95, 95).
    EXPECT_EQ(owner.hit_tests, 1);
    EXPECT_EQ(owner.events, (Events{"origin resize", "apply resize -50 -50", "moved resize", "commit"}));
}

TEST(FrameDragMoveForm, LockedPressIsIgnoredAndSoIsWhatFollows) {
    Owner owner;
    owner.unlocked = false;
    FrameDrag drag = owner.move_form();
    drag.press(500, 300, 10, 10);
    owner.unlocked = true;
    drag.motion(550, 300);
    drag.release();
    // The lock is checked at the press: a locked press reads no origin, and unlocking later does
    // not revive it.
    EXPECT_TRUE(owner.events.empty());
}

TEST(FrameDragMoveForm, LockingMidDragStopsMotionButTheReleaseCommits) {
    Owner owner;
    FrameDrag drag = owner.move_form();
    drag.press(500, 300, 10, 10);
    drag.motion(510, 300);
    owner.unlocked = false;
    drag.motion(530, 300);
    drag.release();
    // Motion after locking is ignored, but the drag that began still commits on release.
    EXPECT_EQ(owner.events, (Events{"origin move", "apply move 10 0", "moved move", "commit"}));
}

TEST(FrameDragMoveForm, NoOriginNoDrag) {
    Owner owner;
    FrameDrag drag(MoveDragCallbacks{
        .read_origin = [](const std::string&) { return DragOrigin{}; },
        .apply = [&](const std::string&, const DragOrigin&, int, int) { owner.events.push_back("apply"); },
        .moved = {},
        .commit = [&] { owner.events.push_back("commit"); },
        .is_unlocked = [] { return true; },
    });
    drag.press(0, 0, 0, 0);
    drag.motion(50, 50);
    drag.release();
    // An empty origin cancels the press, so neither apply nor commit runs.
    EXPECT_TRUE(owner.events.empty());
}

TEST(FrameDragMapForm, ThreePixelsStartAPan) {
    Owner owner;
    FrameDrag drag = owner.map_form();
    EXPECT_EQ(drag.threshold(), 3);
    drag.press(500, 300, 120, 80);
    // A dx of −3 reaches the map form's threshold of 3.
    drag.motion(497, 300);
    drag.release();
    EXPECT_EQ(owner.events, (Events{"origin pan", "apply pan -3 0", "moved pan", "commit pan"}));
}

TEST(FrameDragMapForm, PressAndReleaseWithinTwoPixelsIsAClickAtThePress) {
    Owner owner;
    FrameDrag drag = owner.map_form();
    drag.press(500, 300, 120, 80);
    drag.motion(502, 302);
    drag.release();
    // The click reports the press's window coordinates and mode, not where the pointer was
    // released.
    EXPECT_EQ(owner.events, (Events{"origin pan", "click 120 80 pan"}));

    Owner silent;
    FrameDrag no_click = silent.map_form(false);
    no_click.press(500, 300, 120, 80);
    no_click.release();
    // With no on_click set, a short press does nothing beyond reading the origin.
    EXPECT_EQ(silent.events, Events{"origin pan"});
}

// A press taken away before its release (the window lost the mouse): the drag so far stays
// and is committed once, a press that was no drag yet is no click, and nothing that follows
// without a new press moves anything.
TEST(FrameDrag, AnInterruptedPressKeepsTheDragSoFarAndIgnoresWhatFollows) {
    // right is 40 unless the drag began, when the 10-pixel travel gives 30.
    struct Case {
        const char* name;
        bool map_form;
        int travel;  // pointer travel along x before the interruption; 0: none
        Events events;
        int right;  // the owner's margin afterwards (the move form subtracts dx)
    };
    const Case cases[] = {
        {"move form, pressed only", false, 0, {"origin move"}, 40},
        {"move form, under the threshold", false, 3, {"origin move"}, 40},
        {"move form, dragging", false, 10, {"origin move", "apply move 10 0", "moved move", "commit"}, 30},
        {"map form, pressed only: no click", true, 0, {"origin pan"}, 40},
        {"map form, under the threshold: no click", true, 2, {"origin pan"}, 40},
        {"map form, dragging", true, 10, {"origin pan", "apply pan 10 0", "moved pan", "commit pan"}, 30},
    };
    for (const Case& c : cases) {
        Owner owner;
        FrameDrag drag = c.map_form ? owner.map_form() : owner.move_form();
        drag.press(500, 300, 120, 80);
        if (c.travel != 0) drag.motion(500 + c.travel, 300);
        drag.interrupt();
        EXPECT_FALSE(drag.pressed()) << c.name;
        EXPECT_FALSE(drag.dragging()) << c.name;
        // This motion after the interrupt must move nothing, and the release and second interrupt
        // after it must not commit again.
        drag.motion(600, 360);  // the next hover, or the button still held after a prompt
        drag.release();
        drag.interrupt();
        EXPECT_EQ(owner.events, c.events) << c.name;
        EXPECT_EQ(owner.margins.right, c.right) << c.name;
        EXPECT_EQ(owner.margins.top, 40) << c.name;
    }
}

}  // namespace
}  // namespace vessik
