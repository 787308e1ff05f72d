#pragma once
// The pack's icon in the notification area, with its two-item menu.
//
// The tray's messages arrive on the GUI thread (its window is the GUI thread's), yet each
// menu item only queues its action through its hook and returns: the menu runs inside
// TrackPopupMenu's modal loop, and an action such as quitting must not pull windows down
// from under it. The shell's drain runs the action within QUEUE_MS.
//
// Explorer forgets every icon when it restarts and broadcasts "TaskbarCreated" once it is
// back; the icon is added again then. After every add NIM_SETVERSION asks for version 4
// callbacks (the anchor point in wParam, the event in LOWORD(lParam)).
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

#include "imaging/image.hpp"
#include "win32/base_window.hpp"

namespace vessik::pack {

struct TrayHooks {
    std::function<void()> settings;  // "Settings…", also the icon's default action
    std::function<void()> quit;      // "Quit Vessik Vazurodo"
};

// An icon handle from an RGBA picture; null when the system refuses. The caller destroys it.
HICON icon_from_image(const imaging::RgbaImage& image);

class TrayIcon : public win32::BaseWindow<TrayIcon> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikVazurodoTray";
    static constexpr UINT CALLBACK_MESSAGE = WM_APP + 17;
    static constexpr UINT ICON_ID = 1;
    // The menu's command ids; WM_COMMAND with one of them posted to window() runs that item.
    static constexpr UINT CMD_SETTINGS = 40001;
    static constexpr UINT CMD_QUIT = 40002;

    TrayIcon() = default;
    ~TrayIcon() override;

    // Creates the tray's hidden window and adds the icon (the image is copied). Empty on
    // success, else why there is no icon; the window stays, so a later TaskbarCreated can
    // still add it.
    [[nodiscard]] std::string create(const imaging::RgbaImage& image, std::wstring tip, TrayHooks hooks);

    HWND window() const noexcept { return handle(); }
    bool added() const noexcept { return added_; }
    // Removes the icon (errors ignored) and destroys the window.
    void remove() noexcept;

    // Adds the icon and sets its version; false when the shell refused the add.
    bool add();
    void show_menu(int x, int y);

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept;

private:
    NOTIFYICONDATAW data() const;

    HICON icon_ = nullptr;
    std::wstring tip_;
    TrayHooks hooks_;
    bool added_ = false;
    UINT taskbar_created_ = 0;
};

}  // namespace vessik::pack
