#include "overlay_pack/win32/tray_icon.hpp"

#include <shellapi.h>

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

}  // namespace

HICON icon_from_image(const imaging::RgbaImage& image) {
    if (image.empty()) return nullptr;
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
    const win32::WindowDc screen = win32::WindowDc::screen();
    win32::UniqueBitmap colour(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header),
                                                DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || bits == nullptr) return nullptr;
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
    return CreateIconIndirect(&info);
}

TrayIcon::~TrayIcon() { remove(); }

std::string TrayIcon::create(const imaging::RgbaImage& image, std::wstring tip, TrayHooks hooks) {
    tip_ = std::move(tip);
    hooks_ = std::move(hooks);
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
    if (std::string failure = BaseWindow::create(options); !failure.empty()) return failure;
    icon_ = icon_from_image(image);
    if (icon_ == nullptr) return win32::describe_failure("CreateIconIndirect");
    if (!add()) return "Shell_NotifyIconW(NIM_ADD) refused the icon";
    return {};
}

NOTIFYICONDATAW TrayIcon::data() const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = handle();
    nid.uID = ICON_ID;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    nid.uCallbackMessage = CALLBACK_MESSAGE;
    nid.hIcon = icon_;
    wcsncpy(nid.szTip, tip_.c_str(), (sizeof nid.szTip / sizeof nid.szTip[0]) - 1);
    return nid;
}

bool TrayIcon::add() {
    if (!handle()) return false;
    NOTIFYICONDATAW nid = data();
    added_ = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
    if (!added_) return false;
    nid.uVersion = NOTIFYICON_VERSION_4;
    if (!Shell_NotifyIconW(NIM_SETVERSION, &nid)) {
        tray_log().warning("the tray icon kept the old callback version");
    }
    return true;
}

void TrayIcon::remove() noexcept {
    if (handle() && added_) {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = handle();
        nid.uID = ICON_ID;
        Shell_NotifyIconW(NIM_DELETE, &nid);
    }
    added_ = false;
    destroy();
    if (icon_ != nullptr) {
        DestroyIcon(icon_);
        icon_ = nullptr;
    }
}

void TrayIcon::show_menu(int x, int y) {
    win32::UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    AppendMenuW(menu.get(), MF_STRING, CMD_SETTINGS, win32::to_wide(TRAY_SETTINGS_ITEM).c_str());
    AppendMenuW(menu.get(), MF_STRING, CMD_QUIT, win32::to_wide(TRAY_QUIT_ITEM).c_str());
    SetMenuDefaultItem(menu.get(), CMD_SETTINGS, FALSE);
    // Without being in front, the menu would not close on a click elsewhere.
    SetForegroundWindow(handle());
    const UINT flags = TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY |
                       (GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu.get(), flags, x, y, handle(), nullptr));
    PostMessageW(handle(), WM_NULL, 0, 0);
    if (chosen != 0) PostMessageW(handle(), WM_COMMAND, chosen, 0);
}

LRESULT TrayIcon::handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == taskbar_created_ && taskbar_created_ != 0) {
        win32::run_guarded(tray_log(), "tray re-add", [&] {
            if (!add()) tray_log().warning("could not add the tray icon again after Explorer restarted");
        });
        return 0;
    }
    switch (message) {
    case CALLBACK_MESSAGE:
        win32::run_guarded(tray_log(), "tray event", [&] {
            switch (LOWORD(lparam)) {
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
