// The settings window's widget kit (see settings_controls.hpp): fonts and brushes per DPI, the
// coloured labels and owner-drawn buttons, the drawn checkbox and the scrolling page.
#include "overlay_pack/win32/settings_controls.hpp"

#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "overlay_pack/win32/settings_window_parts.hpp"
#include "win32/display_scaling.hpp"
#include "win32/text.hpp"

namespace vessik::pack::settings_ui {

namespace ids = settings_ids;
using imaging::Rgb;

std::wstring W(std::string_view s) { return win32::to_wide(s); }

// GetWindowTextLengthW counts without the terminator, so the buffer gets one extra slot for the
// null GetWindowTextW writes, then is cut back to n characters.
std::wstring text_of(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(hwnd, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// Strips spaces, tabs, CR and LF from both ends; empty or all-whitespace text gives an empty
// string, e.g. "  C:\Logs \n" becomes "C:\Logs".
std::string trimmed_utf8(HWND hwnd) {
    std::string s = win32::to_utf8(text_of(hwnd));
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Strings come back unquoted and null as empty; any other JSON value is its dump, e.g. the number
// 3 becomes "3" and true becomes "true".
std::string json_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

// Any style besides note, good and error draws in the regular ink.
Rgb style_colour(TextStyle style) {
    switch (style) {
        case TextStyle::note: return theme::INK_SOFT;
        case TextStyle::good: return theme::GREEN;
        case TextStyle::error: return theme::RED;
        default: return theme::INK_HEX;
    }
}

// Converts to top-down 32-bit BGRA with opaque alpha, the layout a BI_RGB DIB expects, and copies
// it unscaled with its top-left at (x, y); an empty image draws nothing.
void blit(HDC dc, const imaging::RgbImage& img, int x, int y) {
    if (img.empty()) return;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(img.width()) * img.height() * 4);
    std::size_t i = 0;
    for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = 0; xx < img.width(); ++xx) {
            const Rgb p = img.at(xx, yy);
            bgra[i++] = p.b;
            bgra[i++] = p.g;
            bgra[i++] = p.r;
            bgra[i++] = 255;
        }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = img.width();
    // A negative height marks the rows as top-down, so image row 0 lands at y.
    bi.bmiHeader.biHeight = -img.height();
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(img.width()), static_cast<DWORD>(img.height()), 0, 0, 0,
                      static_cast<UINT>(img.height()), bgra.data(), &bi, DIB_RGB_COLORS);
}

// Flattens an RGBA image onto a solid background, with each pixel's alpha scaling the overall
// opacity: alpha 128 at opacity 0.5 blends about 25% of the pixel over bg, and alpha 0 leaves bg.
imaging::RgbImage onto(const imaging::RgbaImage& img, Rgb bg, double opacity) {
    imaging::RgbImage out(img.width(), img.height(), bg);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const auto p = img.at(x, y);
            out.at(x, y) = theme::blend(bg, {p.r, p.g, p.b}, opacity * p.a / 255.0);
        }
    return out;
}

// ------------------------------------------------------------ fonts

void Fonts::make(UINT dpi) {
    // The old set is released first so a new DPI replaces every font; each public handle is also
    // held in owned_, which owns it.
    clear();
    auto f = [dpi](int pt, int weight, bool underline) {
        // Converts points to a pixel height at this DPI, negated to ask for character height: 10
        // pt at 144 DPI gives -20.
        return CreateFontW(-MulDiv(pt, static_cast<int>(dpi), 72), 0, 0, 0, weight, FALSE, underline, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                           L"Segoe UI");
    };
    owned_[0].reset(text = f(theme::FONT_TEXT_PT, FW_NORMAL, false));
    owned_[1].reset(note = f(theme::FONT_NOTE_PT, FW_NORMAL, false));
    owned_[2].reset(heading = f(theme::FONT_HEADING_PT, FW_SEMIBOLD, false));
    owned_[3].reset(title = f(theme::FONT_TITLE_PT, FW_SEMIBOLD, false));
    owned_[4].reset(bold = f(theme::FONT_TEXT_PT, FW_BOLD, false));
    owned_[5].reset(link = f(theme::FONT_TEXT_PT, FW_NORMAL, true));
}

void Fonts::clear() {
    // The public handles are nulled along with the owners' reset, so no field is left pointing at
    // a deleted font.
    text = note = heading = title = bold = link = nullptr;
    for (win32::UniqueFont& font : owned_) font.reset();
}

// ------------------------------------------------------------ controls

Controls::~Controls() = default;

// Brushes are made on first use and cached per colour; callers get a borrowed handle that stays
// valid while the cache holds it and must not delete it.
HBRUSH Controls::brush(Rgb c) {
    auto it = brushes_.find(c);
    if (it == brushes_.end()) it = brushes_.emplace(c, win32::UniqueBrush(CreateSolidBrush(theme::colorref(c)))).first;
    return it->second.get();
}

void Controls::forget_all() {
    looks_.clear();
    checks_.clear();
}

// Removes one control from both maps; a handle that is in neither is ignored.
void Controls::forget(HWND c) {
    looks_.erase(c);
    checks_.erase(c);
}

// Null for a control with no recorded Look.
const Look* Controls::look(HWND c) const {
    auto it = looks_.find(c);
    return it == looks_.end() ? nullptr : &it->second;
}

HWND Controls::make(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x, int y,
                    int w, int h, HFONT font, DWORD ex) {
    HWND c = CreateWindowExW(ex, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
    if (c && font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

SIZE Controls::measure(HFONT font, const std::wstring& text, int wrap_w) const {
    const win32::WindowDc dc = win32::WindowDc::client(owner);
    const win32::SelectedObject chosen(dc.get(), font);
    // A positive wrap_w measures word-wrapped text at that width, otherwise one line against a
    // wide rectangle; empty text is measured as a space so it still gets a line's height.
    RECT r{0, 0, wrap_w > 0 ? wrap_w : 10000, 0};
    DrawTextW(dc.get(), text.empty() ? L" " : text.c_str(), -1, &r,
              DT_CALCRECT | DT_NOPREFIX | (wrap_w > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

HWND Controls::label(HWND parent, const std::string& text, int id, int x, int y, int w, HFONT font, Rgb ink,
                     int* height, int min_lines) {
    const std::wstring t = W(text);
    SIZE s = measure(font, t, w);
    const SIZE line = measure(font, L"Ag");
    // min_lines keeps at least that many lines of height, each measured from a sample with an
    // ascender and a descender, even when the text is shorter.
    s.cy = std::max<LONG>(s.cy, line.cy * min_lines);
    HWND c = make(parent, L"STATIC", t, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, id, x, y, w, s.cy, font);
    // The ink and parchment background are recorded here and applied when the parent forwards
    // WM_CTLCOLOR* messages to colour().
    looks_[c] = Look{ink, theme::PARCH, false};
    if (height) *height = s.cy;
    return c;
}

// Null is ignored. The ink is stored before the text changes so the forced repaint uses it; an
// unrecorded control gets a default Look carrying this ink.
void Controls::set_label(HWND c, const std::string& text, Rgb ink) {
    if (!c) return;
    looks_[c].ink = ink;
    SetWindowTextW(c, W(text).c_str());
    InvalidateRect(c, nullptr, TRUE);
}

HWND Controls::rule(HWND parent, int x, int y, int w) {
    // A static at least one pixel tall whose ink and background are both the rule colour, so it
    // paints as a solid line.
    HWND c = make(parent, L"STATIC", L"", SS_LEFT, -1, x, y, w, std::max(1, px(1)), nullptr);
    looks_[c] = Look{theme::RULE, theme::RULE, true};
    return c;
}

HWND Controls::button(HWND parent, const std::string& text, int id, int x, int y, bool wine) {
    const std::wstring t = W(text);
    const SIZE s = measure(fonts.text, t);
    // The width is the text plus 28 scaled pixels of padding; the height is the control height
    // plus 2, scaled.
    HWND c = make(parent, L"BUTTON", t, BS_OWNERDRAW | WS_TABSTOP, id, x, y, s.cx + px(28), px(CONTROL_H + 2),
                  fonts.text);
    // The wine flag gives light ink on the wine colour, otherwise dark ink on darker parchment;
    // draw_button tells the two apart by this background.
    looks_[c] = Look{wine ? theme::PARCH : theme::INK_HEX, wine ? theme::WINE : theme::PARCH_DARK, false};
    return c;
}

HWND Controls::check(HWND parent, const std::string& text, int id, int x, int y, bool value) {
    const std::wstring t = W(text);
    const SIZE s = measure(fonts.text, t);
    // The width covers the box, the gap, the text and 6 scaled pixels of slack; the state lives in
    // checks_ under this handle, where paint_check and toggle_check read it.
    HWND c = CreateWindowExW(0, ids::CHECK_CLASS, t.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y,
                             px(theme::CHECK_PX) + px(theme::CHECK_TEXT_GAP) + s.cx + px(6),
                             std::max<int>(s.cy, px(theme::CHECK_PX)) + px(6), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
    checks_[c] = CheckState{id, t, value, true, false, false};
    return c;
}

// Repaints only when the value, or a given dimming, actually changes; without a dimming argument
// the flag is kept. Unlike toggle_check, this sends no BN_CLICKED.
void Controls::set_check(HWND c, bool value, std::optional<bool> dimmed) {
    auto it = checks_.find(c);
    if (it == checks_.end()) return;
    const bool changed = it->second.value != value || (dimmed && *dimmed != it->second.dimmed);
    it->second.value = value;
    if (dimmed) it->second.dimmed = *dimmed;
    if (changed) InvalidateRect(c, nullptr, FALSE);
}

bool Controls::check_value(HWND c) const {
    auto it = checks_.find(c);
    return it != checks_.end() && it->second.value;
}

// Disabled or unknown boxes do nothing; otherwise the new value is reported to the parent as a
// BN_CLICKED WM_COMMAND, so command handlers can treat it like a standard button.
void Controls::toggle_check(HWND c) {
    auto it = checks_.find(c);
    if (it == checks_.end() || !it->second.enabled) return;
    it->second.value = !it->second.value;
    InvalidateRect(c, nullptr, FALSE);
    SendMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(it->second.id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

void Controls::draw_button(const DRAWITEMSTRUCT& d) {
    // A button with no recorded Look draws with Look's defaults, and the wine style is recognised
    // by its background colour alone.
    const Look look = looks_.count(d.hwndItem) ? looks_[d.hwndItem] : Look{};
    const bool wine = look.bg == theme::WINE;
    const bool pressed = (d.itemState & ODS_SELECTED) != 0;
    const bool disabled = (d.itemState & ODS_DISABLED) != 0;
    Rgb bg = look.bg;
    // Pressed wins over hover; a disabled button gets no hover shade and keeps its base
    // background, and only its text dims.
    if (pressed) bg = wine ? theme::WINE_PRESSED : theme::BUTTON_PRESSED;
    else if (hovered == d.hwndItem && !disabled) bg = wine ? theme::WINE_HOVER : theme::BUTTON_HOVER;
    RECT r = d.rcItem;
    FillRect(d.hDC, &r, brush(bg));
    if (!wine) FrameRect(d.hDC, &r, brush(theme::RULE));
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, theme::colorref(disabled ? theme::INK_DIM : look.ink));
    HGDIOBJ old = SelectObject(d.hDC, fonts.text);
    const std::wstring t = text_of(d.hwndItem);
    DrawTextW(d.hDC, t.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(d.hDC, old);
    if (d.itemState & ODS_FOCUS) {
        RECT f = r;
        // The focus rectangle sits 3 scaled pixels inside the button's edge.
        InflateRect(&f, -px(3), -px(3));
        SetTextColor(d.hDC, theme::colorref(wine ? theme::PARCH : theme::INK_HEX));
        DrawFocusRect(d.hDC, &f);
    }
}

LRESULT Controls::colour(UINT msg, HDC dc, HWND c) {
    // Edit fields and list boxes share one field look; other controls use their recorded Look or
    // the default. The brush comes from the cache, so the caller must not delete it.
    if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) {
        SetTextColor(dc, theme::colorref(theme::INK_HEX));
        SetBkColor(dc, theme::colorref(theme::FIELD));
        return reinterpret_cast<LRESULT>(brush(theme::FIELD));
    }
    auto it = looks_.find(c);
    const Look look = it != looks_.end() ? it->second : Look{};
    SetTextColor(dc, theme::colorref(look.ink));
    SetBkColor(dc, theme::colorref(look.bg));
    return reinterpret_cast<LRESULT>(brush(look.bg));
}

void Controls::track_hover(HWND over) {
    wchar_t cls[32] = {};
    GetClassNameW(over, cls, 32);
    // Only Button-class windows take the hover shade, and moving anywhere else clears it; the old
    // and the new hovered button are both repainted so the shade moves.
    HWND now = (lstrcmpiW(cls, L"Button") == 0) ? over : nullptr;
    if (now != hovered) {
        if (hovered) InvalidateRect(hovered, nullptr, FALSE);
        hovered = now;
        if (hovered) InvalidateRect(hovered, nullptr, FALSE);
    }
}

void Controls::paint_check(HWND c, HDC dc) {
    auto it = checks_.find(c);
    RECT r{};
    GetClientRect(c, &r);
    FillRect(dc, &r, brush(theme::PARCH));
    if (it == checks_.end()) return;
    const CheckState& st = it->second;
    const int box = px(theme::CHECK_PX);
    // The box is centred vertically and set one scaled pixel in from the left; its picture comes
    // from checkbox_art_ for this value, enabled state and size.
    const int by = (r.bottom - box) / 2;
    blit(dc, checkbox_art_.get(st.value, st.enabled, theme::PARCH, box), px(1), by);
    SetBkMode(dc, TRANSPARENT);
    // The text dims both for the dimmed flag and for a disabled box.
    SetTextColor(dc, theme::colorref(st.dimmed || !st.enabled ? theme::INK_DIM : theme::INK_HEX));
    HGDIOBJ old = SelectObject(dc, fonts.text);
    RECT tr{px(1) + box + px(theme::CHECK_TEXT_GAP), 0, r.right, r.bottom};
    if (!st.text.empty()) {
        DrawTextW(dc, st.text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SelectObject(dc, old);
    if (GetFocus() == c) {
        // With no text the focus rectangle hugs the box; otherwise it frames the whole control.
        RECT f = st.text.empty() ? RECT{0, by - px(2), box + px(3), by + box + px(2)} : r;
        SetTextColor(dc, theme::colorref(theme::INK_HEX));
        DrawFocusRect(dc, &f);
    }
}

LRESULT CALLBACK Controls::check_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        // The Controls pointer that check() passed is stored in the window's user data; messages
        // that arrive before it is set fall through to DefWindowProcW.
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Controls*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (!self) return DefWindowProcW(w, msg, wp, lp);
    switch (msg) {
        // Background erasing is skipped because paint_check fills the whole client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            self->paint_check(w, dc);
            EndPaint(w, &ps);
            return 0;
        }
        case WM_PRINTCLIENT: self->paint_check(w, reinterpret_cast<HDC>(wp)); return 0;
        // DLGC_BUTTON lets dialog-style keyboard navigation treat the control as a button.
        case WM_GETDLGCODE: return DLGC_BUTTON;
        case WM_LBUTTONDOWN:
            SetFocus(w);
            // Capture keeps the button-up coming here even if the pointer leaves; the box toggles
            // only when released inside, so dragging off cancels the click.
            SetCapture(w);
            return 0;
        case WM_LBUTTONUP: {
            if (GetCapture() == w) ReleaseCapture();
            RECT r{};
            GetClientRect(w, &r);
            const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (PtInRect(&r, p)) self->toggle_check(w);
            return 0;
        }
        case WM_KEYUP:
            // Space toggles on key release rather than key press.
            if (wp == VK_SPACE) self->toggle_check(w);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: InvalidateRect(w, nullptr, FALSE); return 0;
        case WM_SETCURSOR: {
            auto it = self->checks_.find(w);
            const bool enabled = it != self->checks_.end() && it->second.enabled;
            // One system cursor is shown for enabled boxes and another for disabled ones;
            // returning TRUE keeps the parent from setting its own.
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(enabled ? 32649 : 32512)));
            return TRUE;
        }
        default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// ------------------------------------------------------------ the scrolling page

void ScrollPage::fit() {
    RECT wr{};
    GetWindowRect(page, &wr);
    const int full_w = wr.right - wr.left, full_h = wr.bottom - wr.top;
    // The bars as Windows draws them on this page's monitor, not the system's.
    const UINT dpi = win32::window_dpi(page);
    const int sbw = win32::system_metric(SM_CXVSCROLL, dpi), sbh = win32::system_metric(SM_CYHSCROLL, dpi);
    // The bars are decided together because each takes room from the other. For a 400x300 page,
    // 390x320 content and 17 px bars: vertical is needed (320 > 300), which leaves 383 wide, so
    // horizontal is needed too, and vertical is rechecked against 283.
    bool need_v = content_h > full_h;
    const bool need_h = content_w > full_w - (need_v ? sbw : 0);
    need_v = content_h > full_h - (need_h ? sbh : 0);
    const int view_w = std::max(0, full_w - (need_v ? sbw : 0));
    const int view_h = std::max(0, full_h - (need_h ? sbh : 0));
    if (!need_v) scroll_y = 0;
    if (!need_h) scroll_x = 0;
    // Offsets are clamped to the scrollable range, so shrinking content or growing the page pulls
    // the view back into range.
    scroll_y = std::clamp(scroll_y, 0, std::max(0, content_h - view_h));
    scroll_x = std::clamp(scroll_x, 0, std::max(0, content_w - view_w));
    ShowScrollBar(page, SB_VERT, need_v);
    ShowScrollBar(page, SB_HORZ, need_h);
    SCROLLINFO si{sizeof(si), SIF_ALL | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
    if (need_v) {
        // nMax is the last content pixel and nPage the visible size, so the thumb's furthest
        // position is content_h - view_h.
        si.nMax = content_h - 1;
        si.nPage = static_cast<UINT>(view_h);
        si.nPos = scroll_y;
        SetScrollInfo(page, SB_VERT, &si, TRUE);
    }
    if (need_h) {
        si.nMax = content_w - 1;
        si.nPage = static_cast<UINT>(view_w);
        si.nPos = scroll_x;
        SetScrollInfo(page, SB_HORZ, &si, TRUE);
    }
    // The content child is moved by minus the offsets and made at least as large as the view, so
    // short content still fills the page.
    MoveWindow(content, -scroll_x, -scroll_y, std::max(content_w, view_w), std::max(content_h, view_h), TRUE);
}

// Any position is accepted here; fit() clamps it and updates the bars.
void ScrollPage::scroll_to(int bar, int to) {
    if (bar == SB_VERT) scroll_y = to;
    else scroll_x = to;
    fit();
}

void ScrollPage::on_scroll(int bar, WPARAM wp, int unit) {
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(page, bar, &si);
    int pos = si.nPos;
    switch (LOWORD(wp)) {
        case SB_LINEUP: pos -= unit; break;
        case SB_LINEDOWN: pos += unit; break;
        case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
        case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = si.nTrackPos; break;
        case SB_TOP: pos = 0; break;
        // SB_BOTTOM asks for nMax, which fit() brings back to the furthest reachable offset.
        case SB_BOTTOM: pos = si.nMax; break;
        default: break;
    }
    scroll_to(bar, pos);
}

void ScrollPage::on_wheel(WPARAM wp, int unit) {
    // Shift turns the wheel horizontal, and a direction whose bar is hidden ignores the wheel.
    const bool horizontal = (GET_KEYSTATE_WPARAM(wp) & MK_SHIFT) != 0;
    SCROLLBARINFO sbi{sizeof(sbi)};
    const bool shown = GetScrollBarInfo(page, horizontal ? OBJID_HSCROLL : OBJID_VSCROLL, &sbi) &&
                       !(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE);
    if (!shown) return;
    const int notches = (horizontal ? wheel_x : wheel_y).add(GET_WHEEL_DELTA_WPARAM(wp));
    if (notches == 0) return;
    const int cur = horizontal ? scroll_x : scroll_y;
    // A positive notch count moves toward the start, each notch by unit pixels; a zero count
    // leaves the position alone.
    scroll_to(horizontal ? SB_HORZ : SB_VERT, cur - notches * unit);
}

}  // namespace vessik::pack::settings_ui
