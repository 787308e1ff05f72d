// The cog pill's press when the mouse is taken away before the release (Alt+Tab, a UAC
// prompt): the press ends there, a drag so far is kept and saved, and nothing after it
// moves the pill or counts as a click.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "overlay_pack/pill_art.hpp"
#include "overlay_pack/win32/cog_window.hpp"
#include "support/capture_loss.hpp"
#include "support/child_process.hpp"
#include "support/test_window.hpp"
#include "win32/system_fonts.hpp"

namespace vessik::pack {
namespace {

using test::Loss;
using test::LossCase;
using test::LOSSES;

class CogCaptureTest : public ::testing::Test {
protected:
    static constexpr int LEFT = 200;
    static constexpr int TOP = 150;

    void SetUp() override {
        font_.emplace(pill_font(win32::system_fonts_dir()));
        ASSERT_EQ(thief_.create(test::popup_options(L"Vessik capture thief", 800, 500, 50, 50)), "");
    }

    // A fresh pill at (LEFT, TOP), shown, with every hook counted.
    void make_pill() {
        cog_ = std::make_unique<CogWindow>();
        CogHooks hooks;
        hooks.open_settings = [this] { ++clicks_; };
        hooks.character_menu = [this](int, int) { ++clicks_; };
        hooks.moved = [](int, int) {};
        hooks.drag_ended = [this] { ++saves_; };
        ASSERT_EQ(cog_->create(LEFT, TOP, std::optional<imaging::RgbaImage>{}, *font_, std::move(hooks)), "");
        cog_->show();
        clicks_ = 0;
        saves_ = 0;
    }

    // A mouse message at a screen point, through the pill's place now.
    void send(UINT message, int screen_x, int screen_y, WPARAM buttons) {
        POINT p{screen_x, screen_y};
        ScreenToClient(cog_->handle(), &p);
        SendMessageW(cog_->handle(), message, buttons, MAKELPARAM(p.x, p.y));
    }

    void lose_capture(Loss loss) { test::lose_capture(cog_->handle(), loss, thief_.handle()); }

    std::optional<imaging::Font> font_;
    test::TestWindow thief_;
    std::unique_ptr<CogWindow> cog_;
    int clicks_ = 0;
    int saves_ = 0;
};

TEST_F(CogCaptureTest, APressThatLosesTheMouseEndsThereAndNothingAfterMovesThePill) {
    for (const bool dragged : {false, true}) {
        for (const LossCase& c : LOSSES) {
            SCOPED_TRACE(std::string(dragged ? "dragging: " : "pressed: ") + c.name);
            make_pill();
            const int px = LEFT + 10;  // over the icon
            const int py = TOP + 19;
            send(WM_LBUTTONDOWN, px, py, MK_LBUTTON);
            ASSERT_EQ(GetCapture(), cog_->handle());
            if (dragged) {
                send(WM_MOUSEMOVE, px + 20, py + 5, MK_LBUTTON);
                ASSERT_TRUE(cog_->dragging());
            }
            const POINT kept = cog_->position();
            EXPECT_EQ(kept.x, dragged ? LEFT + 20 : LEFT);

            lose_capture(c.loss);
            EXPECT_FALSE(cog_->dragging());
            EXPECT_NE(GetCapture(), cog_->handle());
            // The place the drag got to is kept and saved, as a release would.
            EXPECT_EQ(saves_, dragged ? 1 : 0);

            // The next hover, then the button still held after the prompt, then a release
            // over the icon: no move and no click.
            send(WM_MOUSEMOVE, px + 90, py + 60, 0);
            send(WM_MOUSEMOVE, px + 110, py + 80, MK_LBUTTON);
            const POINT icon{cog_->position().x + 10, cog_->position().y + 19};
            send(WM_LBUTTONUP, icon.x, icon.y, 0);
            EXPECT_EQ(cog_->position().x, kept.x);
            EXPECT_EQ(cog_->position().y, kept.y);
            RECT r{};
            GetWindowRect(cog_->handle(), &r);
            EXPECT_EQ(r.left, kept.x);
            EXPECT_EQ(r.top, kept.y);
            EXPECT_EQ(saves_, dragged ? 1 : 0) << "saved once";
            EXPECT_EQ(clicks_, 0) << "a press taken away is no click";

            test::give_back(cog_->handle(), c.loss);
        }
    }
}

TEST_F(CogCaptureTest, AHoverWithoutTheButtonNeverMovesThePill) {
    make_pill();
    // A press whose release went missing without a word: only the button state says so.
    send(WM_LBUTTONDOWN, LEFT + 10, TOP + 19, MK_LBUTTON);
    send(WM_MOUSEMOVE, LEFT + 80, TOP + 60, 0);
    EXPECT_EQ(cog_->position().x, LEFT);
    EXPECT_EQ(cog_->position().y, TOP);
    EXPECT_FALSE(cog_->dragging());
    ReleaseCapture();
}

}  // namespace
}  // namespace vessik::pack
