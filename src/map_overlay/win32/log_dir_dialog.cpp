/*
 * Implements ask_log_dir, a modal dialog for choosing the folder that holds the log files.
 * LogDirDialogWindow turns the help lines into wide text once in its constructor. open() then
 * makes the fonts, three owner-drawn buttons and one static control per help line, lays everything
 * out and moves the window to dialog_position. lay_out measures each text in turn down a running
 * y, moves the children and sizes the window to fit; it runs again whenever the folder choice, the
 * picker note or the Use label may have changed. Button clicks go to on_button, which updates the
 * LogDirChoice and, to finish, calls close_with, setting the answer and the closed flag that
 * run_modal's loop polls.
 */
#include "map_overlay/win32/log_dir_dialog.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/utf8.hpp"
#include "map_overlay/log_dir_help.hpp"
#include "map_overlay/win32/text_dialog.hpp"
#include "win32/base_window.hpp"
#include "win32/display_scaling.hpp"
#include "win32/errors.hpp"
#include "win32/text.hpp"

namespace vessik::map {
namespace {

const Logger& dialog_log() {
    static const Logger log("map_overlay.app");
    return log;
}

// Distances in pixels used as they stand; only the fonts and the frame use dpi_.
constexpr int MARGIN_PX = 16;
// Also the width of the content column: the client is 16 + 520 + 16 = 552 pixels wide.
constexpr int LINES_WRAP_PX = 520;
constexpr int BOX_WRAP_PX = 500;
constexpr int BOX_PAD_PX = 8;
constexpr int GAP_PX = 10;
constexpr int BUTTON_GAP_PX = 8;
constexpr int BUTTON_PAD_X_PX = 24;
constexpr int BUTTON_PAD_Y_PX = 12;
// The help lines' static controls take ids from here up, one per line in order.
constexpr int FIRST_LINE_ID = 400;

class LogDirDialogWindow : public win32::BaseWindow<LogDirDialogWindow> {
public:
    static constexpr const wchar_t* CLASS_NAME = LOG_DIR_DIALOG_CLASS;

    // Keeps references to search and pick, so both must outlive the window; ask_log_dir passes its
    // own parameters, which do. choice_ starts from current.
    LogDirDialogWindow(const LogDirSearch& search, const std::string& current,
                       const std::optional<std::string>& settings_error, const FolderPicker& pick)
        : search_(search), choice_(current), pick_(pick) {
        // Each line remembers whether it is dim, which later picks its static control's colour.
        for (const std::string& line : log_dir_help_lines(search, settings_error)) {
            // An empty line still takes a line's height.
            lines_.push_back({win32::to_wide(line.empty() ? std::string(" ") : line), is_dim_help_line(line)});
        }
    }

    [[nodiscard]] std::string open(HWND owner) {
        dpi_ = win32::window_dpi(owner);
        heading_font_ = dialog_font(11, true, dpi_);
        text_font_ = dialog_font(9, false, dpi_);
        note_font_ = dialog_font(8, false, dpi_);
        button_font_ = dialog_font(9, false, dpi_);
        // Made once and handed out in WM_CTLCOLORSTATIC for the window's whole life.
        background_.reset(CreateSolidBrush(DIALOG_BG));
        // Any missing font or brush ends the open before a window exists.
        if (!heading_font_ || !text_font_ || !note_font_ || !button_font_ || !background_)
            return win32::describe_failure("CreateFontIndirectW");

        win32::WindowOptions options;
        options.title = win32::to_wide(LOG_DIR_TITLE);
        options.style = STYLE;
        options.ex_style = EX_STYLE;
        options.x = 0;
        options.y = 0;
        // lay_out later sets the real size from the content, and the position is set after that.
        options.width = 100;
        options.height = 100;
        options.parent = owner;
        if (std::string failure = create(options); !failure.empty()) return failure;
        // Close and Use take IDCANCEL and IDOK; the ids let GetDlgItem find each button and let
        // WM_COMMAND's LOWORD choose the action.
        const std::array<std::pair<int, const wchar_t*>, 3> buttons{{
            {LOG_DIR_ID_CLOSE, L"Close"},
            {LOG_DIR_ID_BROWSE, L"Browse\u2026"},
            {LOG_DIR_ID_USE, L"Use this folder"},
        }};
        for (const auto& [id, label] : buttons) {
            const HWND button =
                CreateWindowExW(0, L"BUTTON", label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 10, 10,
                                handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                nullptr);
            if (button == nullptr) return win32::describe_failure("CreateWindowExW");
            // FALSE: no redraw now; lay_out sizes and invalidates afterwards.
            SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(button_font_.get()), FALSE);
        }
        // The help lines are static controls rather than painted text, so a screen reader
        // (and any other program that reads windows) gets their words.
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            // The id FIRST_LINE_ID + i ties each control back to lines_[i] in WM_CTLCOLORSTATIC
            // and in lay_out.
            const HWND line = CreateWindowExW(0, L"STATIC", lines_[i].text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                              0, 0, 10, 10, handle(),
                                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(FIRST_LINE_ID + i)),
                                              GetModuleHandleW(nullptr), nullptr);
            if (line == nullptr) return win32::describe_failure("CreateWindowExW");
            SendMessageW(line, WM_SETFONT, reinterpret_cast<WPARAM>(text_font_.get()), FALSE);
        }
        lay_out();
        RECT frame{};
        GetWindowRect(handle(), &frame);
        // The size is known only after lay_out, so the position is worked out from the final
        // frame, and SWP_NOSIZE keeps that size.
        const POINT at = dialog_position(owner, frame.right - frame.left, frame.bottom - frame.top);
        SetWindowPos(handle(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return {};
    }

    bool closed() const noexcept { return closed_; }
    const std::optional<std::string>& answer() const noexcept { return answer_; }
    void close_with(std::optional<std::string> answer) noexcept {
        answer_ = std::move(answer);
        closed_ = true;
    }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        // paint_message takes the paint messages and hands paint the DC; other messages reach the
        // switch.
        if (paint_message(message, wparam, [this](HDC dc) { paint(dc); })) return 0;
        switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_CTLCOLORSTATIC: {
            const HDC dc = reinterpret_cast<HDC>(wparam);
            // The static's index in lines_; other statics give an index out of range and get the
            // normal text colour.
            const int index = GetDlgCtrlID(reinterpret_cast<HWND>(lparam)) - FIRST_LINE_ID;
            const bool dim = index >= 0 && static_cast<std::size_t>(index) < lines_.size() && lines_[static_cast<std::size_t>(index)].dim;
            SetTextColor(dc, dim ? DIALOG_DIM : DIALOG_TEXT);
            SetBkColor(dc, DIALOG_BG);
            // Returning the dialog's background brush makes the statics' background match the
            // window.
            return reinterpret_cast<LRESULT>(background_.get());
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            // Use is the accent button with white text; Close and Browse share the field colour.
            if (item.CtlID == static_cast<UINT>(LOG_DIR_ID_USE)) {
                paint_flat_button(item, DIALOG_ACCENT, RGB(255, 255, 255), button_font_.get());
            } else {
                paint_flat_button(item, DIALOG_FIELD, DIALOG_TEXT, button_font_.get());
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (HIWORD(wparam) == BN_CLICKED) {
                // handle_message is noexcept, so the click handler runs inside win32::run_guarded.
                win32::run_guarded(dialog_log(), "log folder dialog", [&] { on_button(LOWORD(wparam)); });
                return 0;
            }
            return default_handling(message, wparam, lparam);
        case WM_CLOSE:
            // The close box behaves like Close: no answer.
            close_with(std::nullopt);
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    static constexpr DWORD STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    static constexpr DWORD EX_STYLE = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;

    struct Line {
        std::wstring text;
        bool dim = false;
    };
    struct Placed {
        std::wstring text;
        RECT box;
        HFONT font;
        COLORREF colour;
    };

    void on_button(int id) {
        if (id == LOG_DIR_ID_CLOSE) {
            close_with(std::nullopt);
            return;
        }
        if (id == LOG_DIR_ID_BROWSE) {
            // An empty picker function makes Browse do nothing.
            if (!pick_) return;
            // The picker starts at the currently picked folder.
            win32::FolderPick pick = pick_(handle(), choice_.picked());
            // A cancel leaves the choice and the note as they were, with no relayout.
            if (pick.kind == win32::FolderPick::Kind::cancelled) return;
            // A chosen folder goes into the choice; a failure's words become the note, shown until
            // the next click.
            picker_note_.clear();
            if (pick.kind == win32::FolderPick::Kind::chosen) choice_.browsed(std::move(pick.folder));
            else picker_note_ = win32::folder_picker_failed_words(pick.reason);
            lay_out();
            return;
        }
        if (id == LOG_DIR_ID_USE) {
            picker_note_.clear();
            // holds is true only for a non-empty pick that folder_holds_day_logs accepts. When
            // choice_.use refuses, its note and Use label may have changed, so the layout is
            // redone.
            const bool holds = !choice_.picked().empty() && folder_holds_day_logs(path_from_utf8(choice_.picked()));
            if (choice_.use(holds)) {
                close_with(choice_.picked());
                return;
            }
            lay_out();
        }
    }

    // DT_CALCRECT measures without drawing: the width stays at wrap and the result is the height
    // of the word-wrapped text, e.g. two lines' height for a line that wraps once at 520 pixels.
    int text_height(HDC dc, HFONT font, const std::wstring& text, int wrap) const {
        win32::SelectedObject selected(dc, font);
        RECT r{0, 0, wrap, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
        return r.bottom - r.top;
    }

    // One line, no wrapping; used for the button sizes.
    SIZE text_size(HDC dc, HFONT font, const std::wstring& text) const {
        win32::SelectedObject selected(dc, font);
        SIZE size{0, 0};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    }

    // Everything placed again: the note and the folder box change height as their texts do.
    void lay_out() {
        win32::WindowDc dc = win32::WindowDc::client(handle());
        // Without a DC nothing moves and placed_ keeps its old entries.
        if (!dc) return;
        placed_.clear();
        int y = MARGIN_PX;
        // Each painted text gets a box at the running y, wrap wide, and pushes y down by its
        // height; paint draws these, not child controls.
        const auto place = [&](std::wstring text, HFONT font, COLORREF colour, int wrap, int x_inset = 0) {
            const int h = text_height(dc.get(), font, text, wrap);
            placed_.push_back({std::move(text), RECT{MARGIN_PX + x_inset, y, MARGIN_PX + x_inset + wrap, y + h}, font, colour});
            y += h;
        };
        place(win32::to_wide(LOG_DIR_TITLE), heading_font_.get(), DIALOG_TEXT, LINES_WRAP_PX);
        y += GAP_PX;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            // Measured with the same font the static was given, so the control's height fits its
            // wrapped text.
            const int h = text_height(dc.get(), text_font_.get(), lines_[i].text, LINES_WRAP_PX);
            SetWindowPos(GetDlgItem(handle(), FIRST_LINE_ID + static_cast<int>(i)), nullptr, MARGIN_PX, y, LINES_WRAP_PX,
                         h, SWP_NOZORDER | SWP_NOACTIVATE);
            y += h;
        }
        y += GAP_PX;

        const FolderBox box = folder_box(choice_.picked(), search_);
        const int box_top = y;
        y += BOX_PAD_PX;
        place(win32::to_wide(box.text), text_font_.get(), box.bright ? DIALOG_TEXT : DIALOG_DIM, BOX_WRAP_PX, BOX_PAD_PX);
        y += BOX_PAD_PX;
        // The filled box runs from box_top to past the bottom pad, 500 + 2 × 8 = 516 pixels wide;
        // paint fills it before drawing the text.
        folder_box_ = RECT{MARGIN_PX, box_top, MARGIN_PX + BOX_WRAP_PX + 2 * BOX_PAD_PX, y};
        y += GAP_PX / 2;
        // The note keeps a line's height even when empty, so the buttons do not jump.
        const std::string& note = picker_note_.empty() ? choice_.note() : picker_note_;
        place(note.empty() ? std::wstring(L" ") : win32::to_wide(note), note_font_.get(), DIALOG_AMBER, LINES_WRAP_PX);
        y += GAP_PX;

        const HWND use = GetDlgItem(handle(), LOG_DIR_ID_USE);
        // The Use button's text is taken from the choice on every layout.
        SetWindowTextW(use, win32::to_wide(choice_.use_label()).c_str());
        const auto button_w = [&](std::wstring_view label) {
            return text_size(dc.get(), button_font_.get(), std::wstring(label)).cx + BUTTON_PAD_X_PX;
        };
        // One height for all three buttons, from the text height of "Close" plus the pad.
        const int button_h = text_size(dc.get(), button_font_.get(), L"Close").cy + BUTTON_PAD_Y_PX;
        // Sized for the wider of Use's two labels, so neither its width nor Browse's place shifts
        // when the label changes.
        const int use_w = std::max(button_w(win32::to_wide(USE_FOLDER_LABEL)), button_w(win32::to_wide(USE_ANYWAY_LABEL)));
        const int browse_w = button_w(L"Browse\u2026");
        const int close_w = button_w(L"Close");
        // Use sits against the column's right edge with Browse BUTTON_GAP_PX to its left; Close
        // stays at the left margin.
        const int right = MARGIN_PX + LINES_WRAP_PX;
        const auto move = [&](int id, int x, int w) {
            SetWindowPos(GetDlgItem(handle(), id), nullptr, x, y, w, button_h, SWP_NOZORDER | SWP_NOACTIVATE);
        };
        move(LOG_DIR_ID_CLOSE, MARGIN_PX, close_w);
        move(LOG_DIR_ID_USE, right - use_w, use_w);
        move(LOG_DIR_ID_BROWSE, right - use_w - BUTTON_GAP_PX - browse_w, browse_w);
        // The owner-drawn Use button must repaint to show its new label.
        InvalidateRect(use, nullptr, FALSE);
        y += button_h + MARGIN_PX;

        // adjust_window_rect adds the caption and frame at dpi_, so the client area comes out
        // exactly client_ in size.
        client_ = RECT{0, 0, right + MARGIN_PX, y};
        RECT frame = client_;
        win32::adjust_window_rect(frame, STYLE, EX_STYLE, dpi_);
        SetWindowPos(handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(handle(), nullptr, FALSE);
    }

    void paint(HDC dc) const noexcept {
        // Brushes are made per paint and freed at the end; a fill is skipped if its brush cannot
        // be made.
        win32::UniqueBrush background(CreateSolidBrush(DIALOG_BG));
        win32::UniqueBrush field(CreateSolidBrush(DIALOG_FIELD));
        if (background) FillRect(dc, &client_, background.get());
        // Filled after the background and before the texts, so the folder text sits on the field
        // colour.
        if (field) FillRect(dc, &folder_box_, field.get());
        SetBkMode(dc, TRANSPARENT);
        for (const Placed& p : placed_) {
            win32::SelectedObject font(dc, p.font);
            SetTextColor(dc, p.colour);
            RECT box = p.box;
            // DrawTextW takes a non-const RECT, hence the copy.
            DrawTextW(dc, p.text.c_str(), static_cast<int>(p.text.size()), &box, DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
        }
    }

    const LogDirSearch& search_;
    LogDirChoice choice_;
    const FolderPicker& pick_;
    std::string picker_note_;  // why the system picker failed, until the next click
    std::vector<Line> lines_;
    std::vector<Placed> placed_;
    RECT folder_box_{};
    RECT client_{};
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;  // the owner's, where the dialog opens
    win32::UniqueFont heading_font_, text_font_, note_font_, button_font_;
    win32::UniqueBrush background_;
    // Set only by close_with; run_modal's predicate polls it.
    bool closed_ = false;
    std::optional<std::string> answer_;
};

}  // namespace

// The system picker with the fixed log folder title.
win32::FolderPick pick_folder(HWND owner, const std::string& start) {
    return win32::pick_folder(owner, LOG_DIR_PICKER_TITLE, start);
}

std::optional<std::string> ask_log_dir(HWND owner, const LogDirSearch& search, const std::string& current,
                                       const std::optional<std::string>& settings_error, const FolderPicker& pick) {
    // Lives on this call's stack, so the references to search and pick stay valid through the
    // modal loop.
    LogDirDialogWindow window(search, current, settings_error, pick);
    if (const std::string failure = window.open(owner); !failure.empty()) {
        // A failed open is logged and gives the caller no answer, as Close would.
        dialog_log().error("the log folder dialog could not be opened: " + failure);
        return std::nullopt;
    }
    // Runs until closed() is true; the ModalKeys handler closes with no answer.
    run_modal(window.handle(), owner, GetDlgItem(window.handle(), LOG_DIR_ID_BROWSE), [&] { return window.closed(); },
              ModalKeys{{}, [&] { window.close_with(std::nullopt); }});
    window.destroy();
    // If the loop ends without the dialog closing, no answer is returned.
    if (!window.closed()) return std::nullopt;
    return window.answer();
}

}  // namespace vessik::map
