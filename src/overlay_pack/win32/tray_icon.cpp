/*
 * Shows the pack's icon in the notification area through a hidden tool window that receives the
 * icon's callbacks, the TaskbarCreated broadcast and its own retry timer. create builds the
 * window, turns the RGBA picture into an icon and makes the first add. A refused add arms
 * RETRY_TIMER, and each tick goes through retry_tick until an add lands or the retry span runs
 * out. Every Shell_NotifyIconW call passes through notify_, which a test may replace. Menu choices
 * come back as WM_COMMAND posted to this same window; remove stops the timer, deletes the icon and
 * destroys the window.
 */
#include "overlay_pack/win32/tray_icon.hpp"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "overlay_common/logging.hpp"
#include "overlay_pack/shell_constants.hpp"
#include "win32/errors.hpp"
#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace vessik::pack {
namespace {

const Logger& tray_log() {
    static const Logger log("overlay_pack.tray");
    return log;
}

// The default ShellNotify: true when the shell accepted the message.
bool real_notify(DWORD message, NOTIFYICONDATAW& data) { return Shell_NotifyIconW(message, &data) != FALSE; }

// "3 s", "2 minutes", "50 ms": a retry span as the log says it.
std::string span_text(std::chrono::milliseconds span) {
    const auto ms = span.count();
    // Whole minutes come first: 120000 gives "2 minutes" and 60000 gives "1 minute". 90000 is not
    // a whole number of minutes and gives "90 s"; 1500 gives "1500 ms" and 0 gives "0 ms".
    if (ms >= 60000 && ms % 60000 == 0) return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
    if (ms >= 1000 && ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

}  // namespace

HICON icon_from_image(const imaging::RgbaImage& image) {
    if (image.empty()) return nullptr;
    // Describes a top-down 32-bit DIB. The negative height puts row 0 at the top, so rows follow
    // image.at(x, y) with y counting down, and the masks read each pixel as one 0xAARRGGBB word.
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width();
    header.bV5Height = -image.height();
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    // The screen DC only serves CreateDIBSection; the pixels are then written straight through
    // bits.
    const win32::WindowDc screen = win32::WindowDc::screen();
    win32::UniqueBitmap colour(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header),
                                                DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || bits == nullptr) return nullptr;
    // out advances across each row and then down to the next, in the order the header declares.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const imaging::Rgba p = image.at(x, y);
            *out++ = (std::uint32_t{p.a} << 24) | (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
        }
    }
    // A 32-bit colour bitmap with alpha ignores the mask, but CreateIconIndirect needs one.
    win32::UniqueBitmap mask(CreateBitmap(image.width(), image.height(), 1, 1, nullptr));
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour.get();
    info.hbmMask = mask.get();
    // CreateIconIndirect copies both bitmaps, so their owners may free them on return. The HICON
    // belongs to the caller; create hands it to icon_.
    return CreateIconIndirect(&info);
}

TrayIcon::TrayIcon(ShellNotify notify, TrayRetry retry)
    : notify_(notify ? std::move(notify) : ShellNotify(real_notify)), retry_(retry) {}

// Removing here means no entry is left in the notification area once the object goes.
TrayIcon::~TrayIcon() { remove(); }

std::string TrayIcon::create(const imaging::RgbaImage& image, std::wstring tip, TrayHooks hooks) {
    tip_ = std::move(tip);
    hooks_ = std::move(hooks);
    // Every process that registers this name gets the same id. A result of 0 means registration
    // failed, and handle_message then never treats a message as TaskbarCreated.
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    // A hidden top-level window rather than a message-only one: only top-level windows hear
    // the TaskbarCreated broadcast.
    win32::WindowOptions options;
    options.title = win32::to_wide(TRAY_NAME);
    options.style = WS_POPUP;
    options.x = 0;
    options.y = 0;
    options.width = 1;
    options.height = 1;
    options.ex_style = WS_EX_TOOLWINDOW;
    // The window must exist before any add, because each NOTIFYICONDATAW names it as the receiver
    // of callbacks.
    if (std::string failure = BaseWindow::create(options); !failure.empty()) return failure;
    icon_.reset(icon_from_image(image));
    // An empty image also ends here, since icon_from_image gives null for it.
    if (!icon_) return win32::describe_failure("CreateIconIndirect");
    // Its result is not passed on: create reports success both when the icon is there and when
    // retries are pending.
    add_or_retry("could not add the tray icon (Shell_NotifyIconW(NIM_ADD) refused it)");
    return {};
}

NOTIFYICONDATAW TrayIcon::data() const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = handle();
    nid.uID = ICON_ID;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    nid.uCallbackMessage = CALLBACK_MESSAGE;
    nid.hIcon = icon_.get();
    // wcsncpy copies one character fewer than szTip holds, and the zero-initialized struct
    // supplies the terminator, so a long tip is cut short rather than overrunning.
    wcsncpy(nid.szTip, tip_.c_str(), (sizeof nid.szTip / sizeof nid.szTip[0]) - 1);
    return nid;
}

bool TrayIcon::notify(DWORD message, NOTIFYICONDATAW& nid) noexcept {
    try {
        // A ShellNotify that throws counts as a refusal, which keeps every caller, remove()
        // included, noexcept.
        return notify_(message, nid);
    } catch (...) {
        return false;
    }
}

bool TrayIcon::try_add(bool may_exist) {
    // Before create or after remove there is no window to receive callbacks, so nothing is tried.
    if (!handle()) return false;
    NOTIFYICONDATAW nid = data();
    // Shell_NotifyIconW can report a time-out for an add that Explorer carries out later:
    // NIM_MODIFY finds such an icon, where a second NIM_ADD would be refused for it.
    added_ = (may_exist && notify(NIM_MODIFY, nid)) || notify(NIM_ADD, nid);
    if (!added_) return false;
    // The same data with uVersion set makes the NIM_SETVERSION call. A refusal only changes the
    // callback format and leaves the icon in place, so the try still counts as added.
    nid.uVersion = NOTIFYICON_VERSION_4;
    if (!notify(NIM_SETVERSION, nid)) {
        tray_log().warning("the tray icon kept the old callback version");
    }
    return true;
}

void TrayIcon::add_or_retry(std::string_view failure) {
    // A straight NIM_ADD: at create nothing has been added yet, and after TaskbarCreated Explorer
    // holds no icons.
    if (try_add(false)) {
        stop_retrying();
        return;
    }
    // Each refused add starts a new round: tries_ counts this refusal as try 1 and the deadline
    // runs from now, even when a round was already running.
    tries_ = 1;
    retry_since_ = std::chrono::steady_clock::now();
    if (!retrying_) {
        // The span is clamped to at least 1 ms, so a zero or negative every still gives a working
        // timer.
        const auto every_ms = static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(retry_.every.count(), 1));
        // If the timer cannot be set, retrying_ stays false and no further try is made.
        if (SetTimer(handle(), RETRY_TIMER, every_ms, nullptr) == 0) {
            tray_log().warning(std::string(failure) + "; " + win32::describe_failure("SetTimer") +
                               ", so there is no tray icon; the cog still works");
            return;
        }
        retrying_ = true;
    }
    tray_log().warning(std::string(failure) + "; trying again every " + span_text(retry_.every) + " for " +
                       span_text(retry_.for_at_most));
}

void TrayIcon::retry_tick() {
    if (!retrying_) return;
    // Counted before the try, so the first tick is try 2 and the log names the try that succeeded.
    ++tries_;
    if (try_add(true)) {
        stop_retrying();
        tray_log().info("the tray icon was added at try " + std::to_string(tries_));
        return;
    }
    // Checked only after a failed try, so a tick at the deadline still gets its attempt. With 3000
    // ms and 120000 ms, a round ends at about try 41.
    if (std::chrono::steady_clock::now() - retry_since_ >= retry_.for_at_most) {
        stop_retrying();
        tray_log().warning("no tray icon after " + std::to_string(tries_) + " tries in " +
                           span_text(retry_.for_at_most) + "; the cog still works");
    }
}

void TrayIcon::stop_retrying() noexcept {
    if (retrying_ && handle()) KillTimer(handle(), RETRY_TIMER);
    retrying_ = false;
}

void TrayIcon::remove() noexcept {
    stop_retrying();
    if (handle()) {
        // Sent even when no add was seen to succeed: one that timed out may have landed.
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = handle();
        nid.uID = ICON_ID;
        // The delete needs only the window and the ID, and its result is ignored.
        notify(NIM_DELETE, nid);
    }
    added_ = false;
    destroy();
    // The icon handle is released last, after the shell has been told to drop the icon.
    icon_.reset();
}

bool TrayIcon::show_notice(const std::wstring& title, const std::wstring& text) {
    if (!handle() || !added_) {
        tray_log().warning("no tray icon to show a notice from");
        return false;
    }
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = handle();
    nid.uID = ICON_ID;
    // Only NIF_INFO is set, so the icon and the tip stay as they are and only the balloon appears.
    nid.uFlags = NIF_INFO;
    nid.dwInfoFlags = NIIF_WARNING;
    wcsncpy(nid.szInfoTitle, title.c_str(), (sizeof nid.szInfoTitle / sizeof nid.szInfoTitle[0]) - 1);
    wcsncpy(nid.szInfo, text.c_str(), (sizeof nid.szInfo / sizeof nid.szInfo[0]) - 1);
    if (notify(NIM_MODIFY, nid)) return true;
    tray_log().warning("the shell refused the tray notice (Shell_NotifyIconW(NIM_MODIFY))");
    return false;
}

void TrayIcon::show_menu(int x, int y) {
    win32::UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    AppendMenuW(menu.get(), MF_STRING, CMD_SETTINGS, win32::to_wide(TRAY_SETTINGS_ITEM).c_str());
    AppendMenuW(menu.get(), MF_STRING, CMD_QUIT, win32::to_wide(TRAY_QUIT_ITEM).c_str());
    // Settings is drawn as the default item, matching the icon's select action.
    SetMenuDefaultItem(menu.get(), CMD_SETTINGS, FALSE);
    // Without being in front, the menu would not close on a click elsewhere.
    SetForegroundWindow(handle());
    // TPM_RETURNCMD with TPM_NONOTIFY makes the call return the chosen id instead of sending it.
    // SM_MENUDROPALIGNMENT picks the side the menu opens on, following the user's setting.
    const UINT flags = TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY |
                       (GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu.get(), flags, x, y, handle(), nullptr));
    // The WM_NULL post gives this window a message once the menu's loop has ended. The chosen id
    // is then posted as WM_COMMAND, so the hook runs only after the modal loop has returned; 0
    // means the menu was dismissed.
    PostMessageW(handle(), WM_NULL, 0, 0);
    if (chosen != 0) PostMessageW(handle(), WM_COMMAND, chosen, 0);
}

LRESULT TrayIcon::handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // The nonzero test matters: WM_NULL is 0, and this window posts itself WM_NULL after every
    // menu. Without the test, that post would read as TaskbarCreated whenever registration failed.
    if (message == taskbar_created_ && taskbar_created_ != 0) {
        win32::run_guarded(tray_log(), "tray re-add",
                           [&] { add_or_retry("could not add the tray icon again after Explorer restarted"); });
        return 0;
    }
    switch (message) {
    case WM_TIMER:
        if (wparam == RETRY_TIMER) {
            win32::run_guarded(tray_log(), "tray add retry", [&] { retry_tick(); });
            return 0;
        }
        return default_handling(message, wparam, lparam);
    case CALLBACK_MESSAGE:
        win32::run_guarded(tray_log(), "tray event", [&] {
            // Version 4 layout: the event is in LOWORD(lParam) and the anchor point in wParam. The
            // coordinates are cast to short so that points left of or above the primary monitor
            // stay negative.
            switch (LOWORD(lparam)) {
            // A click or a keyboard selection on the icon opens the settings, the same as the
            // menu's default item.
            case NIN_SELECT:
            case NIN_KEYSELECT:
                if (hooks_.settings) hooks_.settings();
                break;
            case WM_CONTEXTMENU:
                show_menu(static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam)));
                break;
            default:
                break;
            }
        });
        return 0;
    case WM_COMMAND:
        win32::run_guarded(tray_log(), "tray menu", [&] {
            // Both ids come from show_menu's post; an unset hook leaves its item doing nothing.
            if (LOWORD(wparam) == CMD_SETTINGS && hooks_.settings) hooks_.settings();
            if (LOWORD(wparam) == CMD_QUIT && hooks_.quit) hooks_.quit();
        });
        return 0;
    case WM_CLOSE:
        return 0;  // the tray's window goes with the shell, never on its own
    default:
        return default_handling(message, wparam, lparam);
    }
}

}  // namespace vessik::pack
