/*
 * Shows a scenario in a Win32 window and keeps it in step with its file. open sizes the outer
 * window so that the client area matches the scenario, then draws, writes the game files and
 * starts a 100 ms timer. On each tick the scenario file is checked; a changed and valid file
 * replaces the scenario, moves the window if its client settings differ, redraws and rewrites
 * files, and then files_ gets its tick. render keeps the picture as 32-bit pixels, which WM_PAINT,
 * WM_PRINTCLIENT and WM_PRINT copy to a device context. On WM_DESTROY the timer stops and all
 * queued file output is flushed.
 */
#include "stand_in_client/win32/stand_in_window.hpp"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "overlay_common/local_time.hpp"
#include "base/utf8.hpp"
#include "stand_in_client/scene/render_scene.hpp"
#include "win32/errors.hpp"

namespace vessik::stand_in {
namespace {

constexpr UINT_PTR TICK_TIMER = 1;
constexpr UINT TICK_MS = 100;
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;

}  // namespace

StandInWindow::StandInWindow(std::filesystem::path scenario_file, Scenario scenario, imaging::Font ui_font,
                             std::filesystem::path local_app_data, bool quit_on_close)
    : scenario_file_(std::move(scenario_file)),
      quit_on_close_(quit_on_close),
      watch_(scenario_file_),
      scenario_(std::move(scenario)),
      ui_font_(std::move(ui_font)),
      files_(std::move(local_app_data)) {
    watch_.remember();
}

// Seconds on the steady clock, which wall-clock changes do not move; only differences between two
// readings carry meaning.
double StandInWindow::clock_s() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void StandInWindow::report(const std::vector<std::string>& problems) const {
    for (const std::string& p : problems) log_.warning(p);
}

std::string StandInWindow::open() {
    // AdjustWindowRectEx grows the wanted client rectangle by the frame and title bar of this
    // style, giving the outer size to create.
    RECT outer{0, 0, scenario_.client.width, scenario_.client.height};
    if (!AdjustWindowRectEx(&outer, WINDOW_STYLE, FALSE, 0)) return win32::describe_failure("AdjustWindowRectEx");
    win32::WindowOptions options;
    options.title = std::wstring(CLIENT_WINDOW_TITLE);
    options.style = WINDOW_STYLE;
    options.x = scenario_.client.screen_x;
    options.y = scenario_.client.screen_y;
    options.width = outer.right - outer.left;
    options.height = outer.bottom - outer.top;
    if (std::string failure = create(options); !failure.empty()) return failure;
    // The window was just created at the scenario's place, so the first apply skips place_window.
    apply_scenario(true);
    ShowWindow(handle(), SW_SHOWNORMAL);
    UpdateWindow(handle());
    // The timer starts only after the first draw and file write; if it fails, the window stays
    // shown but open reports the failure.
    if (SetTimer(handle(), TICK_TIMER, TICK_MS, nullptr) == 0) return win32::describe_failure("SetTimer");
    return {};
}

void StandInWindow::place_window() {
    RECT outer{0, 0, scenario_.client.width, scenario_.client.height};
    if (!AdjustWindowRectEx(&outer, WINDOW_STYLE, FALSE, 0)) return;
    SetWindowPos(handle(), nullptr, scenario_.client.screen_x, scenario_.client.screen_y, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void StandInWindow::apply_scenario(bool first) {
    if (!first) place_window();
    render();
    report(files_.apply(scenario_, local_now(), clock_s()));
}

void StandInWindow::reload_if_changed() {
    const FileChange change = watch_.changed();
    // The stamp is marked before loading. A broken file is therefore not read again on every tick,
    // only after it changes once more.
    if (!change.changed || !change.stamp) return;
    watch_.mark(*change.stamp);
    auto loaded = load_scenario(scenario_file_);
    if (!loaded) {
        // A half-written or broken scenario keeps the last good one on screen.
        log_.warning(fmt::format("scenario not taken, keeping the last one: {}", loaded.error()));
        return;
    }
    // Compared before the assignment, so the window is moved only when size or screen position
    // really changed.
    const bool moved = loaded->client != scenario_.client;
    scenario_ = std::move(loaded).value();
    log_.info(fmt::format("scenario reloaded (UI scale {})", scenario_.ui_scale));
    if (moved) place_window();
    render();
    report(files_.apply(scenario_, local_now(), clock_s()));
}

// Renders the scene at the window's actual client size (a window manager may have given it
// another size than the scenario asked for).
void StandInWindow::render() {
    RECT client{};
    GetClientRect(handle(), &client);
    // A copy, so scenario_ keeps the size the scenario asked for while the picture matches the
    // real window. Each side is at least 1 pixel.
    Scenario shown = scenario_;
    shown.client.width = std::max<int>(1, client.right - client.left);
    shown.client.height = std::max<int>(1, client.bottom - client.top);
    imaging::RgbImage picture;
    try {
        picture = render_scene(shown, scenario_.ui_scale, ui_font_);
    } catch (const std::exception& e) {
        log_.error(fmt::format("cannot draw the scene: {}", e.what()));
        return;
    }
    picture_width_ = picture.width();
    picture_height_ = picture.height();
    pixels_.resize(static_cast<std::size_t>(picture_width_) * static_cast<std::size_t>(picture_height_));
    const auto src = picture.pixels();
    // Packs each pixel as 0x00RRGGBB, the byte order B, G, R, unused that a 32-bit BI_RGB bitmap
    // reads. PARCHMENT {214,181,132} becomes 0x00D6B584.
    for (std::size_t i = 0; i < src.size(); ++i)
        pixels_[i] = static_cast<std::uint32_t>(src[i].b) | (static_cast<std::uint32_t>(src[i].g) << 8) |
                     (static_cast<std::uint32_t>(src[i].r) << 16);
    // FALSE skips erasing, since WM_ERASEBKGND paints nothing and the picture covers the area.
    InvalidateRect(handle(), nullptr, FALSE);
}

void StandInWindow::paint(HDC dc, int x, int y) const {
    if (pixels_.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture_width_;
    info.bmiHeader.biHeight = -picture_height_;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Copies the whole picture with its top-left corner at (x, y). The caller chooses that corner;
    // print offsets it by the frame.
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(picture_width_), static_cast<DWORD>(picture_height_), 0, 0, 0,
                      static_cast<UINT>(picture_height_), pixels_.data(), &info, DIB_RGB_COLORS);
}

// WM_PRINT: the frame through the default handling, the client area drawn here at its
// place in the window. Wine's PrintWindow sends only WM_PRINT, so this is what it captures
// (within one process: Wine 8 does not carry WM_PRINT across processes at all).
void StandInWindow::print(HDC dc, LPARAM flags) {
    if ((flags & PRF_CHECKVISIBLE) != 0 && !IsWindowVisible(handle())) return;
    int x = 0;
    int y = 0;
    if ((flags & PRF_NONCLIENT) != 0) {
        // The default handling draws only the frame, because the client and erase flags are
        // removed; the client area is painted below instead.
        default_handling(WM_PRINT, reinterpret_cast<WPARAM>(dc), flags & ~(PRF_CLIENT | PRF_ERASEBKGND));
        RECT window{};
        POINT origin{0, 0};
        // The client origin's distance from the window's outer corner. If either call fails, the
        // picture lands at (0, 0).
        if (GetWindowRect(handle(), &window) && ClientToScreen(handle(), &origin)) {
            x = origin.x - window.left;
            y = origin.y - window.top;
        }
    }
    if ((flags & PRF_CLIENT) != 0) paint(dc, x, y);
}

LRESULT StandInWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(handle(), &ps); dc != nullptr) {
                paint(dc, 0, 0);
                EndPaint(handle(), &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wparam), 0, 0);
            return 0;
        case WM_PRINT:
            print(reinterpret_cast<HDC>(wparam), lparam);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the picture covers the whole client area
        case WM_SIZE:
            if (wparam != SIZE_MINIMIZED) {
                RECT client{};
                GetClientRect(handle(), &client);
                // Redraws only when the client size differs from the last picture. A minimized
                // window is skipped, as its client area has no size then.
                if (client.right != picture_width_ || client.bottom != picture_height_) render();
            }
            return 0;
        case WM_TIMER:
            if (wparam == TICK_TIMER) {
                reload_if_changed();
                // The files tick after any reload, so their timing sees the scenario just taken.
                report(files_.tick(clock_s()));
            }
            return 0;
        case WM_DESTROY:
            KillTimer(handle(), TICK_TIMER);
            // Writes out everything still queued before the window goes, so the log ends whole on
            // disk.
            report(files_.flush_everything());
            if (quit_on_close_) PostQuitMessage(0);
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    } catch (const std::exception& e) {
        log_.error(fmt::format("message {:#x} failed: {}", message, e.what()));
        return default_handling(message, wparam, lparam);
    }
}

}  // namespace vessik::stand_in
