/*
 * Tests BaseWindow through TestWindow, whose on_message hook records what the window receives,
 * along with the error-text and UTF-8/UTF-16 helpers it relies on. A window's lifetime is tied to
 * its object in both directions. Destroying the object destroys the window. Destroying the window
 * from outside empties the object, which can then create a new window. create returns an empty
 * string on success and a describe_failure text on failure.
 */
#include "win32/base_window.hpp"

#include <gtest/gtest.h>

#include "support/test_window.hpp"
#include "win32/errors.hpp"
#include "win32/text.hpp"

namespace vessik::win32 {
namespace {

using test::TestWindow;

TEST(BaseWindow, ObjectSeesItsFirstMessagesAndOwnsTheWindow) {
    std::vector<UINT> seen;
    // Kept outside the block so IsWindow can still be asked about the handle after the object is
    // gone.
    HWND handle = nullptr;
    {
        TestWindow window;
        // Set before create, because WM_CREATE is delivered during the create call itself.
        window.on_message = [&](UINT m, WPARAM, LPARAM) {
            seen.push_back(m);
            return false;
        };
        ASSERT_EQ(window.create(test::popup_options(L"Vessik base window")), "");
        handle = window.handle();
        EXPECT_EQ(TestWindow::from_handle(handle), &window);
        EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_CREATE)), seen.end());
    }
    EXPECT_FALSE(IsWindow(handle)) << "the window goes with its object";
}

TEST(BaseWindow, WindowDestroyedFromOutsideLetsGoOfItsHandle) {
    TestWindow window;
    bool destroyed = false;
    window.on_message = [&](UINT m, WPARAM, LPARAM) {
        if (m == WM_DESTROY) destroyed = true;
        return false;
    };
    ASSERT_EQ(window.create(test::popup_options(L"Vessik base window")), "");
    DestroyWindow(window.handle());
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_FALSE(window);
    // The object can make a new window afterwards.
    ASSERT_EQ(window.create(test::popup_options(L"Vessik base window again")), "");
    EXPECT_TRUE(IsWindow(window.handle()));
}

TEST(BaseWindow, FailedCreationSaysWhy) {
    TestWindow window;
    WindowOptions options = test::popup_options(L"Vessik orphan");
    options.style = WS_CHILD;
    options.parent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xDEAD0));  // no such window
    const std::string failure = window.create(options);
    // The bogus parent makes CreateWindowExW fail with ERROR_INVALID_WINDOW_HANDLE (1400), and
    // describe_failure formats that failure.
    EXPECT_TRUE(failure.starts_with("CreateWindowExW failed (error 1400: ")) << failure;
    EXPECT_FALSE(window);
}

TEST(SystemErrorText, KnownAndUnknownCodes) {
    // Windows says "Access is denied.", Wine "Access denied.": only the shape is fixed.
    const std::string denied = system_error_text(ERROR_ACCESS_DENIED);
    EXPECT_NE(denied.find("denied."), std::string::npos) << denied;
    EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos) << "no line break left";
    // A code with no system text falls back to "error" followed by the code in decimal, since
    // 0x2BADF00D is 732819469.
    EXPECT_EQ(system_error_text(0x2BADF00D), "error 732819469");
    EXPECT_EQ(describe_failure("CreateMutexW", ERROR_ACCESS_DENIED),
              "CreateMutexW failed (error 5: " + denied + ")");
}

TEST(TextConversion, RoundTripsAndReplacesBrokenInput) {
    const std::string samples[] = {"", "plain", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x97\xba"};
    for (const auto& s : samples) EXPECT_EQ(to_utf8(to_wide(s)), s);
    EXPECT_EQ(to_wide("\xc3\xa9"), L"\u00e9");
    // The literal is split so that b is not read as part of the \xff escape, and the invalid byte
    // becomes U+FFFD.
    EXPECT_EQ(to_wide("a\xff" "b"), L"a\ufffd" L"b");
    EXPECT_EQ(to_utf8(std::wstring(L"x\xd800y")), "x\xef\xbf\xbdy") << "a lone surrogate";
}

}  // namespace
}  // namespace vessik::win32
