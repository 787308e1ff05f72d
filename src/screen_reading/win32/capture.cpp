#include "screen_reading/win32/capture.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "win32/errors.hpp"
#include "win32/handles.hpp"
#include "win32/program_logger.hpp"

namespace vessik::screen {
namespace {

using win32::SelectedObject;
using win32::UniqueBitmap;
using win32::UniqueMemoryDc;
using win32::WindowDc;

// Not in every SDK's headers; renders windows that draw through DirectComposition too.
constexpr UINT PW_RENDER_FULL_CONTENT = 2;

// Larger than any screen; a size beyond it is a caller's mistake, refused before allocating.
constexpr int MAX_CAPTURE_SIDE = 32768;

bool sane_size(int w, int h) { return w > 0 && h > 0 && w <= MAX_CAPTURE_SIDE && h <= MAX_CAPTURE_SIDE; }

// A failed Win32 call on the capture path: said once per distinct failure (a closed game
// fails the same way on every poll), and no picture. Reads the last error first.
std::nullopt_t failed(std::string_view what) noexcept {
    const DWORD code = GetLastError();
    try {
        win32::log_failure_once(win32::program_logger("capture"), what, code);
    } catch (...) {  // naming the logger allocates; the capture still gives none
    }
    return std::nullopt;
}

}  // namespace

std::optional<imaging::RgbImage> read_bitmap(HDC dc, HBITMAP bitmap, int w, int h) noexcept {
    if (dc == nullptr || bitmap == nullptr || !sane_size(w, h)) return std::nullopt;
    try {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // negative: rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), bgrx.data(), &info, DIB_RGB_COLORS);
        if (lines == 0) return failed("GetDIBits");
        // The lines not copied would stay black in the buffer, and a partly black frame
        // reads as a game with nothing in it.
        if (lines != h) return failed("GetDIBits of every line");
        imaging::RgbImage image(w, h);
        const std::uint8_t* src = bgrx.data();
        for (imaging::Rgb& p : image.pixels()) {
            p = {src[2], src[1], src[0]};  // blue, green, red, unused
            src += 4;
        }
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

namespace {

// Copies w x h pixels from (x, y) of `source` into a fresh bitmap with raster operation
// `rop` and reads them out, or renders the whole window into it with PrintWindow when
// `print_of` is given. Released in reverse order of acquisition on every path: bitmap,
// memory context (the caller releases the source context).
std::optional<imaging::RgbImage> capture_from(HDC source, HWND print_of, int x, int y, int w, int h,
                                              DWORD rop = SRCCOPY) noexcept {
    UniqueMemoryDc memory(CreateCompatibleDC(source));
    if (!memory) return failed("CreateCompatibleDC");
    UniqueBitmap bitmap(CreateCompatibleBitmap(source, w, h));
    if (!bitmap) return failed("CreateCompatibleBitmap");
    {
        SelectedObject selected(memory.get(), bitmap.get());
        if (!selected.ok()) return failed("SelectObject");
        if (print_of != nullptr) {
            // A window that drew nothing must not pass for a black one: the bitmap starts as
            // an unlikely colour, and a render that left every pixel of it is refused below.
            // (Wine's PrintWindow only sends WM_PRINT, which it does not carry across
            // processes, and returns TRUE whatever happened.)
            RECT all{0, 0, w, h};
            win32::UniqueBrush unpainted(CreateSolidBrush(RGB(RENDER_FILL.r, RENDER_FILL.g, RENDER_FILL.b)));
            if (!unpainted) return failed("CreateSolidBrush");
            if (!FillRect(memory.get(), &all, unpainted.get())) return failed("FillRect");
            if (!PrintWindow(print_of, memory.get(), PW_RENDER_FULL_CONTENT)) return failed("PrintWindow");
        } else if (!BitBlt(memory.get(), 0, 0, w, h, source, x, y, rop)) {
            return failed("BitBlt");
        }
    }
    // Read once the bitmap is out of the context again, as GetDIBits requires.
    std::optional<imaging::RgbImage> image = read_bitmap(memory.get(), bitmap.get(), w, h);
    if (image && print_of != nullptr &&
        std::all_of(image->pixels().begin(), image->pixels().end(), [](imaging::Rgb p) { return p == RENDER_FILL; }))
        return std::nullopt;
    return image;
}

}  // namespace

std::optional<imaging::RgbImage> print_window(HWND hwnd, int width, int height) noexcept {
    if (hwnd == nullptr || !sane_size(width, height)) return std::nullopt;
    WindowDc window = WindowDc::whole_window(hwnd);
    if (!window) return failed("GetWindowDC");
    return capture_from(window.get(), hwnd, 0, 0, width, height);
}

std::optional<imaging::RgbImage> blit_window_rect(HWND hwnd, int x, int y, int w, int h) noexcept {
    if (hwnd == nullptr || !sane_size(w, h)) return std::nullopt;
    WindowDc window = WindowDc::whole_window(hwnd);
    if (!window) return failed("GetWindowDC");
    return capture_from(window.get(), nullptr, x, y, w, h);
}

std::optional<imaging::RgbImage> blit_screen_rect(int x, int y, int w, int h) noexcept {
    if (!sane_size(w, h)) return std::nullopt;
    WindowDc screen = WindowDc::screen();
    if (!screen) return failed("GetDC of the screen");
    // Without CAPTUREBLT a copy of the screen leaves out layered windows, the probe among them.
    return capture_from(screen.get(), nullptr, x, y, w, h, SRCCOPY | CAPTUREBLT);
}

HWND to_hwnd(WindowHandle handle) noexcept { return reinterpret_cast<HWND>(handle); }
WindowHandle to_handle(HWND hwnd) noexcept { return reinterpret_cast<WindowHandle>(hwnd); }

std::optional<ClientWindow> Win32CapturePort::find_client() {
    const HWND hwnd = win32::find_window_by_title(title_);
    if (hwnd == nullptr) return std::nullopt;
    // The rectangle of this very window (refused while minimised): a second look-up by title
    // could find another window of that name, and the handle and the size would disagree.
    const std::optional<win32::ScreenRect> rect = win32::window_rect(hwnd);
    if (!rect) return std::nullopt;
    ClientWindow client{to_handle(hwnd), rect->left, rect->top, rect->width, rect->height, std::nullopt};
    POINT origin{0, 0};
    if (ClientToScreen(hwnd, &origin)) client.client_origin = std::pair<int, int>{origin.x, origin.y};
    return client;
}

bool Win32CapturePort::client_exists() { return win32::find_window_by_title(title_) != nullptr; }

std::optional<imaging::RgbImage> Win32CapturePort::print_window(WindowHandle hwnd, int width, int height) {
    return screen::print_window(to_hwnd(hwnd), width, height);
}

std::optional<imaging::RgbImage> Win32CapturePort::blit_window_rect(WindowHandle hwnd, int x, int y, int w, int h) {
    return screen::blit_window_rect(to_hwnd(hwnd), x, y, w, h);
}

std::optional<imaging::RgbImage> Win32CapturePort::blit_screen_rect(int x, int y, int w, int h) {
    return screen::blit_screen_rect(x, y, w, h);
}

CapturePort& system_capture_port() {
    static Win32CapturePort port;
    return port;
}

std::optional<ClientView> open_client_view() { return open_client_view(system_capture_port()); }

std::optional<imaging::RgbImage> capture_client() { return capture_client(system_capture_port()); }

}  // namespace vessik::screen
