#pragma once
// The system's folder picker, the one way any program here asks the player for a folder:
// IFileOpenDialog picking existing file-system folders, modal to its owner.
//
// The calling thread must hold a COM apartment (win32/com_apartment.hpp). Without one the
// picker cannot be made; that comes back as a failure with its reason, and is logged, so
// the caller can tell the player instead of doing nothing.
#include <windows.h>

#include <string>
#include <string_view>

namespace vessik::win32 {

struct FolderPick {
    enum class Kind { chosen, cancelled, failed };
    Kind kind = Kind::cancelled;
    std::string folder;  // UTF-8, when chosen
    std::string reason;  // why the picker could not be used, when failed

    static FolderPick chosen(std::string folder) { return {Kind::chosen, std::move(folder), {}}; }
    static FolderPick cancelled() { return {Kind::cancelled, {}, {}}; }
    static FolderPick failed(std::string reason) { return {Kind::failed, {}, std::move(reason)}; }
};

// Opens the picker over `owner` (may be null) with `title`, starting in `start` when that
// names an existing folder (else where the system likes). Blocks until it closes.
FolderPick pick_folder(HWND owner, std::string_view title, std::string_view start);

// What the player is told when the picker failed.
std::string folder_picker_failed_words(std::string_view reason);

}  // namespace vessik::win32
