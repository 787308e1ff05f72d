#include "win32/client_window.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/test_window.hpp"

namespace vessik::win32 {
namespace {

using namespace std::chrono_literals;
using test::TestWindow;

win32::WindowOptions client_options() {
    win32::WindowOptions o;
    o.title = std::wstring(WINDOW_TITLE);
    o.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    o.x = 120;
    o.y = 80;
    o.width = 640;
    o.height = 480;
    return o;
}

// `check` evaluated while `window` is in front (it is in front before and after the call).
// Without a window manager Wine may drop the foreground to the desktop after a change, so
// the window is put in front again until a check runs undisturbed.
template <typename F>
std::optional<bool> while_in_front(HWND window, F check) {
    std::optional<bool> result;
    test::wait_until(
        [&] {
            SetForegroundWindow(window);
            if (GetForegroundWindow() != window) return false;
            const bool value = check();
            if (GetForegroundWindow() != window) return false;
            result = value;
            return true;
        },
        10s);
    return result;
}

TEST(ClientWindow, NotRunningIsNothing) {
    ASSERT_EQ(find_window_by_title(), nullptr) << "a window titled Vessik Client already exists";
    EXPECT_FALSE(client_window_rect());
    EXPECT_FALSE(is_client_foreground());
}

TEST(ClientWindow, RectIsFrameIncludedAndEmptyWhileMinimised) {
    TestWindow client;
    ASSERT_EQ(client.create(client_options()), "");
    EXPECT_EQ(find_window_by_title(), client.handle());
    EXPECT_EQ(client_window_rect(), (ScreenRect{120, 80, 640, 480}));

    ShowWindow(client.handle(), SW_MINIMIZE);
    ASSERT_TRUE(test::wait_until([&] { return IsIconic(client.handle()) != FALSE; }, 5s));
    EXPECT_EQ(find_window_by_title(), client.handle()) << "a minimised client is still found";
    EXPECT_FALSE(client_window_rect());

    ShowWindow(client.handle(), SW_RESTORE);
    ASSERT_TRUE(test::wait_until([&] { return IsIconic(client.handle()) == FALSE; }, 5s));
    EXPECT_EQ(client_window_rect(), (ScreenRect{120, 80, 640, 480}));
}

TEST(ClientWindow, ForegroundFollowsTheFrontWindow) {
    TestWindow client, other;
    ASSERT_EQ(client.create(client_options()), "");
    ASSERT_EQ(other.create(test::popup_options(L"Vessik other program", 900, 100)), "");

    EXPECT_EQ(while_in_front(client.handle(), [] { return is_client_foreground(); }), true);
    EXPECT_EQ(while_in_front(other.handle(), [] { return is_client_foreground(); }), false);
    EXPECT_EQ(while_in_front(other.handle(), [] { return foreground_pid() == GetCurrentProcessId(); }),
              true);
}

// The visibility rule against real processes: this test process plays the pack (the
// parent); children play an overlay, an unrelated program and the game.
class ForegroundRule : public ::testing::Test {
protected:
    static test::ChildProcess start_child(const std::wstring& title) {
        test::ChildOptions options;
        options.arguments = {L"window", title};
        options.pipe_stdin = true;
        options.pipe_stdout = true;
        return test::ChildProcess::start(test::own_folder() / L"win32_test_child.exe", options);
    }
    static std::string ask(test::ChildProcess& child, const std::string& command) {
        if (!child.write_line(command)) return "<write failed>";
        return child.read_line(30s).value_or("<no answer>");
    }
    // The child's verdict once it sees `front_pid` in front. Wine settles the foreground
    // asynchronously across processes and, without a window manager, may hand it to the
    // desktop when X moves its input focus; so the wanted window is put in front again
    // before each try.
    template <typename Front>
    static std::string check_with_front(test::ChildProcess& child, DWORD front_pid, Front front) {
        const std::string tail = " fg=" + std::to_string(front_pid);
        std::string answer;
        test::wait_until(
            [&] {
                front();
                answer = ask(child, "check");
                return answer.ends_with(tail);
            },
            10s);
        return answer;
    }
};

TEST_F(ForegroundRule, OwnParentAndStranger) {
    test::ChildProcess overlay = start_child(L"Vessik test overlay");
    ASSERT_TRUE(overlay.started()) << overlay.failure();
    const auto ready = overlay.read_line(30s);
    ASSERT_TRUE(ready) << "the overlay child did not start";
    EXPECT_EQ(*ready, "ready " + std::to_string(overlay.pid()) + " " +
                          std::to_string(GetCurrentProcessId()))
        << "the child's parent is this test process";

    test::ChildProcess stranger = start_child(L"Vessik test stranger");
    ASSERT_TRUE(stranger.started()) << stranger.failure();
    ASSERT_TRUE(stranger.read_line(30s));

    TestWindow pack;
    ASSERT_EQ(pack.create(test::popup_options(L"Vessik test pack", 500, 300)), "");
    const std::string overlay_pid = std::to_string(overlay.pid());
    const std::string own_pid = std::to_string(GetCurrentProcessId());

    const auto front_pack = [&] { SetForegroundWindow(pack.handle()); };
    const auto front_overlay = [&] { ask(overlay, "front"); };
    const auto front_stranger = [&] { ask(stranger, "front"); };

    // The parent (the pack's settings window) in front keeps the overlay shown.
    EXPECT_EQ(check_with_front(overlay, GetCurrentProcessId(), front_pack),
              "show=1 live=1 fg=" + own_pid);

    // The overlay's own window in front.
    EXPECT_EQ(check_with_front(overlay, overlay.pid(), front_overlay),
              "show=1 live=1 fg=" + overlay_pid);
    // ...is a stranger to this process, whose parent it is not.
    EXPECT_TRUE(test::wait_until(
        [&] {
            front_overlay();
            return foreground_pid() == overlay.pid() && !overlay_may_show();
        },
        10s));

    // Another program in front hides the overlay.
    EXPECT_EQ(check_with_front(overlay, stranger.pid(), front_stranger),
              "show=0 live=0 fg=" + std::to_string(stranger.pid()));

    // The game in front shows it, though its process is neither.
    test::ChildProcess game = start_child(std::wstring(WINDOW_TITLE));
    ASSERT_TRUE(game.started()) << game.failure();
    ASSERT_TRUE(game.read_line(30s));
    EXPECT_EQ(check_with_front(overlay, game.pid(), [&] { ask(game, "front"); }),
              "show=1 live=1 fg=" + std::to_string(game.pid()));
    EXPECT_TRUE(game.write_line("quit"));
    EXPECT_EQ(game.wait(30s), 0u);

    EXPECT_TRUE(overlay.write_line("quit"));
    EXPECT_TRUE(stranger.write_line("quit"));
    EXPECT_EQ(overlay.wait(30s), 0u);
    EXPECT_EQ(stranger.wait(30s), 0u);
}

TEST(ParentProcess, UnknownProcessHasNoParent) {
    EXPECT_EQ(parent_process_id(0xFFFFFFF0u), 0u);
}

}  // namespace
}  // namespace vessik::win32
