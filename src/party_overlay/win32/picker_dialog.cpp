/*
 * Runs the member picker: a topmost, height-resizable window with a headline and name-size
 * buttons, a "hide offline" box, tick-all and untick-all buttons, a scrolling member list, and
 * forget, rescrape and close buttons at the bottom. PickerWindow reads the identity store, the
 * settings store and the online map from the provider, turns them into rows through picker_rows,
 * and hands them to MemberListWindow. The list reports ticks and forgets back through callbacks;
 * every change goes through a settings function whose PickerOutcome says whether to rebuild the
 * list and whether to call on_change. A timer refreshes the dots and ticks, and rebuilds only when
 * the set of known ids changes. PartyPickerDialog opens the window in its constructor, and
 * open_or_raise reuses an open one.
 */
#include "party_overlay/win32/picker_dialog.hpp"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "overlay_common/wheel_accumulator.hpp"
#include "party_overlay/party_render.hpp"
#include "win32/base_window.hpp"
#include "win32/display_scaling.hpp"
#include "win32/errors.hpp"
#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace vessik::party {
namespace {

// A function-local static, so the logger is built once, on the first call.
const Logger& picker_log() {
    static const Logger log("party_overlay.picker");
    return log;
}

// RGB packs the channels as 0x00BBGGRR, the order GDI's COLORREF expects.
constexpr COLORREF colour(imaging::Rgb c) { return RGB(c.r, c.g, c.b); }

// The picker window's only timer; WM_TIMER checks this id before refreshing.
constexpr UINT_PTR REFRESH_TIMER_ID = 1;
// The gap at every edge of the client area; the list also sits this far in from the left.
constexpr int MARGIN_PX = 8;
constexpr int GAP_PX = 6;
constexpr int BUTTON_PAD_Y_PX = 8;    // above and below a button's text, together
constexpr int BUTTON_PAD_X_PX = 24;   // beside a button's text, together
constexpr int CHECK_BOX_PX = 14;      // the drawn box of a checkbox
constexpr int LIST_EXTRA_W_PX = 40;   // the window is the list plus this
// Where the list's 340 px row puts its parts: box, gap, dot, gap, name, gap, "×".
constexpr int DOT_X_PX = CHECKBOX_W_PX + ROW_PAD_PX;
// The name starts after the dot column and one more pad.
constexpr int NAME_X_PX = DOT_X_PX + DOT_W_PX + ROW_PAD_PX;
// The "×" column is the last FORGET_W_PX of the row; part_at treats any x at or past it as the
// forget part.
constexpr int FORGET_X_PX = DIALOG_WIDTH_PX - FORGET_W_PX;
// Ellipse's right and bottom are exclusive, so the +1 in draw_dot gives an 11 px figure centred on
// the point.
constexpr int DOT_RADIUS = 5;

// The system's message font (Segoe UI on Windows 10 and 11) at the window's DPI; the stock
// GUI font when the system cannot say.
win32::UniqueFont message_font(UINT dpi) {
    // Reached only when both the metrics and the font are there; if either fails, control falls
    // through to the log and the stock font.
    if (const std::optional<NONCLIENTMETRICSW> metrics = win32::nonclient_metrics(dpi)) {
        win32::UniqueFont font(CreateFontIndirectW(&metrics->lfMessageFont));
        if (font) return font;
    }
    win32::log_failure_once(picker_log(), "the message font");
    LOGFONTW fallback{};
    // Copies the stock font's description so this branch also returns a newly created font for the
    // UniqueFont to own, as the first branch does.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof fallback, &fallback);
    return win32::UniqueFont(CreateFontIndirectW(&fallback));
}

// The list's vertical bar as Windows draws it at the window's DPI: the list is that much
// wider than its rows, so the bar never covers the "×" column.
int scroll_bar_width(HWND window) { return win32::system_metric(SM_CXVSCROLL, win32::window_dpi(window)); }

// Measures in the window's own client DC with the given font selected; returns 0 by 0 when no DC
// can be had.
SIZE text_size(HWND window, HFONT font, const std::wstring& text) {
    SIZE size{0, 0};
    win32::WindowDc dc = win32::WindowDc::client(window);
    if (!dc) return size;
    win32::SelectedObject selected(dc.get(), font);
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// A brush is made per call; if it cannot be made, nothing is drawn.
void fill(HDC dc, const RECT& r, COLORREF c) {
    win32::UniqueBrush brush(CreateSolidBrush(c));
    if (brush) FillRect(dc, &r, brush.get());
}

// The box of a checkbox at (x, y) with its tick.
void draw_check_box(HDC dc, int x, int y, bool ticked) {
    // The interior is filled whether or not it is ticked, which wipes out any earlier tick.
    fill(dc, RECT{x, y, x + CHECK_BOX_PX, y + CHECK_BOX_PX}, colour(PICKER_BOX_INTERIOR));
    if (!ticked) return;
    win32::UniqueGdiObject pen(CreatePen(PS_SOLID, 2, colour(PICKER_TICK)));
    if (!pen) return;
    win32::SelectedObject selected(dc, pen.get());
    // Two strokes inside the 14 px box: down from (3,7) to (6,10), then up to (11,3), both
    // relative to the box corner.
    const POINT tick[] = {{x + 3, y + 7}, {x + 6, y + 10}, {x + 11, y + 3}};
    Polyline(dc, tick, 3);
}

// The status dot, drawn rather than set as text: a font without these symbols would
// show an empty box. Disc online, ring offline, dotted ring not seen.
void draw_dot(HDC dc, int cx, int cy, DotState state) {
    // The colour comes from dot_look; only the shape differs by state.
    const COLORREF c = colour(dot_look(state).colour);
    switch (state) {
    case DotState::online: {
        win32::UniqueBrush brush(CreateSolidBrush(c));
        win32::UniqueGdiObject pen(CreatePen(PS_SOLID, 1, c));
        if (!brush || !pen) return;
        win32::SelectedObject b(dc, brush.get());
        win32::SelectedObject p(dc, pen.get());
        Ellipse(dc, cx - DOT_RADIUS, cy - DOT_RADIUS, cx + DOT_RADIUS + 1, cy + DOT_RADIUS + 1);
        return;
    }
    case DotState::offline: {
        win32::UniqueGdiObject pen(CreatePen(PS_SOLID, 1, c));
        if (!pen) return;
        // The null brush leaves the inside unfilled, so only the pen's ring shows.
        win32::SelectedObject b(dc, GetStockObject(NULL_BRUSH));
        win32::SelectedObject p(dc, pen.get());
        Ellipse(dc, cx - DOT_RADIUS, cy - DOT_RADIUS, cx + DOT_RADIUS + 1, cy + DOT_RADIUS + 1);
        return;
    }
    case DotState::not_seen: {
        // Twelve points round the circle.
        constexpr int points[12][2] = {{5, 0}, {4, 2}, {2, 4}, {0, 5}, {-2, 4}, {-4, 2},
                                       {-5, 0}, {-4, -2}, {-2, -4}, {0, -5}, {2, -4}, {4, -2}};
        // Twelve single pixels, each about 5 px from the centre, make the dotted ring.
        for (const auto& p : points) SetPixel(dc, cx + p[0], cy + p[1], c);
        return;
    }
    }
}

// A row's name picture as a top-down 32-bit DIB, painted 1:1.
class NamePicture {
public:
    // Packs each pixel as 0x00RRGGBB; stored little-endian, that is the B, G, R, unused byte order
    // a 32-bit BI_RGB DIB wants. For example, r=0x12, g=0x34, b=0x56 gives 0x00123456.
    void set(const imaging::RgbImage& picture) {
        width_ = picture.width();
        height_ = picture.height();
        bgrx_.clear();
        bgrx_.reserve(picture.pixels().size());
        for (const imaging::Rgb& p : picture.pixels())
            bgrx_.push_back((static_cast<std::uint32_t>(p.r) << 16) | (static_cast<std::uint32_t>(p.g) << 8) | p.b);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    void paint(HDC dc, int x, int y) const noexcept {
        // An empty picture paints nothing; paint_row then shows the placeholder text.
        if (bgrx_.empty()) return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top-down, as the picture's rows run
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // Copies all height_ scan lines unscaled, so one picture pixel is one screen pixel.
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width_), static_cast<DWORD>(height_), 0, 0, 0,
                          static_cast<UINT>(height_), bgrx_.data(), &info, DIB_RGB_COLORS);
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> bgrx_;
};

}  // namespace

// ------------------------------------------------------------------ the member list

// The scrolling list of members: rows drawn here, the checkbox and the "×" hit-tested.
// Keyboard: Up / Down / Home / End move the focused row, Space toggles its box, Delete
// forgets it where "×" is offered.
class MemberListWindow : public win32::BaseWindow<MemberListWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikPartyPickerList";

    // state comes from picker_rows; placeholder is drawn only while name is empty.
    struct Row {
        PickerRow state;
        NamePicture name;  // on BACKGROUND; empty when the store has no crop
        std::wstring placeholder;
    };

    // Set by PickerWindow after it creates the list; act calls each one only when it is set.
    std::function<void(const std::string& id, bool ticked)> on_toggle;
    std::function<void(const std::string& id)> on_forget;
    // Not owned: PickerWindow's font_ keeps it alive, and paint selects it.
    HFONT font = nullptr;

    // The width is the row width plus the system scroll bar, so the rows keep their full width
    // beside the bar.
    [[nodiscard]] std::string create(HWND parent, int x, int y, int height) {
        win32::WindowOptions options;
        options.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP;
        options.parent = parent;
        options.x = x;
        options.y = y;
        options.width = DIALOG_WIDTH_PX + scroll_bar_width(parent);
        options.height = height;
        if (std::string failure = BaseWindow::create(options); !failure.empty()) return failure;
        // Gives the list a control id like the buttons' ids.
        SetWindowLongPtrW(handle(), GWLP_ID, PICKER_ID_LIST);
        return {};
    }

    // With 5 rows, a focus of 7 becomes 4; with no rows it is 0. A pending press is dropped
    // because its row index may now name another member.
    void set_rows(std::vector<Row> rows, int row_height) {
        rows_ = std::move(rows);
        row_height_ = row_height;
        focus_row_ = rows_.empty() ? 0 : std::min(focus_row_, rows_.size() - 1);
        pressed_ = {};
        // Re-clamps the scroll offset to the new content height before the repaint.
        update_scroll();
        InvalidateRect(handle(), nullptr, FALSE);
    }

    // Fresh dots and ticks, without rebuilding the pictures.
    void restate(const Settings& settings, const OnlineMap& online) {
        for (Row& row : rows_) {
            row.state.ticked = settings.shows_member(row.state.member_id);
            row.state.dot = dot_state(online, row.state.member_id);
            row.state.forget_offered = offers_forget(online, row.state.member_id);
        }
        InvalidateRect(handle(), nullptr, FALSE);
    }

    std::size_t row_count() const noexcept { return rows_.size(); }
    int row_height() const noexcept { return row_height_; }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        switch (message) {
        // Claims the background as erased: paint fills the whole client area anyway, and erasing
        // first would flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            if (HDC dc = BeginPaint(handle(), &ps)) {
                paint_buffered(dc);
                EndPaint(handle(), &ps);
            }
            return 0;
        }
        // Paints straight into the DC it is given, with no buffer.
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wparam));
            return 0;
        // The view height changed, so the scroll range and position must be clamped again.
        case WM_SIZE:
            update_scroll();
            return 0;
        case WM_VSCROLL:
            on_scroll_bar(LOWORD(wparam));
            return 0;
        case WM_MOUSEWHEEL:
            on_wheel(GET_WHEEL_DELTA_WPARAM(wparam), POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        // IsDialogMessageW, called in pre_translate, would otherwise take the arrows for moving
        // between controls; Tab still moves focus.
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        // The focus frame is drawn only while the list has focus, so a focus change needs a
        // repaint.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(handle(), nullptr, FALSE);
            return 0;
        case WM_KEYDOWN:
            on_key(static_cast<UINT>(wparam));
            return 0;
        case WM_LBUTTONDOWN:
            on_press(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        case WM_LBUTTONUP:
            on_release(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse mid-press (Alt+Tab, a UAC prompt): that press is
            // over, and a release that comes here later is no click.
            drop_press();
            return 0;
        // The system is cancelling mouse modes: drop the press and give up the capture before the
        // default handling.
        case WM_CANCELMODE:
            drop_press();
            if (GetCapture() == handle()) ReleaseCapture();
            return default_handling(message, wparam, lparam);
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    enum class Part { none, box, forget };
    // The row and part under the button-down; a release counts as a click only if it lands on the
    // same ones.
    struct Press {
        bool active = false;
        std::size_t row = 0;
        Part part = Part::none;
    };

    // For example, 12 rows of 30 px give 360.
    int content_height() const { return static_cast<int>(rows_.size()) * row_height_; }
    int view_height() const {
        RECT r{};
        GetClientRect(handle(), &r);
        return r.bottom - r.top;
    }

    // With content 360 and view 200, the offset is kept in 0..160. nMax is content-1 and nPage is
    // the view height, so the thumb covers the visible share. SIF_DISABLENOSCROLL keeps the bar
    // shown but disabled when everything fits, which matches the list width that always leaves
    // room for it.
    void update_scroll() {
        const int view = view_height();
        scroll_y_ = std::clamp(scroll_y_, 0, std::max(0, content_height() - view));
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.nMin = 0;
        info.nMax = std::max(0, content_height() - 1);
        info.nPage = static_cast<UINT>(std::max(0, view));
        info.nPos = scroll_y_;
        SetScrollInfo(handle(), SB_VERT, &info, TRUE);
    }

    // Clamps like update_scroll and repaints only when the offset actually changes.
    void scroll_to(int y) {
        const int kept = std::clamp(y, 0, std::max(0, content_height() - view_height()));
        if (kept == scroll_y_) return;
        scroll_y_ = kept;
        SetScrollPos(handle(), SB_VERT, scroll_y_, TRUE);
        InvalidateRect(handle(), nullptr, FALSE);
    }

    // GetScrollInfo supplies nTrackPos for a thumb drag; the position in wparam is only 16 bits
    // wide.
    void on_scroll_bar(WORD request) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(handle(), SB_VERT, &info);
        switch (request) {
        case SB_LINEUP: scroll_to(scroll_y_ - row_height_); break;
        case SB_LINEDOWN: scroll_to(scroll_y_ + row_height_); break;
        case SB_PAGEUP: scroll_to(scroll_y_ - view_height()); break;
        case SB_PAGEDOWN: scroll_to(scroll_y_ + view_height()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: scroll_to(info.nTrackPos); break;
        case SB_TOP: scroll_to(0); break;
        // Passes the full content height; scroll_to clamps it to the last full view.
        case SB_BOTTOM: scroll_to(content_height()); break;
        default: break;
        }
    }

    // One row per notch, up for positive, a touchpad's parts of one added up; only while the
    // pointer is over the list (a wheel sent to the focused list from elsewhere does nothing).
    void on_wheel(int delta, POINT screen) {
        // WM_MOUSEWHEEL carries screen coordinates, so they are compared with the window
        // rectangle, not the client one.
        RECT r{};
        GetWindowRect(handle(), &r);
        if (!PtInRect(&r, screen)) return;
        // Negated because a positive count scrolls up, toward a smaller offset: if the accumulator
        // yields 2 with 30 px rows, scroll_y_ drops by 60.
        const int rows = -wheel_.add(delta);
        if (rows != 0) scroll_to(scroll_y_ + rows * row_height_);
    }

    // Client coordinates. For y=45, scroll 60 and 30 px rows: (45+60)/30 = row 3. The row_height_
    // check avoids a division by zero before set_rows.
    std::optional<std::size_t> row_at(POINT p) const {
        if (p.x < 0 || p.x >= DIALOG_WIDTH_PX || p.y < 0 || row_height_ <= 0) return std::nullopt;
        const auto i = static_cast<std::size_t>((p.y + scroll_y_) / row_height_);
        if (i >= rows_.size()) return std::nullopt;
        return i;
    }

    Part part_at(std::size_t row, POINT p) const {
        if (p.x >= FORGET_X_PX) return rows_[row].state.forget_offered ? Part::forget : Part::none;
        return Part::box;  // the box, the dot and the name all toggle, as a checkbox's label does
    }

    // Focus follows the mouse; a press below the last row only focuses the list.
    void on_press(POINT p) {
        SetFocus(handle());
        const auto row = row_at(p);
        if (!row) return;
        focus_row_ = *row;
        pressed_ = {true, *row, part_at(*row, p)};
        SetCapture(handle());
        // Without the mouse the release may never come here: no press, rather than one a
        // release long after completes.
        if (GetCapture() != handle()) pressed_ = {};
        InvalidateRect(handle(), nullptr, FALSE);
    }

    void drop_press() {
        if (!pressed_.active) return;
        pressed_ = {};
        InvalidateRect(handle(), nullptr, FALSE);
    }

    // The press is cleared and the capture released on every release, and the repaint drops the
    // pressed colour, whether or not this turns out to be a click.
    void on_release(POINT p) {
        const Press press = std::exchange(pressed_, Press{});
        if (GetCapture() == handle()) ReleaseCapture();
        InvalidateRect(handle(), nullptr, FALSE);
        if (!press.active) return;
        // A click is a press and a release on the same part of the same row.
        const auto row = row_at(p);
        // Releasing on another row or another part cancels the click.
        if (!row || *row != press.row || part_at(*row, p) != press.part) return;
        act(*row, press.part);
    }

    void on_key(UINT key) {
        // With no rows, focus_row_ would index nothing.
        if (rows_.empty()) return;
        switch (key) {
        case VK_UP: move_focus(focus_row_ == 0 ? 0 : focus_row_ - 1); break;
        // The std::min keeps Down on the last row.
        case VK_DOWN: move_focus(std::min(focus_row_ + 1, rows_.size() - 1)); break;
        case VK_HOME: move_focus(0); break;
        case VK_END: move_focus(rows_.size() - 1); break;
        case VK_SPACE: act(focus_row_, Part::box); break;
        case VK_DELETE:
            if (rows_[focus_row_].state.forget_offered) act(focus_row_, Part::forget);
            break;
        default: break;
        }
    }

    // Scrolls as little as needed to show the whole row. For row 10 of 30 px with scroll 0 and a
    // 200 px view: top 300, and 300+30 > 200, so it scrolls to 130.
    void move_focus(std::size_t row) {
        focus_row_ = row;
        const int top = static_cast<int>(row) * row_height_;
        if (top < scroll_y_) scroll_to(top);
        else if (top + row_height_ > scroll_y_ + view_height()) scroll_to(top + row_height_ - view_height());
        InvalidateRect(handle(), nullptr, FALSE);
    }

    // Copies what the action needs first: it may rebuild the rows under our feet.
    void act(std::size_t row, Part part) {
        if (row >= rows_.size()) return;
        const std::string id = rows_[row].state.member_id;
        if (part == Part::box && on_toggle) {
            // The new state is the opposite of the tick now shown.
            const bool ticked = !rows_[row].state.ticked;
            on_toggle(id, ticked);
        } else if (part == Part::forget && on_forget) {
            on_forget(id);
        }
    }

    // Draws into a memory bitmap, then copies it with one BitBlt, so the list does not flicker.
    // The std::max(1L, ...) keeps the bitmap from being zero-sized when the client area is empty.
    void paint_buffered(HDC target) {
        RECT r{};
        GetClientRect(handle(), &r);
        win32::UniqueMemoryDc memory(CreateCompatibleDC(target));
        win32::UniqueBitmap bitmap(memory ? CreateCompatibleBitmap(target, std::max(1L, r.right), std::max(1L, r.bottom))
                                          : nullptr);
        if (!bitmap) {
            paint(target);  // out of GDI memory: draw straight, with a flicker
            return;
        }
        win32::SelectedObject selected(memory.get(), bitmap.get());
        paint(memory.get());
        BitBlt(target, 0, 0, r.right, r.bottom, memory.get(), 0, 0, SRCCOPY);
    }

    void paint(HDC dc) {
        RECT client{};
        GetClientRect(handle(), &client);
        fill(dc, client, colour(BACKGROUND));
        // No rows have been set yet, so only the background shows.
        if (row_height_ <= 0) return;
        win32::SelectedObject selected_font(dc, font);
        SetBkMode(dc, TRANSPARENT);
        const bool focused = GetFocus() == handle();
        // With scroll 75 and 30 px rows, the first row drawn is 2, at y=-15, partly above the
        // view; the loop stops at the first row that starts below the client area.
        const int first = scroll_y_ / row_height_;
        for (int i = first; i < static_cast<int>(rows_.size()); ++i) {
            const int y = i * row_height_ - scroll_y_;
            if (y >= client.bottom) break;
            paint_row(dc, rows_[static_cast<std::size_t>(i)], y,
                      pressed_.active && pressed_.row == static_cast<std::size_t>(i) ? pressed_.part : Part::none);
            if (focused && focus_row_ == static_cast<std::size_t>(i)) {
                win32::UniqueBrush frame(CreateSolidBrush(colour(PICKER_DIMMED)));
                const RECT around{0, y, DIALOG_WIDTH_PX, y + row_height_};
                if (frame) FrameRect(dc, &around, frame.get());
            }
        }
    }

    void paint_row(HDC dc, const Row& row, int y, Part pressed) {
        const int middle = y + row_height_ / 2;
        // The box is centred in the checkbox column and on the row's middle line.
        draw_check_box(dc, (CHECKBOX_W_PX - CHECK_BOX_PX) / 2, middle - CHECK_BOX_PX / 2, row.state.ticked);
        draw_dot(dc, DOT_X_PX + DOT_W_PX / 2, middle, row.state.dot);
        if (row.name.width() > 0) {
            row.name.paint(dc, NAME_X_PX, y + (row_height_ - row.name.height()) / 2);
        } else {
            // Clipped at NAME_MAX_W_PX with an ellipsis, so a long id stays out of the "×" column.
            RECT text{NAME_X_PX, y, NAME_X_PX + NAME_MAX_W_PX, y + row_height_};
            SetTextColor(dc, colour(PICKER_DIMMED));
            DrawTextW(dc, row.placeholder.c_str(), static_cast<int>(row.placeholder.size()), &text,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        if (row.state.forget_offered) {
            RECT mark{FORGET_X_PX, y, DIALOG_WIDTH_PX, y + row_height_};
            // The mark takes the pressed colour while a press is held on it.
            SetTextColor(dc, colour(pressed == Part::forget ? PICKER_FORGET_PRESSED : PICKER_FORGET));
            const std::wstring times = win32::to_wide(PICKER_FORGET_MARK);
            DrawTextW(dc, times.c_str(), static_cast<int>(times.size()), &mark,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }

    std::vector<Row> rows_;
    int row_height_ = 0;
    // The pixel offset of the view's top within the content; update_scroll and scroll_to keep it
    // in 0..content-view.
    int scroll_y_ = 0;
    WheelAccumulator wheel_;
    std::size_t focus_row_ = 0;
    Press pressed_;
};

// ------------------------------------------------------------------ the window

class PickerWindow : public win32::BaseWindow<PickerWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikPartyPicker";

    // scale_ is taken from the settings once, clamped, when the window object is made.
    PickerWindow(SettingsStore& settings, PartyIdentityStore& store, PartyPickerDialog::OnlineProvider online_provider,
                 std::function<void()> on_change)
        : settings_(settings),
          store_(store),
          online_provider_(std::move(online_provider)),
          on_change_(std::move(on_change)),
          scale_(clamp_scale(settings->picker_name_scale)) {}

    ~PickerWindow() override { close(); }

    [[nodiscard]] std::string open(HWND parent) {
        // The online map is read before sizing, because with hide_offline on the number of listed
        // members depends on it.
        online_ = fetch_online();
        const int rows = static_cast<int>(listed_members(store_.known_ids(), online_, settings_->hide_offline).size());
        win32::WindowOptions options;
        options.title = win32::to_wide(PICKER_TITLE);
        options.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        options.ex_style = WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
        options.parent = parent;
        // Sized once the controls exist and their font is measured.
        options.width = DIALOG_WIDTH_PX + LIST_EXTRA_W_PX;
        options.height = DIALOG_MAX_HEIGHT_PX;
        // WM_CREATE builds the controls during this call, so build_failure_ is known when it
        // returns.
        if (std::string failure = BaseWindow::create(options); !failure.empty()) return failure;
        if (!build_failure_.empty()) {
            // A failed build leaves no half-made window open.
            destroy();
            return build_failure_;
        }
        // The client area: the list plus 40 wide; tall enough for every row up to 620,
        // counting at least 130 for everything but the list. Real buttons in the system
        // font take more than 130, and the list must not be left a row and a half.
        const int around_list = std::max(130, chrome_height());
        // With button_h_ 20, chrome_height is 93 + 88 = 181; if row_height gives 30, 5 rows make
        // 181 + 150 = 331, capped at DIALOG_MAX_HEIGHT_PX. An empty list is still given one row.
        client_height_ = std::min(DIALOG_MAX_HEIGHT_PX, around_list + row_height(scale_) * std::max(1, rows));
        // Wider where the scroll bar is drawn wider than the 40 leave beside the list.
        const int client_width =
            DIALOG_WIDTH_PX + std::max(LIST_EXTRA_W_PX, 2 * MARGIN_PX + scroll_bar_width(handle()));
        RECT frame{0, 0, client_width, client_height_};
        // Turns the client size into the frame size for this window's styles and DPI.
        win32::adjust_window_rect(frame, static_cast<DWORD>(GetWindowLongW(handle(), GWL_STYLE)),
                                  static_cast<DWORD>(GetWindowLongW(handle(), GWL_EXSTYLE)),
                                  win32::window_dpi(handle()));
        frame_width_ = frame.right - frame.left;
        // The smallest frame: everything but the list, plus one row, plus the frame's non-client
        // height.
        min_frame_height_ = chrome_height() + row_height(scale_) + (frame.bottom - frame.top) - client_height_;
        // SWP_NOMOVE keeps the position chosen at creation; the resize sends WM_SIZE, which runs
        // layout.
        SetWindowPos(handle(), HWND_TOPMOST, 0, 0, frame_width_, frame.bottom - frame.top, SWP_NOMOVE);
        // Filled only after sizing, so the list's first scroll range is worked out against its
        // real height.
        rebuild();
        // Without the timer the picker still works, but dots and new members appear only after the
        // user does something.
        if (SetTimer(handle(), REFRESH_TIMER_ID, REFRESH_MS, nullptr) == 0)
            win32::log_failure_once(picker_log(), "SetTimer (picker refresh)");
        ShowWindow(handle(), SW_SHOW);
        SetForegroundWindow(handle());
        // Keyboard input starts in the list.
        SetFocus(list_.handle());
        return {};
    }

    void close() noexcept {
        // Returns at once if the window is already gone, so calling it again is harmless.
        if (!handle()) return;
        KillTimer(handle(), REFRESH_TIMER_ID);  // before the window goes: no refresh into a dead one
        destroy();
    }

    std::size_t row_count() const noexcept { return list_.row_count(); }
    int row_height_px() const noexcept { return list_.row_height(); }
    HWND list_handle() const noexcept { return list_.handle(); }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        switch (message) {
        case WM_CREATE:
            // The build runs inside run_guarded; a list that does not exist afterwards counts as a
            // failure even if nothing was recorded. Returning 0 lets creation finish, and open
            // checks build_failure_.
            win32::run_guarded(picker_log(), "building the picker", [&] { build_controls(); });
            if (build_failure_.empty() && !list_) build_failure_ = "the picker's controls could not be made";
            return 0;
        // layout returns early while the list does not exist yet.
        case WM_SIZE:
            layout();
            return 0;
        case WM_GETMINMAXINFO: {
            // Resizable in height only.
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            // frame_width_ is 0 until open has measured the window; until then the default limits
            // stand.
            if (frame_width_ > 0) {
                info->ptMinTrackSize.x = frame_width_;
                info->ptMaxTrackSize.x = frame_width_;
                info->ptMinTrackSize.y = min_frame_height_;
            }
            return 0;
        }
        case WM_ACTIVATE:
            // Keep the focused control across a switch away and back, as a dialog does.
            if (LOWORD(wparam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus != nullptr && IsChild(handle(), focus)) last_focus_ = focus;
            } else if (last_focus_ != nullptr && IsWindow(last_focus_) && IsChild(handle(), last_focus_)) {
                SetFocus(last_focus_);
                // Returning here skips DefWindowProc, which would move the focus to the picker
                // window itself.
                return 0;
            }
            return default_handling(message, wparam, lparam);
        case WM_COMMAND:
            // BN_CLICKED comes from the buttons; lparam 0 marks a command with no control, from a
            // menu or an accelerator.
            if (HIWORD(wparam) == BN_CLICKED || lparam == 0)
                win32::run_guarded(picker_log(), "a picker button", [&] { on_command(LOWORD(wparam)); });
            return 0;
        case WM_DRAWITEM:
            // Every button is owner-drawn, so this paints all of them.
            draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        // Colours the headline; the brush returned must outlive the call, so background_brush_
        // owns it.
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, colour(PICKER_TEXT));
            SetBkColor(dc, colour(BACKGROUND));
            return reinterpret_cast<LRESULT>(background_brush_.get());
        }
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(handle(), &r);
            fill(reinterpret_cast<HDC>(wparam), r, colour(BACKGROUND));
            return 1;
        }
        // The controls paint themselves; the window itself draws only the 1 px divider above the
        // list.
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            if (HDC dc = BeginPaint(handle(), &ps)) {
                fill(dc, RECT{MARGIN_PX, divider_y_, client_width() - MARGIN_PX, divider_y_ + 1}, colour(PICKER_DIVIDER));
                EndPaint(handle(), &ps);
            }
            return 0;
        }
        case WM_MOUSEWHEEL: {
            // Only the list scrolls, and only with the pointer over it: the header and the
            // buttons take no wheel.
            const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            RECT list{};
            if (list_ && GetWindowRect(list_.handle(), &list) && PtInRect(&list, at))
                SendMessageW(list_.handle(), WM_MOUSEWHEEL, wparam, lparam);
            return 0;
        }
        case WM_TIMER:
            if (wparam == REFRESH_TIMER_ID) win32::run_guarded(picker_log(), "the picker refresh", [&] { refresh(); });
            return 0;
        // Goes through close rather than DefWindowProc's DestroyWindow, so the timer is killed
        // first.
        case WM_CLOSE:
            close();
            return 0;
        case WM_DESTROY:
            // Covers destruction by any other route, such as the parent window going away.
            KillTimer(handle(), REFRESH_TIMER_ID);
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    struct Control {
        int id;
        std::string_view text;
        DWORD style;
    };

    int client_width() const {
        RECT r{};
        GetClientRect(handle(), &r);
        return r.right;
    }

    // The text height is measured on "Ag", for a capital's height and a descender, and kept at
    // least 12 px.
    void build_controls() {
        font_ = message_font(win32::window_dpi(handle()));
        background_brush_.reset(CreateSolidBrush(colour(BACKGROUND)));
        const SIZE line = text_size(handle(), font_.get(), L"Ag");
        text_h_ = std::max<int>(line.cy, 12);
        button_h_ = text_h_ + BUTTON_PAD_Y_PX;
        // Creation order is the tab order, so the list is made between these and the buttons
        // below.
        const Control controls[] = {
            {PICKER_ID_HEADLINE, PICKER_HEADLINE, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE},
            {PICKER_ID_SMALLER, PICKER_SMALLER, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
            {PICKER_ID_BIGGER, PICKER_BIGGER, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
            {PICKER_ID_HIDE_OFFLINE, PICKER_HIDE_OFFLINE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
            {PICKER_ID_TICK_ALL, PICKER_TICK_ALL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
            {PICKER_ID_UNTICK_ALL, PICKER_UNTICK_ALL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
        };
        for (const Control& c : controls)
            if (!add_control(c)) return;
        // The list comes here in the tab order, between the bulk buttons and the ones below.
        if (std::string failure = list_.create(handle(), MARGIN_PX, 0, 10); !failure.empty()) {
            build_failure_ = "the member list: " + failure;
            return;
        }
        list_.font = font_.get();
        list_.on_toggle = [this](const std::string& id, bool ticked) {
            win32::run_guarded(picker_log(), "ticking a member", [&] { toggle(id, ticked); });
        };
        list_.on_forget = [this](const std::string& id) {
            win32::run_guarded(picker_log(), "forgetting a member", [&] { forget(id); });
        };
        const Control below[] = {
            {PICKER_ID_FORGET_NOT_SEEN, PICKER_FORGET_NOT_SEEN, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
            {PICKER_ID_RESCRAPE, PICKER_RESCRAPE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
            {PICKER_ID_CLOSE, PICKER_CLOSE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW},
        };
        for (const Control& c : below)
            if (!add_control(c)) return;
        // The shown box starts from the stored value; refresh and rebuild keep the two in step
        // later.
        hide_offline_shown_ = settings_->hide_offline;
    }

    // Only the headline is a STATIC; the rest are buttons. Each one starts 10 by 10 at the origin
    // until layout places it, and its font is set without a redraw.
    bool add_control(const Control& c) {
        const wchar_t* kind = c.id == PICKER_ID_HEADLINE ? L"STATIC" : L"BUTTON";
        const HWND control = CreateWindowExW(0, kind, win32::to_wide(c.text).c_str(), c.style, 0, 0, 10, 10, handle(),
                                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                             GetModuleHandleW(nullptr), nullptr);
        if (control == nullptr) {
            build_failure_ = win32::describe_failure("CreateWindowExW (" + std::string(c.text) + ")");
            return false;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        return true;
    }

    HWND item(int id) const { return GetDlgItem(handle(), id); }
    // Reads back up to 127 characters of a control's label and measures it with the picker's font.
    int text_width(int id) const {
        wchar_t text[128]{};
        GetWindowTextW(item(id), text, 128);
        return text_size(handle(), font_.get(), text).cx;
    }

    // Everything but the list, top to bottom.
    int chrome_height() const {
        const int top = MARGIN_PX + button_h_ + GAP_PX + button_h_ + GAP_PX + button_h_ + GAP_PX + 1 + GAP_PX;
        const int bottom = MARGIN_PX + 3 * button_h_ + 2 * GAP_PX + MARGIN_PX;
        return top + bottom;
    }

    void place(int id, int x, int y, int w, int h) const {
        SetWindowPos(item(id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Stacks the top rows from the top and the three buttons from the bottom, and gives the list
    // what is left. With a 331 client height and 20 px buttons: close at 303, rescrape at 277,
    // forget at 251; the list starts at 93 and is 251-8-93 = 150 tall.
    void layout() {
        if (!list_) return;
        RECT client{};
        GetClientRect(handle(), &client);
        const int width = client.right;
        const int inner = width - 2 * MARGIN_PX;
        int y = MARGIN_PX;
        // Headline, with "A+" at the right end and "A−" before it, both two characters wide.
        const int size_w = std::max(text_width(PICKER_ID_BIGGER), text_width(PICKER_ID_SMALLER)) + 12;
        place(PICKER_ID_BIGGER, width - MARGIN_PX - size_w, y, size_w, button_h_);
        place(PICKER_ID_SMALLER, width - MARGIN_PX - 2 * size_w - 4, y, size_w, button_h_);
        place(PICKER_ID_HEADLINE, MARGIN_PX, y, std::max(0, inner - 2 * size_w - 8), button_h_);
        y += button_h_ + GAP_PX;
        // The box, 6 px, the label and 6 px: the same offsets draw_item uses.
        place(PICKER_ID_HIDE_OFFLINE, MARGIN_PX, y, CHECK_BOX_PX + 6 + text_width(PICKER_ID_HIDE_OFFLINE) + 6, button_h_);
        y += button_h_ + GAP_PX;
        const int tick_w = text_width(PICKER_ID_TICK_ALL) + BUTTON_PAD_X_PX;
        place(PICKER_ID_TICK_ALL, MARGIN_PX, y, tick_w, button_h_);
        place(PICKER_ID_UNTICK_ALL, MARGIN_PX + tick_w + GAP_PX, y, text_width(PICKER_ID_UNTICK_ALL) + BUTTON_PAD_X_PX,
              button_h_);
        y += button_h_ + GAP_PX;
        divider_y_ = y;
        y += 1 + GAP_PX;
        const int close_y = client.bottom - MARGIN_PX - button_h_;
        const int rescrape_y = close_y - GAP_PX - button_h_;
        const int forget_y = rescrape_y - GAP_PX - button_h_;
        place(PICKER_ID_CLOSE, MARGIN_PX, close_y, inner, button_h_);
        place(PICKER_ID_RESCRAPE, MARGIN_PX, rescrape_y, inner, button_h_);
        place(PICKER_ID_FORGET_NOT_SEEN, MARGIN_PX, forget_y, inner, button_h_);
        SetWindowPos(list_.handle(), nullptr, MARGIN_PX, y, DIALOG_WIDTH_PX + scroll_bar_width(handle()),
                     std::max(0, forget_y - MARGIN_PX - y), SWP_NOZORDER | SWP_NOACTIVATE);
        // Erases too, so the background and the divider repaint where they now are.
        InvalidateRect(handle(), nullptr, TRUE);
    }

    void draw_item(const DRAWITEMSTRUCT& d) noexcept {
        const bool pressed = (d.itemState & ODS_SELECTED) != 0;
        const bool focused = (d.itemState & ODS_FOCUS) != 0;
        wchar_t text[128]{};
        GetWindowTextW(d.hwndItem, text, 128);
        SetBkMode(d.hDC, TRANSPARENT);
        SetTextColor(d.hDC, colour(PICKER_TEXT));
        win32::SelectedObject selected(d.hDC, font_.get());
        RECT r = d.rcItem;
        // The hide-offline control is drawn as a checkbox from hide_offline_shown_, not from the
        // button's own state.
        if (d.CtlID == static_cast<UINT>(PICKER_ID_HIDE_OFFLINE)) {
            fill(d.hDC, r, colour(BACKGROUND));
            draw_check_box(d.hDC, r.left, r.top + (r.bottom - r.top - CHECK_BOX_PX) / 2, hide_offline_shown_);
            RECT label{r.left + CHECK_BOX_PX + 6, r.top, r.right, r.bottom};
            DrawTextW(d.hDC, text, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        } else {
            fill(d.hDC, r, colour(pressed ? PICKER_BUTTON_PRESSED : PICKER_BUTTON));
            DrawTextW(d.hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        // The focus frame sits 2 px inside the control.
        if (focused) {
            RECT around = r;
            InflateRect(&around, -2, -2);
            win32::UniqueBrush frame(CreateSolidBrush(colour(PICKER_DIMMED)));
            if (frame) FrameRect(d.hDC, &around, frame.get());
        }
    }

    // Returns an empty map when no provider is set; the provider is called inside run_guarded.
    OnlineMap fetch_online() {
        OnlineMap online;
        win32::run_guarded(picker_log(), "reading who is online", [&] {
            if (online_provider_) online = online_provider_();
        });
        return online;
    }

    void notify(const PickerOutcome& outcome) {
        if (outcome.rebuild_list) rebuild();
        if (outcome.panel_redraw && on_change_)
            win32::run_guarded(picker_log(), "redrawing the panel", [&] { on_change_(); });
    }

    // Records the ids it lists so refresh can tell when the store's set has changed.
    void rebuild() {
        listed_ids_.clear();
        for (const std::string& id : store_.known_ids()) listed_ids_.insert(id);
        hide_offline_shown_ = settings_->hide_offline;
        InvalidateRect(item(PICKER_ID_HIDE_OFFLINE), nullptr, FALSE);
        std::vector<MemberListWindow::Row> rows;
        for (PickerRow& state : picker_rows(settings_.values(), store_.known_ids(), online_)) {
            MemberListWindow::Row row;
            // Only a non-empty crop becomes a picture, drawn at the current scale and as online or
            // not; a row without one shows the placeholder.
            if (const imaging::RgbImage* crop = store_.crop_for(state.member_id); crop != nullptr && !crop->empty())
                row.name.set(name_on_background(member_name_image(*crop, state.dot == DotState::online, scale_)));
            row.placeholder = win32::to_wide(placeholder_name(state.member_id));
            row.state = std::move(state);
            rows.push_back(std::move(row));
        }
        // The row height follows the scale, so bigger names get taller rows.
        list_.set_rows(std::move(rows), row_height(scale_));
    }

    // Each tick does the cheap restate; a full rebuild happens only when the set of known ids
    // differs, whatever their order.
    void refresh() {
        if (!handle() || !IsWindow(handle())) return;
        online_ = fetch_online();
        list_.restate(settings_.values(), online_);
        // The stored value changed without this window, so the box is redrawn to match.
        if (settings_->hide_offline != hide_offline_shown_) {
            hide_offline_shown_ = settings_->hide_offline;  // the pack changed it
            InvalidateRect(item(PICKER_ID_HIDE_OFFLINE), nullptr, FALSE);
        }
        const std::vector<std::string> known = store_.known_ids();
        if (std::set<std::string>(known.begin(), known.end()) != listed_ids_) rebuild();
    }

    void toggle(const std::string& id, bool ticked) {
        notify(set_member_ticked(settings_, store_, id, ticked));
        // Restates after notify, so the ticks are right even when the outcome asked for no
        // rebuild.
        list_.restate(settings_.values(), online_);
    }

    void forget(const std::string& id) {
        // Only a member the last reading did not see: one on screen would come back at once.
        if (!offers_forget(online_, id)) return;
        notify(forget_member(settings_, store_, id));
    }

    void on_command(int id) {
        switch (id) {
        case PICKER_ID_SMALLER:
        case PICKER_ID_BIGGER:
            notify(step_name_scale(settings_, scale_, id == PICKER_ID_BIGGER ? +1 : -1));
            break;
        case PICKER_ID_HIDE_OFFLINE:
            // The box flips and redraws at once; the setting is then written to match it.
            hide_offline_shown_ = !hide_offline_shown_;
            InvalidateRect(item(PICKER_ID_HIDE_OFFLINE), nullptr, FALSE);
            notify(set_hide_offline(settings_, hide_offline_shown_));
            break;
        case PICKER_ID_TICK_ALL:
        case PICKER_ID_UNTICK_ALL:
            notify(set_everyone_ticked(settings_, store_, id == PICKER_ID_TICK_ALL));
            // Every tick changes, so the rows are restated whether or not the outcome rebuilt
            // them.
            list_.restate(settings_.values(), online_);
            break;
        case PICKER_ID_FORGET_NOT_SEEN:
            notify(forget_not_seen(settings_, store_, online_));
            break;
        case PICKER_ID_RESCRAPE:
            notify(rescrape(settings_, store_));
            break;
        case PICKER_ID_CLOSE:
            close();
            break;
        default:
            break;
        }
    }

    // References to stores owned elsewhere; they must outlive this window.
    SettingsStore& settings_;
    PartyIdentityStore& store_;
    PartyPickerDialog::OnlineProvider online_provider_;
    std::function<void()> on_change_;
    double scale_;
    // The last reading from the provider; restate and the forget check both use it.
    OnlineMap online_;
    std::set<std::string> listed_ids_;
    // The value drawn in the box, which can lag the stored setting until the next refresh.
    bool hide_offline_shown_ = false;

    win32::UniqueFont font_;
    win32::UniqueBrush background_brush_;
    MemberListWindow list_;
    // Set while WM_CREATE builds the controls; open reports it.
    std::string build_failure_;
    HWND last_focus_ = nullptr;
    int text_h_ = 12;
    int button_h_ = 20;
    int divider_y_ = 0;
    int client_height_ = 0;
    // 0 until open has measured the frame; WM_GETMINMAXINFO leaves the limits alone until then.
    int frame_width_ = 0;
    int min_frame_height_ = 0;
};

// ------------------------------------------------------------------ the handle the app holds

PartyPickerDialog::PartyPickerDialog(HWND parent, SettingsStore& settings, PartyIdentityStore& identity_store,
                                     OnlineProvider online_provider, std::function<void()> on_change) {
    // A thrown std::exception and a reported failure end the same way: logged, with window_ reset,
    // so open() is false.
    try {
        window_ = std::make_unique<PickerWindow>(settings, identity_store, std::move(online_provider),
                                                 std::move(on_change));
        failure_ = window_->open(parent);
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
    if (!failure_.empty()) {
        picker_log().error("could not open the member picker (" + failure_ + ")");
        window_.reset();
    }
}

PartyPickerDialog::~PartyPickerDialog() { close(); }

// Keeps the window object; open() turns false once its handle is gone.
void PartyPickerDialog::close() noexcept {
    if (window_) window_->close();
}

// A minimized picker is restored first, then made topmost again and brought to the front.
void PartyPickerDialog::raise() noexcept {
    if (!open()) return;
    const HWND window = window_->handle();
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    ShowWindow(window, SW_SHOW);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
}

// A closed window still leaves window_ in place, so the handle decides.
bool PartyPickerDialog::open() const noexcept { return window_ && window_->handle() != nullptr; }

bool PartyPickerDialog::pre_translate(MSG& message) noexcept {
    if (!open()) return false;
    const HWND window = window_->handle();
    // Only messages for the picker or its children go to IsDialogMessageW; others return false and
    // are dispatched normally.
    if (message.hwnd != window && !IsChild(window, message.hwnd)) return false;
    return IsDialogMessageW(window, &message) != FALSE;
}

// These return a null handle or zero while no picker is open.
HWND PartyPickerDialog::handle() const noexcept { return window_ ? window_->handle() : nullptr; }
HWND PartyPickerDialog::list_handle() const noexcept { return open() ? window_->list_handle() : nullptr; }
std::size_t PartyPickerDialog::row_count() const noexcept { return open() ? window_->row_count() : 0; }
int PartyPickerDialog::row_height_px() const noexcept { return open() ? window_->row_height_px() : 0; }

// Returns whether a picker is open afterwards. An open one is only raised; a closed one is
// destroyed before a new one is built and opened.
bool open_or_raise(std::unique_ptr<PartyPickerDialog>& slot, HWND parent, SettingsStore& settings,
                   PartyIdentityStore& identity_store, PartyPickerDialog::OnlineProvider online_provider,
                   std::function<void()> on_change) {
    if (slot && slot->open()) {
        slot->raise();
        return true;
    }
    slot.reset();
    slot = std::make_unique<PartyPickerDialog>(parent, settings, identity_store, std::move(online_provider),
                                               std::move(on_change));
    return slot->open();
}

}  // namespace vessik::party
