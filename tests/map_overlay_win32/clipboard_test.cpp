// The clipboard under Wine: a text goes in as UTF-16 and comes back whole; a clipboard
// held by another thread gives a reason, not a crash.
#include "map_overlay/win32/clipboard.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace vessik::map {
namespace {

using namespace std::chrono_literals;

TEST(Clipboard, TextsComeBackWhole) {
    for (const char* text : {"150 N by 1069 E", "", "≈ Ødegård · 北"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(copy_to_clipboard(nullptr, text), std::nullopt);
        EXPECT_EQ(clipboard_text(nullptr), std::optional<std::string>(text));
    }
    // Stored as UTF-16 for every program.
    ASSERT_EQ(copy_to_clipboard(nullptr, "≈ 1"), std::nullopt);
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(data)), L"\u2248 1");
    GlobalUnlock(data);
    CloseClipboard();
}

TEST(Clipboard, AClipboardHeldElsewhereGivesAReason) {
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        // Held by a window of another thread, as a clipboard manager would hold it.
        const HWND window = CreateWindowExW(0, L"STATIC", L"holder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        if (window != nullptr && OpenClipboard(window)) {
            held = true;
            while (!release) std::this_thread::sleep_for(5ms);
            CloseClipboard();
        }
        if (window != nullptr) DestroyWindow(window);
    });
    for (int i = 0; i < 200 && !held; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(held);
    const std::optional<std::string> error = copy_to_clipboard(nullptr, "x");
    release = true;
    holder.join();
    EXPECT_EQ(error, std::optional<std::string>("the clipboard is in use by another program"));
    EXPECT_EQ(copy_to_clipboard(nullptr, "after"), std::nullopt);
}

}  // namespace
}  // namespace vessik::map
