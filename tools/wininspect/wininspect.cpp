// wininspect: looks at the windows of the running desktop for tests and demos.
//
//   wininspect list                      one JSON object per top-level window
//   wininspect foreground [TITLE]        bring TITLE to the front, or print the front window
//   wininspect minimize TITLE | restore TITLE | close TITLE
//   wininspect wait-window TITLE TIMEOUT_S   exit 0 once a window titled TITLE exists
//   wininspect wait-gone TITLE TIMEOUT_S     exit 0 once no window is titled TITLE
//   wininspect screenshot OUT.png        the whole virtual screen
//   wininspect right-click TITLE         a right-button click near the window's top-left
//   wininspect keys TITLE KEY...         key presses posted to the window's thread (down, up,
//                                        return, escape, tab, space): drives a program's own
//                                        menu or dialog in a demo
//   wininspect wheel TITLE NOTCHES       wheel notches (negative: towards the user) at the
//                                        window's centre
//   wininspect drag TITLE DX DY          a left-button drag from the window's centre
//   wininspect click TITLE X Y           a left click at a client point of the visible window,
//                                        delivered to the innermost child under it
//   wininspect press TITLE TEXT          clicks the visible button whose text starts with TEXT
//   wininspect post TITLE MSG WPARAM LPARAM  one posted message (the visible window of that
//                                        title first, else a hidden one)
//   wininspect key-input KEY...          key presses through the system's input queue, to
//                                        whatever has the keyboard (an open menu)
//
// The input commands refuse the game client's window: the pack never sends it input,
// and neither do its tools.
//
// Exit codes: 0 done, 1 the window was not found or the wait timed out, 2 bad usage or a
// failed system call.
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "base/whole_file.hpp"
#include "win32/errors.hpp"
#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace {

using vessik::win32::describe_failure;
using vessik::win32::to_utf8;

constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_USAGE = 2;

std::map<DWORD, DWORD> parent_pids() {
    std::map<DWORD, DWORD> parents;
    vessik::win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return parents;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        parents[entry.th32ProcessID] = entry.th32ParentProcessID;
    }
    return parents;
}

std::wstring window_text(HWND window) {
    const int len = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(len) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), len + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

std::wstring class_name(HWND window) {
    wchar_t name[256] = {};
    const int got = GetClassNameW(window, name, 256);
    return std::wstring(name, static_cast<std::size_t>(got > 0 ? got : 0));
}

nlohmann::json describe(HWND window, const std::map<DWORD, DWORD>& parents) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT r{};
    GetWindowRect(window, &r);
    const auto parent = parents.find(pid);
    return nlohmann::json{
        {"hwnd", reinterpret_cast<std::uintptr_t>(window)},
        {"title", to_utf8(window_text(window))},
        {"class", to_utf8(class_name(window))},
        {"pid", pid},
        {"parent_pid", parent != parents.end() ? parent->second : 0},
        {"exstyle", static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE))},
        {"style", static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE))},
        {"rect", {r.left, r.top, r.right, r.bottom}},
        {"visible", IsWindowVisible(window) != FALSE},
        {"minimized", IsIconic(window) != FALSE},
        {"foreground", GetForegroundWindow() == window},
    };
}

void print_line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

HWND find_or_report(const wchar_t* title) {
    const HWND window = FindWindowW(nullptr, title);
    if (window == nullptr) {
        std::fprintf(stderr, "no window titled \"%s\"\n", to_utf8(title).c_str());
    }
    return window;
}

int cmd_list() {
    const auto parents = parent_pids();
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) print_line(describe(window, parents).dump());
    return 0;
}

int cmd_foreground(const wchar_t* title) {
    if (title == nullptr) {
        const HWND front = GetForegroundWindow();
        if (front == nullptr) return EXIT_NOT_FOUND;
        print_line(describe(front, parent_pids()).dump());
        return 0;
    }
    const HWND window = find_or_report(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
    // Windows lets a process take the foreground only from the foreground's own input
    // queue; joining it for the call is the documented way for a tool without input.
    // (No BringWindowToTop: under Wine it hides another process's window.)
    const HWND front = GetForegroundWindow();
    const DWORD front_thread = front != nullptr ? GetWindowThreadProcessId(front, nullptr) : 0;
    const DWORD own_thread = GetCurrentThreadId();
    const bool attached = front_thread != 0 && front_thread != own_thread &&
                          AttachThreadInput(own_thread, front_thread, TRUE);
    const bool done = SetForegroundWindow(window) != FALSE;
    if (attached) AttachThreadInput(own_thread, front_thread, FALSE);
    // The change reaches the window's own thread asynchronously (at once on Windows, a
    // little later under Wine): wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done && GetForegroundWindow() != window && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done || GetForegroundWindow() != window) {
        std::fprintf(stderr, "could not bring \"%s\" to the front\n", to_utf8(title).c_str());
        return EXIT_USAGE;
    }
    return 0;
}

// Minimises or restores, then waits (up to 10 s) until the window is in that state.
// Asynchronous, so a window whose thread is busy cannot hang the tool.
int cmd_show(const wchar_t* title, bool minimize) {
    const HWND window = find_or_report(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    ShowWindowAsync(window, minimize ? SW_MINIMIZE : SW_RESTORE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((IsIconic(window) != FALSE) != minimize) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "\"%s\" did not %s\n", to_utf8(title).c_str(),
                         minimize ? "minimise" : "restore");
            return EXIT_NOT_FOUND;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Only a program's own windows take posted input; never the game's.
HWND find_for_input(const wchar_t* title) {
    if (std::wstring_view(title) == L"Vessik Client") {
        std::fprintf(stderr, "refusing to send input to the game client\n");
        return nullptr;
    }
    return find_or_report(title);
}

int cmd_right_click(const wchar_t* title) {
    const HWND window = find_for_input(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
    PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
    return 0;
}

int cmd_keys(const wchar_t* title, wchar_t** keys, int count) {
    static const std::map<std::wstring, WPARAM> NAMES{{L"down", VK_DOWN},     {L"up", VK_UP},   {L"return", VK_RETURN},
                                                      {L"escape", VK_ESCAPE}, {L"tab", VK_TAB}, {L"space", VK_SPACE}};
    std::vector<WPARAM> codes;
    for (int i = 0; i < count; ++i) {
        const auto found = NAMES.find(keys[i]);
        if (found == NAMES.end()) {
            std::fprintf(stderr, "unknown key \"%s\"\n", to_utf8(keys[i]).c_str());
            return EXIT_USAGE;
        }
        codes.push_back(found->second);
    }
    const HWND window = find_for_input(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    for (const WPARAM code : codes) {
        PostMessageW(window, WM_KEYDOWN, code, 1);
        PostMessageW(window, WM_KEYUP, code, 0xC0000001);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

bool whole_number(const wchar_t* text, int& out) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || value < -100000 || value > 100000) return false;
    out = static_cast<int>(value);
    return true;
}

// The visible top-level window titled TITLE: a program may keep a hidden window of the same
// title (the pack's root window shares its name with the settings window).
HWND find_visible_for_input(const wchar_t* title) {
    if (std::wstring_view(title) == L"Vessik Client") {
        std::fprintf(stderr, "refusing to send input to the game client\n");
        return nullptr;
    }
    struct Search {
        const wchar_t* title;
        HWND found = nullptr;
    } search{title};
    EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
            auto* s = reinterpret_cast<Search*>(out);
            wchar_t text[256] = {};
            GetWindowTextW(window, text, 256);
            if (IsWindowVisible(window) && std::wcscmp(text, s->title) == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) std::fprintf(stderr, "no visible window titled \"%s\"\n", to_utf8(title).c_str());
    return search.found;
}

// A left click at a point of the window's client area, delivered to the innermost visible
// child under it, in that child's own coordinates.
int cmd_click(const wchar_t* title, const wchar_t* x_text, const wchar_t* y_text) {
    int x = 0;
    int y = 0;
    if (!whole_number(x_text, x) || !whole_number(y_text, y)) {
        std::fprintf(stderr, "X and Y must be whole numbers\n");
        return EXIT_USAGE;
    }
    HWND target = find_visible_for_input(title);
    if (target == nullptr) return EXIT_NOT_FOUND;
    POINT p{x, y};
    for (;;) {
        const HWND child = ChildWindowFromPointEx(target, p, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (child == nullptr || child == target) break;
        MapWindowPoints(target, child, &p, 1);
        target = child;
    }
    const LPARAM at = MAKELPARAM(p.x, p.y);
    PostMessageW(target, WM_MOUSEMOVE, 0, at);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(target, WM_LBUTTONUP, 0, at);
    return 0;
}

// Presses the visible push button (at any depth) whose text starts with TEXT, as a click would.
int cmd_press(const wchar_t* title, const wchar_t* text) {
    const HWND window = find_visible_for_input(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    struct Search {
        const wchar_t* text;
        HWND found = nullptr;
    } search{text};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM out) -> BOOL {
            auto* s = reinterpret_cast<Search*>(out);
            wchar_t caption[256] = {};
            wchar_t kind[32] = {};
            GetWindowTextW(child, caption, 256);
            GetClassNameW(child, kind, 32);
            // The text or its beginning: a button's label may end in an ellipsis.
            if (IsWindowVisible(child) && _wcsicmp(kind, L"Button") == 0 &&
                std::wcsncmp(caption, s->text, std::wcslen(s->text)) == 0) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        std::fprintf(stderr, "no visible button \"%s\" in \"%s\"\n", to_utf8(text).c_str(), to_utf8(title).c_str());
        return EXIT_NOT_FOUND;
    }
    PostMessageW(search.found, BM_CLICK, 0, 0);
    return 0;
}

bool number(const wchar_t* text, long long& out) {
    wchar_t* end = nullptr;
    out = std::wcstoll(text, &end, 0);
    return end != text && *end == L'\0';
}

// One message posted to a window (hidden ones too): reaches what no click can, such as the
// notification-area icon's callback on a desktop without a taskbar.
int cmd_post(const wchar_t* title, const wchar_t* message_text, const wchar_t* wparam_text, const wchar_t* lparam_text) {
    long long message = 0;
    long long wparam = 0;
    long long lparam = 0;
    if (!number(message_text, message) || !number(wparam_text, wparam) || !number(lparam_text, lparam)) {
        std::fprintf(stderr, "MSG, WPARAM and LPARAM must be numbers (0x... for hexadecimal)\n");
        return EXIT_USAGE;
    }
    // A visible window of the title first: the pack's hidden root window shares its title
    // with the settings window, and a WM_CLOSE meant for the window must not quit the pack.
    HWND window = find_visible_for_input(title);
    if (window == nullptr && std::wstring_view(title) != L"Vessik Client") window = find_or_report(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    return PostMessageW(window, static_cast<UINT>(message), static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam))
               ? 0
               : EXIT_USAGE;
}

// Key presses as the keyboard makes them, to whatever has the keyboard now (an open menu).
int cmd_key_input(wchar_t** keys, int count) {
    static const std::map<std::wstring, WORD> NAMES{{L"down", VK_DOWN},     {L"up", VK_UP},   {L"return", VK_RETURN},
                                                    {L"escape", VK_ESCAPE}, {L"tab", VK_TAB}, {L"space", VK_SPACE}};
    const HWND front = GetForegroundWindow();
    wchar_t front_title[256] = {};
    if (front != nullptr) GetWindowTextW(front, front_title, 256);
    if (std::wstring_view(front_title) == L"Vessik Client") {
        std::fprintf(stderr, "refusing to send input while the game client is in front\n");
        return EXIT_USAGE;
    }
    for (int i = 0; i < count; ++i) {
        const auto found = NAMES.find(keys[i]);
        if (found == NAMES.end()) {
            std::fprintf(stderr, "unknown key \"%s\"\n", to_utf8(keys[i]).c_str());
            return EXIT_USAGE;
        }
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wVk = input[1].ki.wVk = found->second;
        input[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// The window's client centre, in client and in screen coordinates.
std::pair<POINT, POINT> centre_of(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    const POINT local{client.right / 2, client.bottom / 2};
    POINT screen = local;
    ClientToScreen(window, &screen);
    return {local, screen};
}

int cmd_wheel(const wchar_t* title, const wchar_t* notches_text) {
    int notches = 0;
    if (!whole_number(notches_text, notches)) {
        std::fprintf(stderr, "notches must be a whole number\n");
        return EXIT_USAGE;
    }
    const HWND window = find_for_input(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    const POINT screen = centre_of(window).second;
    // The wheel message carries screen coordinates.
    PostMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(notches * WHEEL_DELTA))),
                 MAKELPARAM(screen.x, screen.y));
    return 0;
}

int cmd_drag(const wchar_t* title, const wchar_t* dx_text, const wchar_t* dy_text) {
    int dx = 0;
    int dy = 0;
    if (!whole_number(dx_text, dx) || !whole_number(dy_text, dy)) {
        std::fprintf(stderr, "DX and DY must be whole numbers\n");
        return EXIT_USAGE;
    }
    const HWND window = find_for_input(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    const POINT from = centre_of(window).first;
    constexpr int STEPS = 4;
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    for (int i = 1; i <= STEPS; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + dx * i / STEPS, from.y + dy * i / STEPS));
    }
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(from.x + dx, from.y + dy));
    return 0;
}

int cmd_close(const wchar_t* title) {
    const HWND window = find_or_report(title);
    if (window == nullptr) return EXIT_NOT_FOUND;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

int cmd_wait(const wchar_t* title, const wchar_t* timeout_text, bool until_gone) {
    wchar_t* end = nullptr;
    const double timeout_s = std::wcstod(timeout_text, &end);
    if (end == timeout_text || *end != L'\0' || !(timeout_s >= 0)) {
        std::fprintf(stderr, "timeout must be a number of seconds\n");
        return EXIT_USAGE;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(timeout_s));
    for (;;) {
        const HWND window = FindWindowW(nullptr, title);
        if (until_gone ? window == nullptr : window != nullptr) {
            if (window != nullptr) print_line(describe(window, parent_pids()).dump());
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "timed out waiting for \"%s\"\n", to_utf8(title).c_str());
            return EXIT_NOT_FOUND;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

int cmd_screenshot(const wchar_t* out_path) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "no screen to capture\n");
        return EXIT_USAGE;
    }
    const auto screen = vessik::win32::WindowDc::screen();
    vessik::win32::UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    vessik::win32::UniqueBitmap bitmap(
        CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!screen || !memory || !bitmap || bits == nullptr) {
        std::fprintf(stderr, "%s\n", describe_failure("CreateDIBSection").c_str());
        return EXIT_USAGE;
    }
    {
        vessik::win32::SelectedObject selected(memory.get(), bitmap.get());
        if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), left, top,
                    SRCCOPY | CAPTUREBLT)) {
            std::fprintf(stderr, "%s\n", describe_failure("BitBlt").c_str());
            return EXIT_USAGE;
        }
    }
    GdiFlush();
    const auto* bgrx = static_cast<const unsigned char*>(bits);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i) {
        rgb[i * 3 + 0] = bgrx[i * 4 + 2];
        rgb[i * 3 + 1] = bgrx[i * 4 + 1];
        rgb[i * 3 + 2] = bgrx[i * 4 + 0];
    }
    std::string png;
    if (!stbi_write_png_to_func(&append_bytes, &png, width, height, 3, rgb.data(), width * 3)) {
        std::fprintf(stderr, "could not encode the picture\n");
        return EXIT_USAGE;
    }
    // Through the one atomic writer, so a reader never sees half a picture.
    const std::filesystem::path target{std::wstring_view(out_path)};
    if (auto written = vessik::write_whole_file(target, png); !written) {
        std::fprintf(stderr, "could not write %s: %s\n", to_utf8(target.native()).c_str(), written.error().c_str());
        return EXIT_USAGE;
    }
    print_line(nlohmann::json{{"path", to_utf8(target.native())},
                              {"rect", {left, top, left + width, top + height}}}
                   .dump());
    return 0;
}

int usage() {
    std::fputs(
        "usage: wininspect list\n"
        "       wininspect foreground [TITLE]\n"
        "       wininspect minimize TITLE | restore TITLE | close TITLE\n"
        "       wininspect wait-window TITLE TIMEOUT_S | wait-gone TITLE TIMEOUT_S\n"
        "       wininspect screenshot OUT.png\n"
        "       wininspect right-click TITLE | keys TITLE KEY...\n"
        "       wininspect wheel TITLE NOTCHES | drag TITLE DX DY\n"
        "       wininspect click TITLE X Y | press TITLE TEXT | post TITLE MSG WPARAM LPARAM\n"
        "       wininspect key-input KEY...\n",
        stderr);
    return EXIT_USAGE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return usage();
    const std::wstring command = argv[1];
    const int rest = argc - 2;
    wchar_t** args = argv + 2;
    if (command == L"list" && rest == 0) return cmd_list();
    if (command == L"foreground" && rest <= 1) return cmd_foreground(rest == 1 ? args[0] : nullptr);
    if (command == L"minimize" && rest == 1) return cmd_show(args[0], true);
    if (command == L"restore" && rest == 1) return cmd_show(args[0], false);
    if (command == L"close" && rest == 1) return cmd_close(args[0]);
    if (command == L"wait-window" && rest == 2) return cmd_wait(args[0], args[1], false);
    if (command == L"wait-gone" && rest == 2) return cmd_wait(args[0], args[1], true);
    if (command == L"screenshot" && rest == 1) return cmd_screenshot(args[0]);
    if (command == L"right-click" && rest == 1) return cmd_right_click(args[0]);
    if (command == L"keys" && rest >= 2) return cmd_keys(args[0], args + 1, rest - 1);
    if (command == L"wheel" && rest == 2) return cmd_wheel(args[0], args[1]);
    if (command == L"drag" && rest == 3) return cmd_drag(args[0], args[1], args[2]);
    if (command == L"click" && rest == 3) return cmd_click(args[0], args[1], args[2]);
    if (command == L"press" && rest == 2) return cmd_press(args[0], args[1]);
    if (command == L"post" && rest == 4) return cmd_post(args[0], args[1], args[2], args[3]);
    if (command == L"key-input" && rest >= 1) return cmd_key_input(args, rest);
    return usage();
}
