#pragma once
// One text on the clipboard, as UTF-16 (CF_UNICODETEXT), so every program pastes it.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace vessik::map {

// Replaces the clipboard's contents with the UTF-8 text. None on success, else why not, in
// words fit for "could not copy to the clipboard (<error>)". owner may be null.
std::optional<std::string> copy_to_clipboard(HWND owner, std::string_view text);

// The clipboard's text, none when it holds no text or cannot be opened.
std::optional<std::string> clipboard_text(HWND owner);

}  // namespace vessik::map
