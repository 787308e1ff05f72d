#pragma once
// The Buff Tracker's own windows on Windows: the readout, the Done button and the three
// Set up boxes. The app decides what each shows and where; these windows only draw the
// pictures they are given, take the styles of their kind and feed mouse presses back.
//
// The readout is also the process's main window: it carries the timers and ends the
// program on WM_CLOSE, Ctrl+C (through close_window_on_console_break) and session end.
// None of these windows is ever activated.
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buff_tracker/app.hpp"

namespace vessik::buff_tracker {

inline constexpr COLORREF READOUT_COLOUR_KEY = RGB(0xff, 0x00, 0xff);
inline constexpr COLORREF DONE_BUTTON_BACKGROUND = RGB(0x18, 0x18, 0x18);
inline constexpr COLORREF DONE_BUTTON_TEXT_COLOUR = RGB(0xff, 0xff, 0xff);
inline constexpr int DONE_BUTTON_POINTS = 10;  // Segoe UI 10 bold
inline constexpr int DONE_PAD_X_PX = 10;
inline constexpr int DONE_PAD_Y_PX = 3;
// A Set up box's whole-window opacity as the layered window takes it.
inline constexpr BYTE BOX_ALPHA = static_cast<BYTE>(FRAME_ALPHA * 255.0 + 0.5);

inline constexpr UINT_PTR TICK_TIMER_ID = 1;
inline constexpr UINT_PTR WATCH_TIMER_ID = 2;

// A picture kept as a top-down 32-bit DIB, painted 1:1 at the window's top-left.
class WindowPicture {
public:
    // True when the picture differs from the one held (the window must repaint).
    bool set(const imaging::RgbImage& picture);
    void paint(HDC dc) const noexcept;
    int width() const { return source_.width(); }
    int height() const { return source_.height(); }

private:
    imaging::RgbImage source_;
    std::vector<std::uint32_t> bgrx_;
};

class ReadoutWindow;
class DoneButtonWindow;
class SetupBoxWindow;

// What the main window hands back to the program.
struct ShellEvents {
    std::function<void(UINT_PTR timer_id)> timer;
    // WM_CLOSE, Ctrl+C or the session ending, before any window goes.
    std::function<void()> closing;
};

class ShellWindows final : public OverlayWindows {
public:
    ShellWindows();
    ~ShellWindows() override;
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    // Creates every window, hidden; empty on success, else what failed and why.
    [[nodiscard]] std::string create(ShellEvents events);
    // Gives the drags and the Done button to the app; call once both exist.
    void connect(BuffTrackerApp& app);
    // The readout: owner of the timers and of the program's lifetime.
    HWND main_window() const noexcept;
    // Destroys every window (the main window last, which ends the message loop).
    void destroy_all() noexcept;

    void show_readout(const imaging::RgbImage& picture, int x, int y, bool grabbable) override;
    void hide_readout() override;
    void show_box(BoxKind kind, const FrameWindow& where, const imaging::RgbImage& picture) override;
    void hide_box(BoxKind kind) override;
    void show_done_button(int x, int y) override;
    void hide_done_button() override;

private:
    std::unique_ptr<ReadoutWindow> readout_;
    std::unique_ptr<DoneButtonWindow> done_;
    std::array<std::unique_ptr<SetupBoxWindow>, 3> boxes_;
};

}  // namespace vessik::buff_tracker
