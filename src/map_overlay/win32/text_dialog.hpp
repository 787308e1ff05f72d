#pragma once
// The one-field dialog: a title, a hint, one text field and Cancel / OK. It names pins and
// takes typed readings. Modal: ask_text() runs its own message loop and returns when the
// dialog closes, with the owner disabled meanwhile, so it holds all input of the program.
// It is the one window of the overlay that claims the keyboard focus itself, and only
// while the user types in a box the user opened.
//
// Enter or OK gives the field's text trimmed of surrounding white space (possibly empty);
// Escape, Cancel or closing the window gives none. An empty text and none are different
// answers: an empty pin name is a pin without a label, none means nothing changes.
//
// GUI thread only. The program's timers keep firing while it is open (its loop dispatches
// them), as under any modal dialog.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "win32/handles.hpp"

namespace vessik::map {

inline constexpr const wchar_t* TEXT_DIALOG_CLASS = L"VessikMapTextDialog";
// The child controls' ids (GetDlgItem on the dialog).
inline constexpr int TEXT_DIALOG_ID_FIELD = 200;
inline constexpr int TEXT_DIALOG_ID_OK = IDOK;
inline constexpr int TEXT_DIALOG_ID_CANCEL = IDCANCEL;

// owner: the map window (may be null). Centred over the owner (the primary work area
// without one) and kept inside the screen. Texts are UTF-8. None too when the window could
// not be made (logged).
std::optional<std::string> ask_text(HWND owner, std::string_view title, std::string_view start_text = {},
                                    std::string_view hint = {}, std::string_view button = "Save");

// ---------------------------------------------------------------- shared by the map's dialogs

inline constexpr COLORREF DIALOG_BG = RGB(0x12, 0x15, 0x1b);
inline constexpr COLORREF DIALOG_TEXT = RGB(0xe2, 0xe6, 0xee);
inline constexpr COLORREF DIALOG_DIM = RGB(0x96, 0xa2, 0xac);
inline constexpr COLORREF DIALOG_FIELD = RGB(0x23, 0x29, 0x35);
inline constexpr COLORREF DIALOG_ACCENT = RGB(0x3d, 0x5a, 0x8a);
inline constexpr COLORREF DIALOG_AMBER = RGB(0xe0, 0xb0, 0x50);

// "Segoe UI" at a point size for a window drawn at `dpi` (the system's substitute where it
// is missing). A dialog takes its owner's DPI (win32::window_dpi): it opens over it.
win32::UniqueFont dialog_font(int points, bool bold, UINT dpi);
// A flat owner-drawn button: its face, its centred label, a dotted focus frame.
void paint_flat_button(const DRAWITEMSTRUCT& item, COLORREF face, COLORREF text, HFONT font) noexcept;
// The top-left that centres a w × h window over the owner (the primary work area without
// one), kept inside the screen.
POINT dialog_position(HWND owner, int w, int h) noexcept;

struct ModalKeys {
    std::function<void()> enter;   // empty: Enter goes to the dialog's own handling
    std::function<void()> escape;
};
// Shows the dialog, takes the focus to `focus`, and runs this thread's messages with the
// owner disabled until closed() or the dialog is destroyed; the owner is enabled again
// before the caller destroys the dialog, so the activation goes back to it. A WM_QUIT met
// meanwhile is posted again for the program's own loop. Tab moves among the controls.
void run_modal(HWND dialog, HWND owner, HWND focus, const std::function<bool()>& closed, const ModalKeys& keys);

}  // namespace vessik::map
