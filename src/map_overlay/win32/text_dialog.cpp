/*
 * Provides a modal one-line text prompt over an owner window, plus the pieces it uses: DPI-scaled
 * Segoe UI fonts, flat owner-drawn buttons, centred placement and a modal message loop. ask_text
 * builds a TextDialogWindow, whose open measures the title, hint, field and buttons to size the
 * client area before creating the popup and its edit and button children. run_modal then pumps
 * messages until OK, Cancel, Enter, Escape or the close box sets the window's closed flag.
 * ask_text then destroys the window and returns the trimmed text, or nothing when the prompt was
 * cancelled or never closed.
 */
#include "map_overlay/win32/text_dialog.hpp"

#include <algorithm>

#include "win32/base_window.hpp"
#include "win32/display_scaling.hpp"
#include "win32/errors.hpp"
#include "win32/text.hpp"
#include "win32/work_area.hpp"

namespace vessik::map {
namespace {

const Logger& dialog_log() {
    static const Logger log("map_overlay.app");
    return log;
}

// These layout constants are plain pixels, not scaled with DPI; only the fonts follow the owner's
// DPI.
constexpr int MARGIN_PX = 14;
constexpr int LINE_GAP_PX = 6;
constexpr int FIELD_PAD_X_PX = 6;
constexpr int FIELD_PAD_Y_PX = 5;
constexpr int BUTTON_PAD_Y_PX = 10;
// The field is as wide as 30 digit zeros, and each button is at least as wide as 9.
constexpr int FIELD_CHARS = 30;
constexpr int BUTTON_CHARS = 9;

// Measures text in font on dc. An empty string measures 0 high, so the font's line height is used
// instead, and an empty title or label still takes up a line.
SIZE measure(HDC dc, HFONT font, std::wstring_view text) {
    win32::SelectedObject selected(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    if (size.cy == 0) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
    }
    return size;
}

// Surrounding white space off: ASCII blanks, tabs, line breaks and the no-break space.
std::wstring trimmed(std::wstring text) {
    // Tab through carriage return (U+0009 to U+000D), U+00A0 and the ideographic space U+3000
    // count as blanks. Empty or all-blank text gives an empty string.
    const auto blank = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x00a0 || c == 0x3000; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::wstring(first, last) : std::wstring();
}

class TextDialogWindow : public win32::BaseWindow<TextDialogWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = TEXT_DIALOG_CLASS;

    TextDialogWindow(std::wstring title, std::wstring hint, std::wstring start, std::wstring button)
        : title_(std::move(title)), hint_(std::move(hint)), start_(std::move(start)), button_(std::move(button)) {}

    // The fonts and the field brush are made for the owner's DPI before lay_out, which measures
    // with them. If any of them cannot be made, open fails before a window exists.
    [[nodiscard]] std::string open(HWND owner) {
        const UINT dpi = win32::window_dpi(owner);
        title_font_ = dialog_font(10, true, dpi);
        hint_font_ = dialog_font(8, false, dpi);
        field_font_ = dialog_font(10, false, dpi);
        button_font_ = dialog_font(9, false, dpi);
        field_brush_.reset(CreateSolidBrush(DIALOG_FIELD));
        if (!title_font_ || !hint_font_ || !field_font_ || !button_font_ || !field_brush_)
            return win32::describe_failure("CreateFontIndirectW");
        lay_out();

        constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
        constexpr DWORD ex_style = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
        // lay_out gives the client size, adjust_window_rect grows it by the caption and frame for
        // this style and DPI, and the dialog is placed by that outer size.
        RECT frame{0, 0, client_w_, client_h_};
        win32::adjust_window_rect(frame, style, ex_style, dpi);
        const int w = frame.right - frame.left;
        const int h = frame.bottom - frame.top;
        const POINT at = dialog_position(owner, w, h);

        win32::WindowOptions options;
        options.title = title_;
        options.style = style;
        options.ex_style = ex_style;
        options.x = at.x;
        options.y = at.y;
        options.width = w;
        options.height = h;
        options.parent = owner;  // a popup's parent is its owner
        if (std::string failure = create(options); !failure.empty()) return failure;

        // The edit control sits inside field_box_, inset by the padding on each side, so the field
        // colour painted by paint shows around it.
        field_ = make_child(L"EDIT", start_.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                            field_box_.left + FIELD_PAD_X_PX, field_box_.top + FIELD_PAD_Y_PX,
                            field_box_.right - field_box_.left - 2 * FIELD_PAD_X_PX,
                            field_box_.bottom - field_box_.top - 2 * FIELD_PAD_Y_PX, TEXT_DIALOG_ID_FIELD, field_font_.get());
        const HWND cancel = make_child(L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                       cancel_box_.left, cancel_box_.top, cancel_box_.right - cancel_box_.left,
                                       cancel_box_.bottom - cancel_box_.top, TEXT_DIALOG_ID_CANCEL, button_font_.get());
        const HWND ok = make_child(L"BUTTON", button_.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                   ok_box_.left, ok_box_.top, ok_box_.right - ok_box_.left, ok_box_.bottom - ok_box_.top,
                                   TEXT_DIALOG_ID_OK, button_font_.get());
        if (field_ == nullptr || cancel == nullptr || ok == nullptr) return win32::describe_failure("CreateWindowExW");
        SendMessageW(field_, EM_SETSEL, 0, -1);  // all of the start text, so typing replaces it
        return {};
    }

    HWND field() const noexcept { return field_; }
    bool closed() const noexcept { return closed_; }
    const std::optional<std::wstring>& answer() const noexcept { return answer_; }

    void accept() noexcept {
        // The buffer holds the text plus its terminator. GetWindowTextW returns how many
        // characters it copied, which sets the final length, or 0 when the field cannot be read.
        const int length = GetWindowTextLengthW(field_);
        std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(field_, text.data(), length + 1)));
        try {
            answer_ = trimmed(std::move(text));
        } catch (...) {
            answer_.reset();
        }
        // closed_ is what ends run_modal's loop; the window itself stays until ask_text destroys
        // it.
        closed_ = true;
    }
    void cancel() noexcept {
        answer_.reset();
        closed_ = true;
    }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        // Painting messages that paint_message accepts are drawn by paint. Background erasing is
        // swallowed because paint fills the whole client area.
        if (paint_message(message, wparam, [this](HDC dc) { paint(dc); })) return 0;
        switch (message) {
        case WM_ERASEBKGND:
            return 1;
        // The edit control draws its text in DIALOG_TEXT over DIALOG_FIELD, and the returned brush
        // fills the rest of its background.
        case WM_CTLCOLOREDIT: {
            const HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, DIALOG_TEXT);
            SetBkColor(dc, DIALOG_FIELD);
            return reinterpret_cast<LRESULT>(field_brush_.get());
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            // OK gets the accent face with white text. Any other owner-drawn button, here only
            // Cancel, gets the field colours.
            if (item.CtlID == static_cast<UINT>(TEXT_DIALOG_ID_OK)) {
                paint_flat_button(item, DIALOG_ACCENT, RGB(255, 255, 255), button_font_.get());
            } else {
                paint_flat_button(item, DIALOG_FIELD, DIALOG_TEXT, button_font_.get());
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (HIWORD(wparam) == BN_CLICKED) {
                if (LOWORD(wparam) == TEXT_DIALOG_ID_OK) accept();
                if (LOWORD(wparam) == TEXT_DIALOG_ID_CANCEL) cancel();
                return 0;
            }
            return default_handling(message, wparam, lparam);
        // The close box counts as Cancel; the window is not destroyed here.
        case WM_CLOSE:
            cancel();
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    HWND make_child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id,
                    HFONT font) {
        // Each child gets its control id as its menu handle, which is how WM_COMMAND and
        // WM_DRAWITEM tell OK from Cancel.
        const HWND child = CreateWindowExW(0, cls, text, style, x, y, w, h, handle(),
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                           nullptr);
        if (child != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return child;
    }

    // Sizes everything from measured text. With a digit 7 wide and 17 high in the field font, the
    // field is 30 × 7 + 12 = 222 by 17 + 10 = 27 pixels. Buttons are at least 9 digits wide or
    // their label plus 16, and the inner width leaves at least 20 pixels between the two buttons.
    void lay_out() {
        win32::WindowDc dc = win32::WindowDc::screen();
        const SIZE title = measure(dc.get(), title_font_.get(), title_);
        const SIZE hint = hint_.empty() ? SIZE{0, 0} : measure(dc.get(), hint_font_.get(), hint_);
        const SIZE field_char = measure(dc.get(), field_font_.get(), L"0");
        const SIZE button_char = measure(dc.get(), button_font_.get(), L"0");
        const SIZE ok_label = measure(dc.get(), button_font_.get(), button_);
        const SIZE cancel_label = measure(dc.get(), button_font_.get(), L"Cancel");

        const int field_w = FIELD_CHARS * field_char.cx + 2 * FIELD_PAD_X_PX;
        const int field_h = field_char.cy + 2 * FIELD_PAD_Y_PX;
        const int button_w = std::max({BUTTON_CHARS * button_char.cx, ok_label.cx + 16, cancel_label.cx + 16});
        const int button_h = button_char.cy + BUTTON_PAD_Y_PX;
        const int inner_w = std::max({field_w, static_cast<int>(title.cx), static_cast<int>(hint.cx), 2 * button_w + 20});
        client_w_ = inner_w + 2 * MARGIN_PX;

        // Rows run down from the top margin: the title, then the hint only when there is one, then
        // the field 2 pixels lower. After twice the line gap come the buttons, Cancel at the left
        // edge and OK at the right.
        int y = MARGIN_PX;
        title_box_ = RECT{MARGIN_PX, y, MARGIN_PX + inner_w, y + title.cy};
        y += title.cy + LINE_GAP_PX;
        if (!hint_.empty()) {
            hint_box_ = RECT{MARGIN_PX, y, MARGIN_PX + inner_w, y + hint.cy};
            y += hint.cy + LINE_GAP_PX;
        }
        y += 2;
        field_box_ = RECT{MARGIN_PX, y, MARGIN_PX + inner_w, y + field_h};
        y += field_h + 2 * LINE_GAP_PX;
        cancel_box_ = RECT{MARGIN_PX, y, MARGIN_PX + button_w, y + button_h};
        ok_box_ = RECT{MARGIN_PX + inner_w - button_w, y, MARGIN_PX + inner_w, y + button_h};
        client_h_ = y + button_h + MARGIN_PX;
    }

    // Only the background, field box, title and hint are drawn here; the edit control and the
    // buttons paint themselves.
    void paint(HDC dc) const noexcept {
        RECT client{0, 0, client_w_, client_h_};
        win32::UniqueBrush background(CreateSolidBrush(DIALOG_BG));
        if (background) FillRect(dc, &client, background.get());
        FillRect(dc, &field_box_, field_brush_.get());
        SetBkMode(dc, TRANSPARENT);
        {
            win32::SelectedObject font(dc, title_font_.get());
            SetTextColor(dc, DIALOG_TEXT);
            RECT r = title_box_;
            DrawTextW(dc, title_.c_str(), static_cast<int>(title_.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (!hint_.empty()) {
            win32::SelectedObject font(dc, hint_font_.get());
            SetTextColor(dc, DIALOG_DIM);
            RECT r = hint_box_;
            DrawTextW(dc, hint_.c_str(), static_cast<int>(hint_.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        }
    }

    std::wstring title_, hint_, start_, button_;
    win32::UniqueFont title_font_, hint_font_, field_font_, button_font_;
    win32::UniqueBrush field_brush_;
    int client_w_ = 0, client_h_ = 0;
    RECT title_box_{}, hint_box_{}, field_box_{}, cancel_box_{}, ok_box_{};
    HWND field_ = nullptr;
    bool closed_ = false;
    std::optional<std::wstring> answer_;
};

}  // namespace

// A dpi of 0 falls back to USER_DEFAULT_SCREEN_DPI. The negative height is the character height in
// pixels, so 10 points at 120 dpi is 17.
win32::UniqueFont dialog_font(int points, bool bold, UINT dpi) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(points, static_cast<int>(dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI), 72);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    return win32::UniqueFont(CreateFontIndirectW(&font));
}

void paint_flat_button(const DRAWITEMSTRUCT& item, COLORREF face, COLORREF text, HFONT font) noexcept {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    win32::UniqueBrush brush(CreateSolidBrush(face));
    if (brush) FillRect(dc, &r, brush.get());
    // Labels longer than 127 characters are cut. A pressed button shifts its text one pixel down
    // and right, and a focused one gets a dotted rectangle 3 pixels inside its edge.
    wchar_t label[128]{};
    GetWindowTextW(item.hwndItem, label, 128);
    win32::SelectedObject selected(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    if (item.itemState & ODS_SELECTED) OffsetRect(&r, 1, 1);
    DrawTextW(dc, label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

// Centres the box on the owner when the owner is visible and its rectangle can be read, otherwise
// on the primary work area. keep_on_screen then moves the result onto a screen.
POINT dialog_position(HWND owner, int w, int h) noexcept {
    int cx = 0;
    int cy = 0;
    RECT owner_box{};
    if (owner != nullptr && IsWindowVisible(owner) && GetWindowRect(owner, &owner_box)) {
        cx = (owner_box.left + owner_box.right) / 2;
        cy = (owner_box.top + owner_box.bottom) / 2;
    } else {
        const WorkArea area = win32::primary_work_area();
        cx = (area.left + area.right) / 2;
        cy = (area.top + area.bottom) / 2;
    }
    const vessik::ScreenPoint kept = win32::keep_on_screen(cx - w / 2, cy - h / 2, w, h);
    return POINT{kept.x, kept.y};
}

void run_modal(HWND dialog, HWND owner, HWND focus, const std::function<bool()>& closed, const ModalKeys& keys) {
    // The owner is disabled only when it was enabled, and only then enabled again afterwards, so
    // an owner the caller had already disabled stays disabled.
    const bool disabled_owner = owner != nullptr && IsWindowEnabled(owner);
    if (disabled_owner) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    SetFocus(focus != nullptr ? focus : dialog);

    MSG msg{};
    while (IsWindow(dialog) && !closed()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW takes WM_QUIT off the queue, so it is posted again with its exit code for
        // the program's own loop. An error result also ends this loop.
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // the program's loop ends as asked
            break;
        }
        if (got < 0) break;
        // For the dialog and its children, Enter and Escape are taken before IsDialogMessageW,
        // which lets the field answer Enter as OK and Escape as Cancel. Other messages still get
        // tab navigation, and those IsDialogMessageW leaves go through the usual dispatch.
        if (msg.hwnd == dialog || IsChild(dialog, msg.hwnd)) {
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && keys.enter) {
                win32::run_guarded(dialog_log(), "Enter", keys.enter);
                continue;
            }
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && keys.escape) {
                win32::run_guarded(dialog_log(), "Escape", keys.escape);
                continue;
            }
            if (IsDialogMessageW(dialog, &msg)) continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Enabled before the dialog goes, so Windows hands the activation back to the owner.
    if (disabled_owner) EnableWindow(owner, TRUE);
}

std::optional<std::string> ask_text(HWND owner, std::string_view title, std::string_view start_text,
                                    std::string_view hint, std::string_view button) {
    TextDialogWindow window(win32::to_wide(title), win32::to_wide(hint), win32::to_wide(start_text),
                            win32::to_wide(button));
    // A dialog that cannot open is logged and answers as if cancelled.
    if (const std::string failure = window.open(owner); !failure.empty()) {
        dialog_log().error("the text dialog could not be opened: " + failure);
        return std::nullopt;
    }
    run_modal(window.handle(), owner, window.field(), [&] { return window.closed(); },
              ModalKeys{[&] { window.accept(); }, [&] { window.cancel(); }});
    // destroy runs after the loop, whether it ended by the closed flag, by WM_QUIT or by the
    // window going away.
    window.destroy();
    // Only a closed dialog with an answer gives text, which may be empty after trimming; the
    // UTF-16 answer is turned into UTF-8.
    if (!window.closed() || !window.answer()) return std::nullopt;
    return win32::to_utf8(*window.answer());
}

}  // namespace vessik::map
