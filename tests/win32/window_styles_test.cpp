/*
 * Tests the extended-style setters on a real popup window. A table gives each setter a starting
 * style and the four bits it should leave set among layered, click-through, tool and no-activate.
 * WS_EX_ACCEPTFILES is added to every start to show that bits outside those four are kept. The
 * fixture creates the window in SetUp, and start_with overwrites the whole extended style before
 * each case, so a case starts from its own style and not from the previous case's result. Further
 * tests check the probe's opacity, topmost without moving, refusal of a null window, and resolving
 * a child to its top-level window.
 */
#include "win32/window_styles.hpp"

#include "win32/client_window.hpp"

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/test_window.hpp"

namespace vessik::win32 {
namespace {

using test::TestWindow;

constexpr DWORD LAYERED = WS_EX_LAYERED;
constexpr DWORD TRANSPARENT_ = WS_EX_TRANSPARENT;
constexpr DWORD TOOL = WS_EX_TOOLWINDOW;
constexpr DWORD NOACTIVATE = WS_EX_NOACTIVATE;
// A bit no setter names: it must survive every setter untouched.
constexpr DWORD UNRELATED = WS_EX_ACCEPTFILES;
// Expected values are compared under this mask only; UNRELATED stays out of it so that it is
// checked on its own.
constexpr DWORD KIND_BITS = LAYERED | TRANSPARENT_ | TOOL | NOACTIVATE;

struct StyleCase {
    const char* kind;
    bool (*apply)(HWND);
    DWORD start;
    DWORD expected;  // the four bits the table is about, after the setter
};

// These adapters bind the locked flag, so the two-argument setter fits the table's bool(HWND)
// pointer.
bool hotkey_locked(HWND w) { return set_hotkey_overlay_styles(w, true); }
bool hotkey_unlocked(HWND w) { return set_hotkey_overlay_styles(w, false); }

class WindowStyles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(window_.create(test::popup_options(L"Vessik style test")), "");
    }
    DWORD ex_style() const {
        return static_cast<DWORD>(GetWindowLongW(window_.handle(), GWL_EXSTYLE));
    }
    // The whole extended style is replaced, then read back to confirm the write took for the bits
    // the tests look at. A failing ASSERT here returns only from this helper, not from the calling
    // test.
    void start_with(DWORD style) {
        SetWindowLongW(window_.handle(), GWL_EXSTYLE, static_cast<LONG>(style));
        ASSERT_EQ(ex_style() & (KIND_BITS | UNRELATED), style);
    }
    TestWindow window_;
};

TEST_F(WindowStyles, EachKindAddsAndRemovesExactlyItsBits) {
    const StyleCase cases[] = {
        {"readout from plain", set_readout_styles, 0, LAYERED | TRANSPARENT_ | TOOL | NOACTIVATE},
        {"readout sets click-through", set_readout_styles, LAYERED | TOOL,
         LAYERED | TRANSPARENT_ | TOOL | NOACTIVATE},
        {"grabbable clears click-through", set_grabbable_styles, KIND_BITS,
         LAYERED | TOOL | NOACTIVATE},
        {"probe from plain", set_probe_styles, 0, LAYERED | TRANSPARENT_ | TOOL | NOACTIVATE},
        {"party panel clears click-through", set_party_panel_styles, TRANSPARENT_,
         LAYERED | TOOL | NOACTIVATE},
        {"party panel from plain", set_party_panel_styles, 0, LAYERED | TOOL | NOACTIVATE},
        {"map window takes focus", set_map_window_styles, KIND_BITS, LAYERED | TOOL},
        {"map window from plain", set_map_window_styles, 0, TOOL},
        {"puck", set_small_window_styles, TRANSPARENT_ | LAYERED, LAYERED | TOOL | NOACTIVATE},
        {"hotkey locked", hotkey_locked, 0, LAYERED | TRANSPARENT_ | TOOL | NOACTIVATE},
        {"hotkey unlocked", hotkey_unlocked, KIND_BITS, LAYERED | TOOL | NOACTIVATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Every start includes UNRELATED so the check after the setter can show that the bit
        // survived.
        start_with(c.start | UNRELATED);
        ASSERT_TRUE(c.apply(window_.handle()));
        EXPECT_EQ(ex_style() & KIND_BITS, c.expected);
        EXPECT_EQ(ex_style() & UNRELATED, UNRELATED);
    }
}

TEST_F(WindowStyles, ProbeIsFullyOpaqueOnceLayered) {
    start_with(0);
    ASSERT_TRUE(set_probe_styles(window_.handle()));
    // Full opacity means alpha 255 with LWA_ALPHA among the flags; the colour key is read but not
    // checked.
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window_.handle(), &key, &alpha, &flags));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(flags & LWA_ALPHA, static_cast<DWORD>(LWA_ALPHA));
}

// The window rectangle is compared before and after, so a setter that moved or resized the window
// while making it topmost would fail.
TEST_F(WindowStyles, TopmostIsSetWithoutMovingOrResizing) {
    RECT before{};
    GetWindowRect(window_.handle(), &before);
    ASSERT_TRUE(set_topmost(window_.handle()));
    EXPECT_TRUE(ex_style() & WS_EX_TOPMOST);
    RECT after{};
    GetWindowRect(window_.handle(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(WindowStyles, SettersRefuseNoWindow) {
    EXPECT_FALSE(set_readout_styles(nullptr));
    EXPECT_FALSE(set_probe_styles(nullptr));
}

TEST(ResolveToplevel, InnerSurfaceResolvesToItsTopLevelWindow) {
    TestWindow top;
    ASSERT_EQ(top.create(test::popup_options(L"Vessik top-level")), "");
    // A child STATIC control stands in for an inner surface of the top-level window.
    const HWND inner = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                       top.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(resolve_toplevel_hwnd(inner), top.handle());
    EXPECT_EQ(resolve_toplevel_hwnd(top.handle()), top.handle());
    // A null handle must come back null rather than resolve to some window.
    EXPECT_EQ(resolve_toplevel_hwnd(nullptr), nullptr);
}

}  // namespace
}  // namespace vessik::win32
