/*
 * Implements the header strip child window and the painter it uses. HeaderPainter makes three
 * Segoe UI fonts at one DPI, measures the character and hint widths that layout_header needs, and
 * draws the background, title, hint and controls. HeaderStrip owns a painter, the current layout,
 * the hovered key and the pressed key. Mouse messages are matched to parts through hit_header on
 * the cached layout: a move updates the hover and lays the strip out again, because the hint width
 * depends on the hover. A press on a control captures the mouse, and a release on that same
 * control runs its command under a guard. Presses on the title, and all mouse messages while that
 * drag is held, go to title_drag first.
 */
#include "map_overlay/win32/header_strip.hpp"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "win32/errors.hpp"
#include "win32/text.hpp"

namespace vessik::map {
namespace {

// A function-local static, so the logger is built on first use and not during static
// initialisation.
const Logger& header_log() {
    static const Logger log("map_overlay.app");
    return log;
}

// A negative lfHeight asks for the character height rather than the cell height; MulDiv turns
// points into pixels, e.g. 9 pt at 96 dpi gives -12 and at 144 dpi gives -18. The handle is empty
// if CreateFontIndirectW fails.
win32::UniqueFont segoe(int points, UINT dpi) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(points, static_cast<int>(dpi), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    return win32::UniqueFont(CreateFontIndirectW(&font));
}

// Falls back to 96 when no screen DC can be had or it reports no vertical DPI.
UINT screen_dpi() {
    win32::WindowDc screen = win32::WindowDc::screen();
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : 96u;
}

// The width of the digit "0" in the font is what layout_header gets as the character width; it is
// zero if measuring fails, since size starts at {0, 0}.
double char_width(HDC dc, HFONT font) {
    win32::SelectedObject selected(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, L"0", 1, &size);
    return static_cast<double>(size.cx);
}

RECT to_rect(const imaging::Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The brush is made and freed on each call; nothing is filled if it cannot be created.
void fill(HDC dc, const RECT& r, COLORREF colour) {
    win32::UniqueBrush brush(CreateSolidBrush(colour));
    if (brush) FillRect(dc, &r, brush.get());
}

// One line, centred vertically, with no & prefix handling and an ellipsis when the text overflows
// the box; the font stays selected only for this call.
void draw_text(HDC dc, HFONT font, COLORREF colour, std::string_view text, RECT box, UINT align) {
    const std::wstring wide = win32::to_wide(text);
    win32::SelectedObject selected(dc, font);
    SetTextColor(dc, colour);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
              align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace

// ---------------------------------------------------------------- painter

HeaderPainter::HeaderPainter(UINT dpi) {
    // The fonts keep this DPI for the painter's whole life.
    const UINT d = dpi != 0 ? dpi : screen_dpi();
    small_ = segoe(9, d);
    large_ = segoe(10, d);
    hint_ = segoe(8, d);
}

HeaderMetrics HeaderPainter::metrics(HDC dc) const {
    return HeaderMetrics{char_width(dc, small_.get()), char_width(dc, large_.get())};
}

// An empty hint measures zero without touching the DC.
int HeaderPainter::hint_width_px(HDC dc, std::string_view hint) const {
    if (hint.empty()) return 0;
    const std::wstring wide = win32::to_wide(hint);
    win32::SelectedObject selected(dc, hint_.get());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

void HeaderPainter::paint(HDC dc, const HeaderLayout& layout, std::optional<std::string_view> hovered) const {
    // Covers the whole width × HEADER_H first, because WM_ERASEBKGND erases nothing and the
    // off-screen bitmap starts with undefined contents.
    fill(dc, RECT{0, 0, layout.width, HEADER_H}, CHROME_BG_COLORREF);
    SetBkMode(dc, TRANSPARENT);
    // The title is clipped to what the controls and the hint leave it.
    RECT title = to_rect(layout.title);
    // When the pad leaves no width the title is skipped; otherwise it is clipped without an
    // ellipsis, unlike the hint and labels.
    title.left += HEADER_PAD_PX;
    if (title.right > title.left) {
        const std::wstring wide = win32::to_wide(TITLE_TEXT);
        win32::SelectedObject selected(dc, small_.get());
        SetTextColor(dc, CHROME_TEXT_COLORREF);
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &title,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The hint is drawn right-aligned only when the hover has hint text and the layout kept room
    // for it.
    const std::string_view hint = header_hint(hovered);
    if (!hint.empty() && layout.hint.width() > 0)
        draw_text(dc, hint_.get(), CHROME_TEXT_COLORREF, hint, to_rect(layout.hint), DT_RIGHT);
    for (const PlacedControl& placed : layout.controls) {
        // A key in the layout with no known control is skipped rather than drawn.
        const HeaderControl* control = find_header_control(placed.key);
        if (control == nullptr) continue;
        // The hovered control gets the hover background and bright text; the others get dim text
        // on the chrome background.
        const bool over = hovered && *hovered == placed.key;
        const RECT box = to_rect(placed.box);
        if (over) fill(dc, box, HOVER_BG_COLORREF);
        draw_text(dc, control->small_font() ? small_.get() : large_.get(),
                  over ? CHROME_TEXT_COLORREF : DIM_TEXT_COLORREF, control->label, box, DT_CENTER);
    }
}

// ---------------------------------------------------------------- strip

HeaderStrip::HeaderStrip(HeaderCommands commands) : commands_(std::move(commands)) {
    // Throws before any window exists, so a strip with a control lacking a command is never
    // created.
    require_header_commands(commands_);
}

std::string HeaderStrip::create(HWND parent, int width) {
    win32::WindowOptions options;
    options.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    options.parent = parent;
    options.x = 0;
    options.y = 0;
    options.width = width;
    options.height = HEADER_H;
    // relayout needs the handle for the client rect and DC, so it can only come after creation.
    if (std::string failure = BaseWindow::create(options); !failure.empty()) return failure;
    relayout();
    return {};
}

void HeaderStrip::place(int width) noexcept {
    // Before create there is no window to move; create sets the width then.
    if (handle() == nullptr) return;
    SetWindowPos(handle(), nullptr, 0, 0, width, HEADER_H, SWP_NOZORDER | SWP_NOACTIVATE);
    relayout();
}

void HeaderStrip::relayout() noexcept {
    if (handle() == nullptr) return;
    RECT client{};
    GetClientRect(handle(), &client);
    win32::WindowDc dc = win32::WindowDc::client(handle());
    // Without a DC the previous layout is kept.
    if (!dc) return;
    try {
        // The layout depends on the current hover's hint width, so a hover change needs a
        // relayout, not just a repaint.
        layout_ = layout_header(client.right, painter_.metrics(dc.get()), painter_.hint_width_px(dc.get(), hint()));
    } catch (...) {
        return;  // out of memory: keep the last layout
    }
    // FALSE: no erase, because paint covers the whole strip.
    InvalidateRect(handle(), nullptr, FALSE);
}

void HeaderStrip::set_hovered(std::optional<std::string_view> key) noexcept {
    // Optional string_views compare by text, so the same key, or no key both times, is a no-op;
    // moving within one control causes no relayout or repaint.
    if (hovered_ == key) return;
    hovered_ = key;
    relayout();
}

void HeaderStrip::run_command(std::string_view key) noexcept {
    const auto found = commands_.find(key);
    if (found == commands_.end()) return;
    // A copy: the command may replace the strip's commands or the strip itself.
    const std::function<void()> command = found->second;
    // The copy is what runs, under the header log's guard.
    win32::run_guarded(header_log(), "header command", command);
}

LRESULT HeaderStrip::handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // Decoded for every message; only mouse messages use it.
    const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // Once the title is pressed, every mouse message belongs to the drag until the release.
    if (title_drag) {
        // Forwarded only while the drag is pressed or when a left press lands on the title; if
        // on_message returns false the message falls through to the switch.
        const bool dragging = title_drag->drag().pressed();
        const bool title_press = message == WM_LBUTTONDOWN && hit_header(layout_, at.x, at.y).part == HeaderPart::title;
        if ((dragging || title_press) && title_drag->on_message(handle(), message, wparam, lparam)) return 0;
    }
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the background erased, since the paint fills it anyway; a separate erase would
        // flicker.
        return 1;
    case WM_SIZE:
        relayout();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        if (HDC dc = BeginPaint(handle(), &ps)) {
            // Through a bitmap, so a hover change does not flicker.
            const int w = std::max(1, layout_.width);
            win32::UniqueMemoryDc memory(CreateCompatibleDC(dc));
            win32::UniqueBitmap bitmap(CreateCompatibleBitmap(dc, w, HEADER_H));
            // Without a memory DC or bitmap it paints straight onto the window DC.
            if (memory && bitmap) {
                win32::SelectedObject selected(memory.get(), bitmap.get());
                painter_.paint(memory.get(), layout_, hovered_);
                BitBlt(dc, 0, 0, w, HEADER_H, memory.get(), 0, 0, SRCCOPY);
            } else {
                painter_.paint(dc, layout_, hovered_);
            }
            EndPaint(handle(), &ps);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        // wparam is the DC to draw into, such as one a parent passes to take the strip's picture.
        painter_.paint(reinterpret_cast<HDC>(wparam), layout_, hovered_);
        return 0;
    case WM_SETCURSOR: {
        // WM_SETCURSOR's lparam holds hit-test codes, not coordinates, so the position is read
        // from the cursor and made client-relative.
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(handle(), &cursor);
        const HeaderHit hit = hit_header(layout_, cursor.x, cursor.y);
        // Outside every part the default cursor applies; controls get the hand and the title the
        // move cursor.
        if (hit.part == HeaderPart::none) return default_handling(message, wparam, lparam);
        SetCursor(LoadCursorW(nullptr, hit.part == HeaderPart::control ? IDC_HAND : IDC_SIZEALL));
        return TRUE;
    }
    case WM_MOUSEMOVE: {
        // TrackMouseEvent reports a leave only once, so after WM_MOUSELEAVE clears the flag the
        // next move asks again.
        if (!tracking_leave_) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, handle(), 0};
            tracking_leave_ = TrackMouseEvent(&track) != FALSE;
        }
        const HeaderHit hit = hit_header(layout_, at.x, at.y);
        // Only controls hover; the title or empty strip clears the hover.
        set_hovered(hit.part == HeaderPart::control ? std::optional<std::string_view>(hit.key) : std::nullopt);
        return 0;
    }
    case WM_MOUSELEAVE:
        tracking_leave_ = false;
        set_hovered(std::nullopt);
        return 0;
    case WM_LBUTTONDOWN: {
        const HeaderHit hit = hit_header(layout_, at.x, at.y);
        if (hit.part == HeaderPart::control) {
            // The capture makes the release come here even if the pointer has left the strip.
            pressed_ = hit.key;
            SetCapture(handle());
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!pressed_) return 0;
        // Copied and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; that message
        // also resets pressed_.
        const std::string_view pressed = *pressed_;
        pressed_.reset();
        if (GetCapture() == handle()) ReleaseCapture();
        const HeaderHit hit = hit_header(layout_, at.x, at.y);
        // The command runs only when the release lands on the control the press went down on, so
        // sliding off cancels the click.
        if (hit.part == HeaderPart::control && hit.key == pressed) run_command(pressed);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture forgets the press, so a later release runs nothing.
        pressed_.reset();
        return 0;
    default:
        return default_handling(message, wparam, lparam);
    }
}

}  // namespace vessik::map
