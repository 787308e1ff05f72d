#pragma once
// The Buff Tracker's own windows on Windows: the readout, the Done button and the three
// Set up boxes. The app decides what each shows and where (a Scene); these windows only
// take it, change what differs, and feed mouse presses back. None is ever activated.
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "buff_tracker/app.hpp"
#include "win32/picture_window.hpp"

namespace vessik::buff_tracker {

inline constexpr COLORREF READOUT_COLOUR_KEY = RGB(0xff, 0x00, 0xff);
inline constexpr COLORREF DONE_BUTTON_BACKGROUND = RGB(0x18, 0x18, 0x18);
inline constexpr COLORREF DONE_BUTTON_TEXT_COLOUR = RGB(0xff, 0xff, 0xff);
inline constexpr int DONE_BUTTON_POINTS = 10;  // Segoe UI 10 bold
inline constexpr int DONE_PAD_X_PX = 10;
inline constexpr int DONE_PAD_Y_PX = 3;
// A Set up box's whole-window opacity as the layered window takes it.
inline constexpr BYTE BOX_ALPHA = static_cast<BYTE>(FRAME_ALPHA * 255.0 + 0.5);

struct ReadoutClass {
    static constexpr const wchar_t* CLASS_NAME = L"VessikBuffTrackerReadout";
};
struct SetupBoxClass {
    static constexpr const wchar_t* CLASS_NAME = L"VessikBuffTrackerSetupBox";
};
class DoneButtonWindow;

class ShellWindows {
public:
    ShellWindows();
    ~ShellWindows();
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    // Creates every window, hidden; WM_CLOSE to any of them closes `main_window`. Empty on
    // success, else what failed and why.
    [[nodiscard]] std::string create(HWND main_window);
    // Gives the drags and the Done button to the app; `show_again` shows the app's scene
    // after a drag step or a press changed it.
    void connect(BuffTrackerApp& app, std::function<void()> show_again);
    // What a click on the Done button does (connect gives it the app's Done).
    void on_done(std::function<void()> click);
    // Shows the scene: every window takes its part, hidden where the scene has none.
    void apply(const Scene& scene);

    HWND readout() const noexcept { return readout_.handle(); }

private:
    win32::PictureWindow<ReadoutClass> readout_;
    std::array<win32::PictureWindow<SetupBoxClass>, 3> boxes_;
    std::unique_ptr<DoneButtonWindow> done_;
};

}  // namespace vessik::buff_tracker
