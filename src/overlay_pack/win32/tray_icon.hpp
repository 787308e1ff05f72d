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
//
// At logon, when "Start with Windows" starts the pack, Explorer is often too busy to answer
// and NIM_ADD times out, with no TaskbarCreated to follow. So a refused add is tried again
// from a timer (TRAY_RETRY_EVERY, for TRAY_RETRY_FOR), each try first asking NIM_MODIFY
// whether an add that timed out landed after all. NIM_DELETE is sent at removal whether or
// not an add was seen to succeed, so such an icon never outlives the pack as a ghost.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/image.hpp"
#include "win32/base_window.hpp"
#include "win32/handles.hpp"

namespace vessik::pack {

struct TrayHooks {
    std::function<void()> settings;  // "Settings…", also the icon's default action
    std::function<void()> quit;      // "Quit Vessik Vazurodo"
};

// An icon handle from an RGBA picture; null when the system refuses. The caller destroys it.
HICON icon_from_image(const imaging::RgbaImage& image);

inline constexpr std::chrono::milliseconds TRAY_RETRY_EVERY{3000};
inline constexpr std::chrono::milliseconds TRAY_RETRY_FOR{120000};

// How often and how long a refused add is tried again.
struct TrayRetry {
    std::chrono::milliseconds every = TRAY_RETRY_EVERY;
    std::chrono::milliseconds for_at_most = TRAY_RETRY_FOR;
};

// Makes one Shell_NotifyIconW call; true when the shell took it. The real call unless a test
// gives its own, to refuse adds and to see every call made.
using ShellNotify = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;

class TrayIcon : public win32::BaseWindow<TrayIcon> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikVazurodoTray";
    static constexpr UINT CALLBACK_MESSAGE = WM_APP + 17;
    static constexpr UINT ICON_ID = 1;
    // The menu's command ids; WM_COMMAND with one of them posted to window() runs that item.
    static constexpr UINT CMD_SETTINGS = 40001;
    static constexpr UINT CMD_QUIT = 40002;

    static constexpr UINT_PTR RETRY_TIMER = 1;

    explicit TrayIcon(ShellNotify notify = {}, TrayRetry retry = {});
    ~TrayIcon() override;

    // Creates the tray's hidden window and adds the icon (the image is copied). Empty when the
    // icon is there or its add is being retried (the tray logs how that ends), else why there
    // can be no icon.
    [[nodiscard]] std::string create(const imaging::RgbaImage& image, std::wstring tip, TrayHooks hooks);

    HWND window() const noexcept { return handle(); }
    bool added() const noexcept { return added_; }
    bool retrying() const noexcept { return retrying_; }
    // Removes the icon (errors ignored) and destroys the window.
    void remove() noexcept;

    void show_menu(int x, int y);
    // A warning balloon from the icon (NIM_MODIFY with NIF_INFO and NIIF_WARNING); the
    // texts are cut to the balloon's room. False with no icon or when the shell refused it.
    bool show_notice(const std::wstring& title, const std::wstring& text);

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept;

private:
    NOTIFYICONDATAW data() const;
    bool notify(DWORD message, NOTIFYICONDATAW& nid) noexcept;
    // One try: NIM_MODIFY first when an earlier add may have landed unseen, else straight
    // NIM_ADD; NIM_SETVERSION once the icon is there. False when the shell took neither.
    bool try_add(bool may_exist);
    // Tries now; when refused, logs `failure` once and leaves the rest to the retry timer.
    void add_or_retry(std::string_view failure);
    void retry_tick();
    void stop_retrying() noexcept;

    ShellNotify notify_;
    TrayRetry retry_;
    win32::UniqueIcon icon_;
    std::wstring tip_;
    TrayHooks hooks_;
    bool added_ = false;
    bool retrying_ = false;
    int tries_ = 0;  // in the current round of retries, the first refused one included
    std::chrono::steady_clock::time_point retry_since_;
    UINT taskbar_created_ = 0;
};

}  // namespace vessik::pack
