#pragma once
// "Where are my logs?": the lines of log_dir_help_lines, the chosen-folder box, a note, and
// Close / Browse… / Use this folder. Browse… opens the system's folder picker, so no path
// is ever typed by hand. Modal like ask_text: it runs its own loop with the owner disabled
// and returns when it closes.
//
// GUI thread only; the thread needs a COM apartment for the system picker (the overlay
// runner joins one).
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "map_overlay/sextant_reading.hpp"
#include "win32/folder_picker.hpp"

namespace vessik::map {

inline constexpr const wchar_t* LOG_DIR_DIALOG_CLASS = L"VessikMapLogDirDialog";
// The buttons' ids (GetDlgItem on the dialog).
inline constexpr int LOG_DIR_ID_CLOSE = IDCANCEL;
inline constexpr int LOG_DIR_ID_BROWSE = 301;
inline constexpr int LOG_DIR_ID_USE = IDOK;

// The folder picker: owner and the folder to start in (empty: the system's choice) in; the
// chosen folder, a cancel, or why the picker failed (shown in the note line) out.
using FolderPicker = std::function<win32::FolderPick(HWND owner, const std::string& start)>;

// The system's picker (win32::pick_folder), titled "Pick the folder holding your Vessik logs".
win32::FolderPick pick_folder(HWND owner, const std::string& start);

// The chosen folder, or none for Close, Escape or the close box. current: the settings'
// log_dir (may be empty); settings_error: the settings file's last load error or none.
// pick replaces the system picker (tests).
std::optional<std::string> ask_log_dir(HWND owner, const LogDirSearch& search, const std::string& current,
                                       const std::optional<std::string>& settings_error,
                                       const FolderPicker& pick = pick_folder);

}  // namespace vessik::map
