#pragma once
// Capturing the game window's own contents: the process-wide capture path, the one policy
// for a user's box on the window, and a view of the window for one poll.
//
// Every rectangle here is in WINDOW coordinates: measured from the game window's top-left
// corner as GetWindowRect gives it (frame included), the origin of the stored Set up boxes.
// The pixels come from a CapturePort, so the policy and the views run without Windows in
// tests; the real port is in screen_reading/win32/capture.hpp.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "imaging/image.hpp"

namespace vessik::screen {

// What a whole-window render starts from. No window paints every pixel this colour, so a
// render still all this colour was never painted, and a pixel of it was left unpainted.
inline constexpr imaging::Rgb RENDER_FILL{3, 1, 2};

// The share of a user's box that must lie on the window.
inline constexpr double MIN_REGION_ON_WINDOW = 0.75;

inline constexpr std::string_view BACKEND_PRINT_WINDOW = "print_window";
inline constexpr std::string_view BACKEND_WINDOW_DC = "window_dc";

// (x, y, w, h); a box with no width or height is not set.
struct Region {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const Region&, const Region&) = default;
};

// The current capture path: "print_window" (the default) or "window_dc".
std::string_view backend();
// Throws std::invalid_argument("unknown capture backend <name>") for any other name and
// leaves the backend as it was.
void set_backend(std::string_view name);

// A user's box on a window of the given size: clipped to the window, or none when it is not
// set, less than 2 px remains either way, or less than MIN_REGION_ON_WINDOW of it is on the
// window (a box hanging off the window is re-dragged, never read in part).
std::optional<Region> clip_region(const Region& box, int width, int height);
// The box out of a whole-window frame under clip_region.
std::optional<imaging::RgbImage> crop_region(const imaging::RgbImage& frame, const Region& box);

// A native window handle as a number, so the port needs no <windows.h>.
using WindowHandle = std::uintptr_t;

// The game window and its rectangle in screen coordinates (frame included).
struct ClientWindow {
    WindowHandle hwnd = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The screen position of the client area's top-left corner (inside the frame), where
    // the game's own window positions are measured from; none when it cannot be converted.
    std::optional<std::pair<int, int>> client_origin;
};

// What capture needs from the system. Each capture gives none on any failure, never a
// black or empty picture.
class CapturePort {
public:
    virtual ~CapturePort() = default;
    // The game window, or none when it is not running, minimised or its rectangle is
    // unreadable or empty.
    virtual std::optional<ClientWindow> find_client() = 0;
    // Whether a window with the game's title exists at all, minimised or not: tells "not
    // running" from "running but unreadable" when find_client gives none.
    virtual bool client_exists() { return find_client().has_value(); }
    // One whole-window render; a render left entirely at RENDER_FILL is none.
    virtual std::optional<imaging::RgbImage> print_window(WindowHandle hwnd, int width, int height) = 0;
    // A rectangle of the window's own contents, (x, y) in window coordinates.
    virtual std::optional<imaging::RgbImage> blit_window_rect(WindowHandle hwnd, int x, int y, int w, int h) = 0;
    // A rectangle of the screen, whatever lies on top; only the self-test uses it.
    virtual std::optional<imaging::RgbImage> blit_screen_rect(int x, int y, int w, int h) = 0;
};

// One poll's view of the game window. Never kept across polls: its frame goes stale, and on
// the fast path the window may have moved or closed. The port must outlive the view.
class ClientView {
public:
    ClientView(CapturePort& port, WindowHandle hwnd, int width, int height, std::string_view backend,
               std::optional<imaging::RgbImage> frame);

    WindowHandle hwnd() const { return hwnd_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The backend in force when the view was opened.
    std::string_view backend() const { return backend_; }
    // The whole-window render, on the print_window backend only.
    const std::optional<imaging::RgbImage>& frame() const { return frame_; }

    bool ok() const;
    // A raw rectangle, clamped to the window; none when less than 2 px remains either way.
    std::optional<imaging::RgbImage> rect(int x, int y, int w, int h) const;
    // A stored box under clip_region.
    std::optional<imaging::RgbImage> region(const Region& box) const;
    // Whether the box passes clip_region; geometry only, captures nothing.
    bool region_fits(const Region& box) const;

private:
    CapturePort* port_;
    WindowHandle hwnd_;
    int width_;
    int height_;
    std::string_view backend_;
    std::optional<imaging::RgbImage> frame_;
};

// A view of the game window under the current backend, or none when the window is missing,
// minimised, or (on print_window) the render failed.
std::optional<ClientView> open_client_view(CapturePort& port);

// The whole window by PrintWindow whatever the backend: the reference picture, which must
// not follow the path it is used to check.
std::optional<imaging::RgbImage> capture_client(CapturePort& port);

}  // namespace vessik::screen
