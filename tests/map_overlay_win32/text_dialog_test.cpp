// The one-field dialog against its real window, under Wine: driven from a second thread of
// the test process with posted keys and clicks, as a user would, while ask_text() runs its
// own loop on the test's thread.
#include "map_overlay/win32/text_dialog.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_window.hpp"

namespace vessik::map {
namespace {

using namespace std::chrono_literals;

// The title is matched too, so each case finds only the dialog it opened.
HWND wait_for_dialog(const wchar_t* title) {
    for (int i = 0; i < 500; ++i) {
        if (const HWND found = FindWindowW(TEXT_DIALOG_CLASS, title); found != nullptr && IsWindowVisible(found))
            return found;
        std::this_thread::sleep_for(10ms);
    }
    return nullptr;
}

std::wstring text_of(HWND window) {
    wchar_t text[256]{};
    SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

// What the driving thread saw while the dialog was open.
struct Seen {
    bool found = false;
    std::wstring start_text;
    DWORD selection_end = 0;
    bool topmost = false;
    bool focus_in_field = false;
    bool owner_enabled = true;
};

// Runs ask_text on this thread while `act` drives the dialog from another.
std::optional<std::string> drive(HWND owner, const std::wstring& title_w, const std::string& title,
                                 const std::string& start, const std::function<void(HWND dialog, HWND field)>& act,
                                 Seen& seen) {
    std::thread driver([&] {
        const HWND dialog = wait_for_dialog(title_w.c_str());
        if (dialog == nullptr) return;
        seen.found = true;
        const HWND field = GetDlgItem(dialog, TEXT_DIALOG_ID_FIELD);
        seen.start_text = text_of(field);
        DWORD end = 0;
        // EM_GETSEL writes the selection's end through the LPARAM pointer. For "Old camp" that end
        // is 8, its full length.
        SendMessageW(field, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
        seen.selection_end = end;
        seen.topmost = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        // Focus is read from the dialog's GUI thread info, since GetFocus on the driver thread
        // would report only that thread's own focus.
        seen.focus_in_field = GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus == field;
        // Stays true when there is no owner, so it only means something for the owned case.
        if (owner != nullptr) seen.owner_enabled = IsWindowEnabled(owner) != FALSE;
        act(dialog, field);
    });
    std::optional<std::string> answer = ask_text(owner, title, start, "a hint — e.g.  150 1069", "Go");
    driver.join();
    return answer;
}

void type_then_key(HWND field, const wchar_t* text, WPARAM key) {
    // The text is sent, so it is in place before the posted keys arrive. The key-up's lParam
    // carries a repeat count of 1 with the previous-state and transition bits set, as a real
    // release does.
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    PostMessageW(field, WM_KEYDOWN, key, 1);
    PostMessageW(field, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

TEST(TextDialog, AnswersTheTrimmedTextOrNothing) {
    // Each click case first types " typed ". OK then expects the trimmed "typed", and Cancel
    // expects nothing.
    const auto click = [](int id) {
        return [id](HWND dialog, HWND field) {
            SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L" typed "));
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
        };
    };
    const struct {
        const char* name;
        std::function<void(HWND, HWND)> act;
        std::optional<std::string> expected;
    } cases[] = {
        {"Enter gives the text trimmed",
         [](HWND, HWND field) { type_then_key(field, L"  Silverleaf grove \t", VK_RETURN); }, "Silverleaf grove"},
        {"Enter on blanks gives an empty text", [](HWND, HWND field) { type_then_key(field, L"   ", VK_RETURN); },
         std::string()},
        {"Enter keeps text beyond ASCII", [](HWND, HWND field) { type_then_key(field, L" Ødegård \u2248 ", VK_RETURN); },
         "Ødegård ≈"},
        {"Escape gives nothing", [](HWND, HWND field) { type_then_key(field, L"never", VK_ESCAPE); }, std::nullopt},
        {"OK gives the text", click(TEXT_DIALOG_ID_OK), "typed"},
        {"Cancel gives nothing", click(TEXT_DIALOG_ID_CANCEL), std::nullopt},
        {"the close box gives nothing", [](HWND dialog, HWND) { PostMessageW(dialog, WM_CLOSE, 0, 0); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        // Every case opens a fresh dialog. After ask_text returns, no window of the class may
        // remain.
        const std::optional<std::string> answer = drive(nullptr, L"Name this pin", "Name this pin", "", c.act, seen);
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(FindWindowW(TEXT_DIALOG_CLASS, nullptr), nullptr) << "the dialog is gone";
    }
}

TEST(TextDialog, OpensTopmostWithTheStartTextSelectedAndHoldsTheOwner) {
    test::TestWindow owner;
    ASSERT_EQ(owner.create(test::popup_options(L"Vessik map stand-in", 200, 200, 400, 300)), "");
    Seen seen;
    const std::optional<std::string> answer = drive(
        owner.handle(), L"Rename this pin", "Rename this pin", "Old camp",
        [](HWND, HWND field) {
            // Enter with the start text untouched answers "Old camp" unchanged.
            PostMessageW(field, WM_KEYDOWN, VK_RETURN, 1);
        },
        seen);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.start_text, L"Old camp");
    EXPECT_EQ(seen.selection_end, 8u) << "all of the start text is selected";
    EXPECT_TRUE(seen.topmost);
    EXPECT_TRUE(seen.focus_in_field);
    EXPECT_FALSE(seen.owner_enabled) << "the dialog holds the program's input";
    EXPECT_TRUE(IsWindowEnabled(owner.handle())) << "and gives it back";
    EXPECT_EQ(answer, std::optional<std::string>("Old camp"));
}

TEST(TextDialog, AQuitWhileOpenClosesItAndReachesTheProgramsLoop) {
    Seen seen;
    const std::optional<std::string> answer = drive(
        nullptr, L"Go to coordinates", "Go to coordinates", "",
        [](HWND dialog, HWND) { PostThreadMessageW(GetWindowThreadProcessId(dialog, nullptr), WM_QUIT, 3, 0); }, seen);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(answer, std::nullopt);
    MSG msg{};
    // ask_text is expected to post the quit again after closing, so this thread's own loop still
    // finds it, code included.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
}  // namespace vessik::map
