#pragma once
// The only code that takes pixels from Windows: three capture primitives, and the port
// that hands them to the portable views (screen_reading/capture_view.hpp).
//
// Each primitive creates and releases its own device contexts and bitmap on every call and
// shares nothing, so the poll thread and the GUI thread may capture at the same time. Any
// failed call gives none, never a black picture, and is logged ("<program>.capture") the
// first time it fails that way.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "imaging/image.hpp"
#include "screen_reading/capture_view.hpp"
#include "win32/client_window.hpp"

namespace vessik::screen {

// One whole-window render by PrintWindow (PW_RENDERFULLCONTENT). It cannot be asked for
// a part of the window: it always renders from the window's top-left corner.
std::optional<imaging::RgbImage> print_window(HWND hwnd, int width, int height) noexcept;
// A rectangle of the window's own contents, BitBlt out of GetWindowDC; (x, y) in window
// coordinates.
std::optional<imaging::RgbImage> blit_window_rect(HWND hwnd, int x, int y, int w, int h) noexcept;
// A rectangle of the screen in screen coordinates. It sees whatever is on top, so it is
// never used to read the game: only the self-test's proof that its probe reached the screen.
std::optional<imaging::RgbImage> blit_screen_rect(int x, int y, int w, int h) noexcept;
// The pixel copy under all three: all w x h pixels of a bitmap selected into no context, top
// row first; none when GetDIBits fails or copies fewer lines than asked (the rest would read
// as black).
std::optional<imaging::RgbImage> read_bitmap(HDC dc, HBITMAP bitmap, int w, int h) noexcept;

// The port over the live system: the game window found by its title.
class Win32CapturePort final : public CapturePort {
public:
    explicit Win32CapturePort(std::wstring title = std::wstring(win32::WINDOW_TITLE)) : title_(std::move(title)) {}

    std::optional<ClientWindow> find_client() override;
    bool client_exists() override;
    std::optional<imaging::RgbImage> print_window(WindowHandle hwnd, int width, int height) override;
    std::optional<imaging::RgbImage> blit_window_rect(WindowHandle hwnd, int x, int y, int w, int h) override;
    std::optional<imaging::RgbImage> blit_screen_rect(int x, int y, int w, int h) override;

private:
    std::wstring title_;
};

// The process's port for the game window "Vessik Client"; it holds no state.
CapturePort& system_capture_port();

HWND to_hwnd(WindowHandle handle) noexcept;
WindowHandle to_handle(HWND hwnd) noexcept;

// The game window's view for this poll, under the current backend.
std::optional<ClientView> open_client_view();
// The game window by PrintWindow, whatever the backend.
std::optional<imaging::RgbImage> capture_client();

}  // namespace vessik::screen
