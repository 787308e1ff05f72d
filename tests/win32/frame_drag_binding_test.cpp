/*
 * Tests a drag binding on a real popup window by posting mouse messages and pumping the queue, so
 * the binding sees them as the system would deliver them. Each pointer position is given on screen
 * and turned into client coordinates through wherever the window stands at that moment. The
 * callbacks keep the dragged value as an offset from LEFT and TOP, and every reported move
 * repositions the window by that offset. use_map_form swaps in the map's callback set, which the
 * last test does partway through its table.
 */
#include "win32/frame_drag_binding.hpp"

#include <windows.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/capture_loss.hpp"
#include "support/child_process.hpp"
#include "support/test_window.hpp"

namespace vessik::win32 {
namespace {

// A window at a known place whose drag moves a pair of values, fed by real posted mouse
// messages through its own message queue.
class FrameDragBindingTest : public ::testing::Test {
protected:
    // The window starts at (LEFT, TOP), and follow() keeps it at LEFT + value_.x, TOP + value_.y,
    // so value_ is also the window's offset from here.
    static constexpr int LEFT = 200;
    static constexpr int TOP = 150;

    void SetUp() override {
        MoveDragCallbacks callbacks;
        // Hands the binding value_ as the origin of the drag, which apply() later unwraps with
        // any_cast<POINT>.
        callbacks.read_origin = [this](const std::string&) { return DragOrigin(value_); };
        callbacks.apply = [this](const std::string& mode, const DragOrigin& origin, int dx, int dy) {
            apply(mode, origin, dx, dy);
        };
        callbacks.moved = [this](const std::string&) { follow(); };
        callbacks.commit = [this] { ++commits_; };
        callbacks.is_unlocked = [this] { return unlocked_; };
        // binding_ is an optional so use_map_form can replace the binding with one built from the
        // map's callbacks.
        binding_.emplace(FrameDrag(std::move(callbacks)));

        // Every window message goes to whichever binding binding_ holds at the time, so
        // re-emplacing it switches the window to the new one.
        window_.on_message = [this](UINT m, WPARAM w, LPARAM l) {
            return binding_->on_message(window_.handle(), m, w, l);
        };
        // A 120 by 80 popup at (LEFT, TOP); an empty string from create means it succeeded.
        ASSERT_EQ(window_.create(test::popup_options(L"Vessik drag test", LEFT, TOP, 120, 80)), "");
    }

    void apply(const std::string& mode, const DragOrigin& origin, int dx, int dy) {
        const POINT o = std::any_cast<POINT>(origin);
        // The new value is the origin read at the press plus the total offset, not the previous
        // value plus the latest step, so repeated moves cannot add up errors.
        value_ = {o.x + dx, o.y + dy};
        modes_.push_back(mode);
    }
    // Moves the window with the drag, as the panels do: the offsets must not drift.
    void follow() {
        // SWP_NOSIZE makes the 0, 0 size arguments ignored; only the position changes.
        SetWindowPos(window_.handle(), nullptr, LEFT + value_.x, TOP + value_.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The same drag in the world map's form, whose press and release without travel is a click.
    void use_map_form() {
        MapDragCallbacks callbacks;
        // Every press lands on the move mode, so map presses and drags behave like the move form
        // apart from clicks.
        callbacks.hit_test = [](int, int) { return std::string(MODE_MOVE); };
        callbacks.read_origin = [this](const std::string&) { return DragOrigin(value_); };
        callbacks.apply = [this](const std::string& mode, const DragOrigin& origin, int dx, int dy) {
            apply(mode, origin, dx, dy);
        };
        callbacks.moved = [this](const std::string&) { follow(); };
        callbacks.commit = [this](const std::string&) { ++commits_; };
        callbacks.on_click = [this](int, int, const std::string&) { ++clicks_; };
        // Replaces the move-form binding for the rest of the test; the window's on_message lambda
        // picks it up on its next message.
        binding_.emplace(FrameDrag(std::move(callbacks)));
    }
    RECT place() const {
        RECT r{};
        GetWindowRect(window_.handle(), &r);
        return r;
    }

    // Posts a mouse message at a client position and runs the queue.
    void post(UINT message, int client_x, int client_y, WPARAM buttons) {
        // Posting rather than sending runs the message through the queue like real input;
        // MAKELPARAM packs the client x and y as the binding reads them.
        PostMessageW(window_.handle(), message, buttons, MAKELPARAM(client_x, client_y));
        test::pump_messages();
    }
    // Client coordinates of a screen point, through the window's place now.
    POINT client_of(int screen_x, int screen_y) {
        POINT p{screen_x, screen_y};
        // Uses the window's current place, so after follow() has moved it, the same screen point
        // gives different client coordinates, as a real pointer that stayed put would.
        ScreenToClient(window_.handle(), &p);
        return p;
    }
    void press_at_screen(int x, int y) {
        const POINT c = client_of(x, y);
        post(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
    }
    void move_to_screen(int x, int y) {
        const POINT c = client_of(x, y);
        post(WM_MOUSEMOVE, c.x, c.y, MK_LBUTTON);
    }
    void release_at_screen(int x, int y) {
        const POINT c = client_of(x, y);
        post(WM_LBUTTONUP, c.x, c.y, 0);
    }

    test::TestWindow window_;
    std::optional<FrameDragBinding> binding_;
    // The window's offset from (LEFT, TOP), written only by apply().
    POINT value_{0, 0};
    std::vector<std::string> modes_;
    int commits_ = 0;
    int clicks_ = 0;
    // Read by is_unlocked on each press; setting it false makes the binding refuse the press.
    bool unlocked_ = true;
};

using test::give_back;
using test::Loss;
using test::LossCase;
using test::LOSSES;
using test::lose_capture;

TEST_F(FrameDragBindingTest, DragFollowsThePointerFromThePressAndCommitsOnce) {
    press_at_screen(LEFT + 10, TOP + 10);
    EXPECT_EQ(GetCapture(), window_.handle());
    move_to_screen(LEFT + 13, TOP + 13);  // under the threshold
    EXPECT_EQ(value_.x, 0);
    move_to_screen(LEFT + 40, TOP + 25);
    // The move to (+40, +25) sets value_ to (30, 15) and shifts the window, so this last point
    // reaches the binding at client (40, 35); the value must still come out as screen travel from
    // the press: 70 - 10 = 60 and 60 - 10 = 50.
    move_to_screen(LEFT + 70, TOP + 60);  // the window moved with the last step
    EXPECT_EQ(value_.x, 60);
    EXPECT_EQ(value_.y, 50);
    release_at_screen(LEFT + 70, TOP + 60);
    EXPECT_EQ(commits_, 1);
    EXPECT_EQ(GetCapture(), nullptr);
    for (const auto& mode : modes_) EXPECT_EQ(mode, "move");

    RECT r{};
    GetWindowRect(window_.handle(), &r);
    EXPECT_EQ(r.left, LEFT + 60);
    EXPECT_EQ(r.top, TOP + 50);
}

TEST_F(FrameDragBindingTest, WobbleUnderTheThresholdIsNoDrag) {
    press_at_screen(LEFT + 10, TOP + 10);
    move_to_screen(LEFT + 13, TOP + 13);
    release_at_screen(LEFT + 13, TOP + 13);
    EXPECT_EQ(value_.x, 0);
    EXPECT_EQ(value_.y, 0);
    EXPECT_EQ(commits_, 0);
}

TEST_F(FrameDragBindingTest, MotionWithoutTheButtonHeldIsIgnored) {
    press_at_screen(LEFT + 10, TOP + 10);
    const POINT c = client_of(LEFT + 50, TOP + 50);
    // wParam 0 means no button is down, so this move does not drag even though the press is still
    // pending.
    post(WM_MOUSEMOVE, c.x, c.y, 0);
    EXPECT_EQ(value_.x, 0);
    release_at_screen(LEFT + 10, TOP + 10);
    EXPECT_EQ(commits_, 0);
}

TEST_F(FrameDragBindingTest, LockedWidgetTakesNoCaptureAndDoesNotMove) {
    unlocked_ = false;
    press_at_screen(LEFT + 10, TOP + 10);
    EXPECT_EQ(GetCapture(), nullptr);
    move_to_screen(LEFT + 60, TOP + 60);
    release_at_screen(LEFT + 60, TOP + 60);
    EXPECT_EQ(value_.x, 0);
    EXPECT_EQ(commits_, 0);
}

// Dragging 20 pixels right, then letting another window take the capture, must commit once and end
// the press.
TEST_F(FrameDragBindingTest, LosingTheCaptureMidDragCommitsWhatWasDragged) {
    press_at_screen(LEFT + 10, TOP + 10);
    move_to_screen(LEFT + 30, TOP + 10);
    ASSERT_EQ(value_.x, 20);
    test::TestWindow other;
    ASSERT_EQ(other.create(test::popup_options(L"Vessik capture thief", 800, 500, 50, 50)), "");
    SetCapture(other.handle());
    test::pump_messages();
    EXPECT_EQ(commits_, 1);
    EXPECT_FALSE(binding_->drag().pressed());
    // Undoes the capture given to the other window so later tests start without it.
    ReleaseCapture();
}

TEST_F(FrameDragBindingTest, APressThatLosesTheMouseEndsThereAndNothingAfterMovesTheWindow) {
    test::TestWindow thief;
    ASSERT_EQ(thief.create(test::popup_options(L"Vessik capture thief", 800, 500, 50, 50)), "");
    // Runs two forms, two press states and every entry in LOSSES; once map_form turns true the map
    // binding stays for the remaining cases.
    for (const bool map_form : {false, true}) {
        for (const bool dragged : {false, true}) {
            for (const LossCase& c : LOSSES) {
                SCOPED_TRACE(std::string(map_form ? "map form, " : "move form, ") +
                             (dragged ? "dragging: " : "pressed: ") + c.name);
                value_ = {0, 0};
                commits_ = 0;
                clicks_ = 0;
                if (map_form) use_map_form();
                // With value_ reset, this puts the window back at (LEFT, TOP), so the press lands
                // at client (10, 10).
                follow();
                press_at_screen(LEFT + 10, TOP + 10);
                ASSERT_EQ(GetCapture(), window_.handle());
                // Travel of (20, 5) from the press, which passes the threshold and sets value_ to
                // (20, 5).
                if (dragged) move_to_screen(LEFT + 30, TOP + 15);
                const RECT kept = place();

                lose_capture(window_.handle(), c.loss, thief.handle());
                EXPECT_FALSE(binding_->drag().pressed());
                EXPECT_NE(GetCapture(), window_.handle());
                // What was dragged stays where it got to and is saved, as a release would.
                EXPECT_EQ(commits_, dragged ? 1 : 0);

                // The next hover, then the button still held after the prompt: no press, no move.
                const POINT away = client_of(LEFT + 90, TOP + 70);
                post(WM_MOUSEMOVE, away.x, away.y, 0);
                // A move with the button flag set after the loss must not start a drag, since no
                // press reached this window afterwards.
                post(WM_MOUSEMOVE, away.x + 20, away.y + 20, MK_LBUTTON);
                post(WM_LBUTTONUP, away.x + 20, away.y + 20, 0);
                const RECT after = place();
                EXPECT_EQ(after.left, kept.left);
                EXPECT_EQ(after.top, kept.top);
                EXPECT_EQ(value_.x, dragged ? 20 : 0);
                EXPECT_EQ(value_.y, dragged ? 5 : 0);
                EXPECT_EQ(commits_, dragged ? 1 : 0) << "saved once";
                EXPECT_EQ(clicks_, 0) << "a press taken away is no click";
                // Restores the window's enabled state and frees any capture before the next case.
                give_back(window_.handle(), c.loss);
            }
        }
    }
}

}  // namespace
}  // namespace vessik::win32
