#include "map_overlay/win32/clipboard.hpp"

#include <cstring>

#include "win32/errors.hpp"
#include "win32/text.hpp"

namespace vessik::map {
namespace {

// Another program can hold the clipboard for a moment (a clipboard manager reading what
// was just copied): a few short retries before giving up.
bool open_clipboard(HWND owner) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(20);
    }
    return false;
}

// Closes the clipboard on every path.
struct ClipboardSession {
    ~ClipboardSession() { CloseClipboard(); }
};

// Frees the memory unless the clipboard took it.
struct GlobalMemory {
    HGLOBAL handle = nullptr;
    ~GlobalMemory() {
        if (handle != nullptr) GlobalFree(handle);
    }
};

std::string failure(std::string_view call) {
    const DWORD code = GetLastError();
    return std::string(call) + " failed: " + win32::system_error_text(code);
}

}  // namespace

std::optional<std::string> copy_to_clipboard(HWND owner, std::string_view text) {
    const std::wstring wide = win32::to_wide(text);
    GlobalMemory memory;
    memory.handle = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (memory.handle == nullptr) return failure("GlobalAlloc");
    void* bytes = GlobalLock(memory.handle);
    if (bytes == nullptr) return failure("GlobalLock");
    std::memcpy(bytes, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory.handle);

    if (!open_clipboard(owner)) return "the clipboard is in use by another program";
    ClipboardSession session;
    if (!EmptyClipboard()) return failure("EmptyClipboard");
    if (SetClipboardData(CF_UNICODETEXT, memory.handle) == nullptr) return failure("SetClipboardData");
    memory.handle = nullptr;  // the clipboard owns it now
    return std::nullopt;
}

std::optional<std::string> clipboard_text(HWND owner) {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !open_clipboard(owner)) return std::nullopt;
    ClipboardSession session;
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return std::nullopt;
    const auto* wide = static_cast<const wchar_t*>(GlobalLock(data));
    if (wide == nullptr) return std::nullopt;
    // Bounded by the block's size: a text without its terminator must not run past it.
    const std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < limit && wide[length] != L'\0') ++length;
    std::string text = win32::to_utf8(std::wstring_view(wide, length));
    GlobalUnlock(data);
    return text;
}

}  // namespace vessik::map
