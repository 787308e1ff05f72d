#include "overlay_pack/win32/second_start.hpp"

#include <string>

#include "overlay_pack/shell_constants.hpp"
#include "overlay_pack/win32/shell.hpp"
#include "win32/errors.hpp"
#include "win32/text.hpp"

namespace vessik::pack {

namespace {

// How long the running pack may take to answer before the second copy gives up and exits.
constexpr UINT ANSWER_WAIT_MS = 1000;
constexpr DWORD FIND_EVERY_MS = 50;

}  // namespace

UINT show_settings_message() {
    static const UINT message = RegisterWindowMessageW(L"VessikVazurodoShowSettings");
    return message;
}

Status ask_running_pack_to_show_settings(std::chrono::milliseconds wait) {
    const UINT message = show_settings_message();
    if (message == 0) return Status::failure(win32::describe_failure("RegisterWindowMessageW"));
    const std::wstring title = win32::to_wide(ROOT_WINDOW_TITLE);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
    HWND root = nullptr;
    // The first copy takes its mutex before it makes its root window.
    while ((root = FindWindowW(ShellRoot::CLASS_NAME, title.c_str())) == nullptr && GetTickCount64() < deadline)
        Sleep(FIND_EVERY_MS);
    if (root == nullptr) return Status::failure("no window of the running pack was found");
    // This copy was just started by the player, so it may hand its right to take the
    // foreground on to the first copy, whose settings window then comes to the front.
    DWORD pid = 0;
    GetWindowThreadProcessId(root, &pid);
    if (pid != 0) AllowSetForegroundWindow(pid);
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(root, message, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, ANSWER_WAIT_MS, &answer) == 0)
        return Status::failure(win32::describe_failure("SendMessageTimeoutW"));
    return {};
}

}  // namespace vessik::pack
