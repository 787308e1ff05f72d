/*
 * Shows the shell's IFileOpenDialog in folder-picking mode and turns the outcome into a
 * FolderPick. ComRef and CoTaskText release the dialog, the shell items and the shell-allocated
 * path on every return, so no early return needs cleanup of its own. Every failure goes through
 * failed, which both logs the reason and returns it; a cancel is returned quietly.
 */
#include "win32/folder_picker.hpp"

#include <objbase.h>
#include <shobjidl.h>

#include <fmt/format.h>

#include "win32/errors.hpp"
#include "win32/program_logger.hpp"
#include "win32/text.hpp"

namespace vessik::win32 {
namespace {

// Spelled out here rather than taken from libuuid, which the programs do not link.
constexpr CLSID CLSID_FILE_OPEN_DIALOG = {0xdc1c5a9c, 0xe88a, 0x4dde, {0xa5, 0xa1, 0x60, 0xf8, 0x2a, 0x20, 0xae, 0xf7}};
constexpr IID IID_FILE_OPEN_DIALOG = {0xd57c7288, 0xd4ad, 0x4768, {0xbe, 0x02, 0x9d, 0x96, 0x95, 0x32, 0xd9, 0x60}};
constexpr IID IID_SHELL_ITEM = {0x43826d1e, 0xe718, 0x42ee, {0xbc, 0x55, 0xa1, 0xe2, 0x61, 0xc3, 0x7b, 0xfe}};

// Releases one COM interface.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (p_ != nullptr) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // Hands the slot to a call that fills it without releasing what it holds, so it is used only
    // on an empty ComRef, as every caller here does.
    T** out() { return &p_; }
    void** out_void() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// Frees a string the shell allocated.
class CoTaskText {
public:
    CoTaskText() = default;
    // CoTaskMemFree accepts null, so a string the shell never filled needs no check.
    ~CoTaskText() { CoTaskMemFree(p_); }
    CoTaskText(const CoTaskText&) = delete;
    CoTaskText& operator=(const CoTaskText&) = delete;
    PWSTR* out() { return &p_; }
    PCWSTR get() const { return p_; }

private:
    PWSTR p_ = nullptr;
};

std::string hresult_failure(std::string_view call, HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    // HRESULTs are shown as eight hex digits; system_error_text looks the same value up as a
    // message code.
    return fmt::format("{} failed (0x{:08X}: {})", call, code, system_error_text(code));
}

FolderPick failed(std::string reason) {
    program_logger("app").warning("the folder picker could not be used: " + reason);
    return FolderPick::failed(std::move(reason));
}

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

FolderPick pick_folder(HWND owner, std::string_view title, std::string_view start) {
    ComRef<IFileOpenDialog> dialog;
    // Without an apartment on this thread this is CO_E_NOTINITIALIZED, on Windows and Wine alike.
    HRESULT hr =
        CoCreateInstance(CLSID_FILE_OPEN_DIALOG, nullptr, CLSCTX_INPROC_SERVER, IID_FILE_OPEN_DIALOG, dialog.out_void());
    if (FAILED(hr)) return failed(hresult_failure("CoCreateInstance(FileOpenDialog)", hr));

    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(hr = dialog->GetOptions(&options))) return failed(hresult_failure("IFileOpenDialog::GetOptions", hr));
    // The existing options are kept and three are added; FOS_FORCEFILESYSTEM keeps virtual folders
    // out, which is what lets SIGDN_FILESYSPATH below yield a path.
    hr = dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    if (FAILED(hr)) return failed(hresult_failure("IFileOpenDialog::SetOptions", hr));
    (void)dialog->SetTitle(to_wide(title).c_str());  // an untitled picker still picks
    const std::wstring start_folder = to_wide(start);
    // Checked on disk first so an empty or missing start folder is simply skipped.
    if (!start_folder.empty() && is_folder(start_folder)) {
        ComRef<IShellItem> folder;
        // A start folder the shell cannot name is no reason not to pick: it opens elsewhere.
        if (SUCCEEDED(SHCreateItemFromParsingName(start_folder.c_str(), nullptr, IID_SHELL_ITEM, folder.out_void())))
            (void)dialog->SetFolder(folder.get());
    }

    hr = dialog->Show(owner);
    // A cancel arrives as a failing HRESULT, so it must be tested before FAILED or it would be
    // logged as a failure.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return FolderPick::cancelled();
    if (FAILED(hr)) return failed(hresult_failure("IFileOpenDialog::Show", hr));
    ComRef<IShellItem> chosen;
    if (FAILED(hr = dialog->GetResult(chosen.out()))) return failed(hresult_failure("IFileOpenDialog::GetResult", hr));
    CoTaskText path;
    if (FAILED(hr = chosen->GetDisplayName(SIGDN_FILESYSPATH, path.out())) || path.get() == nullptr)
        return failed(hresult_failure("IShellItem::GetDisplayName", hr));
    return FolderPick::chosen(to_utf8(path.get()));
}

std::string folder_picker_failed_words(std::string_view reason) {
    return "The folder picker could not open: " + std::string(reason);
}

}  // namespace vessik::win32
