/*
 * Creates and drives the shell's windows: a colour-keyed readout picture window, an array of Set
 * up box picture windows and a hand-drawn Done button. create builds each one hidden and stops at
 * the first failure with a labelled message. connect hands the drags and the Done click to the
 * app, and each drag step or click calls show_again so the change shows at once. apply then pushes
 * each Scene to every window, hiding any window the scene leaves empty. The Done button never
 * takes activation, tracks its press with mouse capture, sizes and draws its bold text for the
 * window's DPI, and forwards WM_CLOSE to the main window.
 */
#include "buff_tracker/win32/shell_windows.hpp"

#include <exception>
#include <utility>

#include "win32/base_window.hpp"
#include "win32/display_scaling.hpp"
#include "win32/frame_drag_binding.hpp"
#include "win32/handles.hpp"
#include "win32/layered_window.hpp"
#include "win32/program_logger.hpp"
#include "win32/text.hpp"
#include "win32/window_styles.hpp"
#include "win32/work_area.hpp"

namespace vessik::buff_tracker {
namespace {

// A function-local static, so the logger is built on first use from whichever window logs first.
const Logger& shell_log() {
    static const Logger log = win32::program_logger("shell");
    return log;
}

// The readout shows every READOUT_COLOUR_KEY pixel as see-through, a box is see-through as a whole
// at BOX_ALPHA, and the Done button is fully opaque.
constexpr win32::LayeredLook READOUT_LOOK{LWA_COLORKEY, READOUT_COLOUR_KEY, 0};
constexpr win32::LayeredLook BOX_LOOK{LWA_ALPHA, 0, BOX_ALPHA};
constexpr win32::LayeredLook DONE_LOOK{LWA_ALPHA, 0, 255};

}  // namespace

class DoneButtonWindow : public win32::BaseWindow<DoneButtonWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikBuffTrackerDoneButton";
    std::function<void()> on_click;

    // The window starts as a 1x1 popup at the origin, because show sets the real size and place
    // each time. main_window is kept so that WM_CLOSE can be passed on. The result is empty on
    // success, else the base window's failure text.
    [[nodiscard]] std::string create(HWND main_window) {
        main_window_ = main_window;
        win32::WindowOptions options;
        options.title = win32::to_wide(DONE_BUTTON_TITLE);
        options.style = WS_POPUP;
        options.ex_style = win32::PICTURE_WINDOW_EX_STYLE;
        options.x = 0;
        options.y = 0;
        options.width = 1;
        options.height = 1;
        options.cursor = LoadCursorW(nullptr, IDC_HAND);
        if (std::string failure = BaseWindow::create(options); !failure.empty()) return failure;
        // The layered look needs a handle, so it can only be set once the window exists.
        win32::ensure_layered_look(handle(), DONE_LOOK, shell_log());
        return {};
    }

    // Shown with its top-left near `at`, kept on screen; none hides it.
    void show(const std::optional<ScreenPoint>& at) noexcept {
        const HWND window = handle();
        if (window == nullptr) return;
        if (!at) {
            win32::hide_window(window);
            return;
        }
        // The size is measured on every show, so a font rebuilt after a DPI change also resizes
        // the button.
        const SIZE size = measure();
        const ScreenPoint kept = win32::keep_on_screen(at->x, at->y, size.cx, size.cy);
        // The whole client area is redrawn only when place_window returns true; otherwise the
        // painted text is left as it is.
        if (win32::place_window(window, kept.x, kept.y, size.cx, size.cy, shell_log()))
            InvalidateRect(window, nullptr, FALSE);
        win32::show_without_activating(window);
        // Styles, layered look and topmost are set again on every show, not once at creation.
        win32::set_grabbable_styles(window);
        win32::ensure_layered_look(window, DONE_LOOK, shell_log());
        win32::set_topmost(window);
    }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        switch (message) {
        case WM_MOUSEACTIVATE:
            // A click never activates the button, so keyboard focus stays with whichever window
            // had it.
            return MA_NOACTIVATE;
        case WM_LBUTTONDOWN:
            // The press holds the mouse, so the release comes here wherever it happens: a
            // release elsewhere ends the press without a click.
            pressed_ = true;
            SetCapture(handle());
            return 0;
        case WM_LBUTTONUP: {
            // A click is a press and a release on the button, as with any button.
            const bool was_pressed = std::exchange(pressed_, false);
            // Capture is released only if this window still holds it; WM_CAPTURECHANGED may
            // already have ended the press.
            if (GetCapture() == handle()) ReleaseCapture();
            RECT r{};
            GetClientRect(handle(), &r);
            // The coordinates are client-relative and sign-extended through short. A release 10 px
            // left of the button gives a low word of 0xFFF6, which becomes -10 and fails PtInRect
            // instead of reading as 65526.
            const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
            // The handler runs only when the press began here, the release landed inside the
            // client rect, and a handler was set through on_done.
            if (was_pressed && PtInRect(&r, at) && on_click) win32::run_guarded(shell_log(), "Done", [&] { on_click(); });
            return 0;
        }
        case WM_CAPTURECHANGED:
            pressed_ = false;  // another window took the mouse: that press is over
            return 0;
        case WM_DPICHANGED:
            // No real DPI is 0, so the next ensure_font call always rebuilds the font.
            font_dpi_ = 0;  // measured and drawn afresh at the next show
            return 0;
        case WM_ERASEBKGND:
            // Reporting the background as erased skips the default erase; paint fills the whole
            // rect itself.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            if (HDC dc = BeginPaint(handle(), &ps)) {
                paint(dc);
                EndPaint(handle(), &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_CLOSE:
            // Closing the button only asks the main window to close; the button itself is left
            // alone here.
            if (main_window_ != nullptr) PostMessageW(main_window_, WM_CLOSE, 0, 0);
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    // The button's size for its text at the window's current DPI.
    SIZE measure() noexcept {
        ensure_font();
        SIZE text{0, 0};
        win32::WindowDc dc = win32::WindowDc::client(handle());
        if (dc && font_) {
            win32::SelectedObject selected(dc.get(), font_.get());
            GetTextExtentPoint32W(dc.get(), text_.c_str(), static_cast<int>(text_.size()), &text);
        }
        // The size is the text extent plus padding on each side: text of 40x17 gives a 60x23
        // button. With no DC or font it falls back to the bare 20x6 of padding.
        return {text.cx + 2 * DONE_PAD_X_PX, text.cy + 2 * DONE_PAD_Y_PX};
    }

    void ensure_font() noexcept {
        const UINT dpi = win32::window_dpi(handle());
        if (font_ && dpi == font_dpi_) return;
        // A negative height asks for a character height in pixels. For example, 10 points at 96
        // DPI gives -MulDiv(10, 96, 72) = -13, and at 144 DPI it gives -20.
        font_.reset(CreateFontW(-MulDiv(DONE_BUTTON_POINTS, static_cast<int>(dpi), 72), 0, 0, 0, FW_BOLD, FALSE, FALSE,
                                FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
        font_dpi_ = dpi;
    }

    void paint(HDC dc) noexcept {
        RECT r{};
        GetClientRect(handle(), &r);
        // A brush is made on each paint and freed by UniqueBrush when paint returns.
        win32::UniqueBrush background(CreateSolidBrush(DONE_BUTTON_BACKGROUND));
        if (background) FillRect(dc, &r, background.get());
        ensure_font();
        // If the font could not be made, only the background is drawn.
        if (!font_) return;
        win32::SelectedObject selected(dc, font_.get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, DONE_BUTTON_TEXT_COLOUR);
        DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

    std::wstring text_ = win32::to_wide(DONE_BUTTON_TEXT);
    win32::UniqueFont font_;
    UINT font_dpi_ = 0;
    // Set only by a press on the button; cleared by the release or by losing capture.
    bool pressed_ = false;
    HWND main_window_ = nullptr;
};

ShellWindows::ShellWindows() = default;

ShellWindows::~ShellWindows() = default;

// The windows are made in order and the first failure returns with a label saying which one it
// was; windows made before it stay created. done_ exists only from here on, so on_done has no
// effect before create.
std::string ShellWindows::create(HWND main_window) {
    if (std::string failure = readout_.create(win32::to_wide(READOUT_TITLE), main_window, READOUT_LOOK, IDC_ARROW);
        !failure.empty())
        return "the readout: " + failure;
    done_ = std::make_unique<DoneButtonWindow>();
    if (std::string failure = done_->create(main_window); !failure.empty()) return "the Done button: " + failure;
    for (const BoxSpec& spec : BOX_SPECS) {
        // Each box is indexed by its kind, so every kind in BOX_SPECS must fall below the array's
        // size of 3.
        auto& box = boxes_[static_cast<std::size_t>(spec.kind)];
        if (std::string failure = box.create(win32::to_wide(spec.window_title), main_window, BOX_LOOK, IDC_SIZEALL);
            !failure.empty())
            return "a Set up box: " + failure;
    }
    return {};
}

void ShellWindows::connect(BuffTrackerApp& app, std::function<void()> show_again) {
    // A drag step moves the window at once, not at the next tick.
    const auto live = [show_again](MoveDragCallbacks callbacks) {
        callbacks.moved = [show_again](const std::string&) { show_again(); };
        return FrameDrag(std::move(callbacks));
    };
    readout_.drag.emplace(live(app.readout_drag_callbacks()));
    for (const BoxSpec& spec : BOX_SPECS)
        boxes_[static_cast<std::size_t>(spec.kind)].drag.emplace(live(app.box_drag_callbacks(spec.kind)));
    // The app is captured by reference, so it must outlive any Done click these windows can still
    // deliver.
    on_done([&app, show_again] {
        app.done();
        show_again();
    });
}

void ShellWindows::on_done(std::function<void()> click) {
    if (done_) done_->on_click = std::move(click);
}

void ShellWindows::apply(const Scene& scene) {
    // The readout, each box and the Done button are each handed their own part of the scene; a
    // missing part hides that window.
    readout_.show(scene.readout);
    for (const BoxSpec& spec : BOX_SPECS) {
        const auto i = static_cast<std::size_t>(spec.kind);
        boxes_[i].show(scene.boxes[i]);
    }
    if (done_) done_->show(scene.done_button);
}

}  // namespace vessik::buff_tracker
