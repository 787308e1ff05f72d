/*
 * Hosts the map overlay's Win32 side. MapShell builds the map window, its header strip and the
 * puck over a MapApp, and MapWindow turns mouse, wheel, menu and paint messages into app calls.
 * After each event that may change the app, show_now asks the app for a fresh MapFrame, and apply
 * then moves, repaints, shows or hides the windows to match it. apply keeps the last applied
 * rectangle, so an unchanged frame costs no SetWindowPos. Every app call from a message goes
 * through guarded, which does nothing once detach has cleared app_ and logs any exception rather
 * than letting it leave the window procedure. create must run after the app exists, and detach
 * before the app is destroyed.
 */
#include "map_overlay/win32/map_window.hpp"

#include <windowsx.h>

#include <exception>
#include <utility>

#include "base/utf8.hpp"
#include "map_overlay/win32/clipboard.hpp"
#include "map_overlay/win32/log_dir_dialog.hpp"
#include "map_overlay/win32/text_dialog.hpp"
#include "win32/errors.hpp"
#include "win32/layered_window.hpp"
#include "win32/text.hpp"
#include "win32/window_styles.hpp"

namespace vessik::map {
namespace {

// Built on first use and shared by every log line in this file.
const Logger& shell_log() {
    static const Logger log{std::string(APP_LOGGER)};
    return log;
}

constexpr COLORREF STATUS_BG = RGB(CHROME_BG.r, CHROME_BG.g, CHROME_BG.b);
constexpr COLORREF STATUS_DIM = RGB(DIM_TEXT.r, DIM_TEXT.g, DIM_TEXT.b);
// Menu item ids are this base plus the entry's index, so the third entry gets 102. An id of 0,
// which TrackPopupMenu returns when nothing is chosen, never maps to an entry.
constexpr UINT_PTR MENU_COMMAND_BASE = 100;

// Vertical pixels per inch of the screen, falling back to 96 when no screen DC can be had or it
// reports nothing usable.
UINT screen_dpi() {
    win32::WindowDc screen = win32::WindowDc::screen();
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : 96u;
}

// A negative height asks for the character height in pixels: 8 points at 96 dpi is MulDiv(8, 96,
// 72) = 11 pixels, and at 144 dpi it is 16.
win32::UniqueFont segoe(int points) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(points, static_cast<int>(screen_dpi()), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    return win32::UniqueFont(CreateFontIndirectW(&font));
}

// Width in pixels of the text in the given font on the screen DC, or 0 when that DC cannot be had;
// the font is selected only for this measurement.
double text_width(HFONT font, std::string_view text) {
    win32::WindowDc screen = win32::WindowDc::screen();
    if (!screen) return 0.0;
    win32::SelectedObject selected(screen.get(), font);
    const std::wstring wide = win32::to_wide(text);
    SIZE size{0, 0};
    GetTextExtentPoint32W(screen.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
    return static_cast<double>(size.cx);
}

// Draws a single line, vertically centred in box, with no '&' prefix handling. The transparent
// background mode draws it over whatever is already there.
void draw_text(HDC dc, HFONT font, COLORREF colour, std::string_view text, RECT box, UINT align) {
    const std::wstring wide = win32::to_wide(text);
    win32::SelectedObject selected(dc, font);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
              align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

// ---------------------------------------------------------------- the map window

void MapWindow::paint(HDC dc) noexcept {
    RECT client{};
    GetClientRect(handle(), &client);
    // Drawn off screen first, so a redraw never flickers through the background.
    win32::UniqueMemoryDc memory(CreateCompatibleDC(dc));
    // The bitmap covers the whole client area; when either allocation fails, nothing is painted
    // this time.
    win32::UniqueBitmap bitmap(CreateCompatibleBitmap(dc, client.right, client.bottom));
    if (!memory || !bitmap) return;
    win32::SelectedObject selected(memory.get(), bitmap.get());
    win32::UniqueBrush background(CreateSolidBrush(STATUS_BG));
    FillRect(memory.get(), &client, background.get());

    POINT old_origin{};
    // The picture draws with its own origin at the top left, so the viewport is shifted down by
    // HEADER_H to place it under the header strip. It is put back before the status bar is drawn
    // in client coordinates.
    SetViewportOrgEx(memory.get(), 0, HEADER_H, &old_origin);
    picture.paint(memory.get());
    SetViewportOrgEx(memory.get(), old_origin.x, old_origin.y, nullptr);

    const int grip_w = shell_.grip_width_px();
    // The grip is the glyph's measured width plus GRIP_PADX on each side, at the bottom right of
    // the status bar. The status label runs from its left padding up to the grip and ends in an
    // ellipsis when it is too long.
    RECT grip{client.right - grip_w - 2 * GRIP_PADX, client.bottom - STATUS_H, client.right, client.bottom};
    RECT status{STATUS_LABEL_PAD_PX, client.bottom - STATUS_H, grip.left, client.bottom};
    FillRect(memory.get(), &grip, background.get());
    RECT bar{0, client.bottom - STATUS_H, client.right, client.bottom};
    FillRect(memory.get(), &bar, background.get());
    draw_text(memory.get(), shell_.status_font_.get(), STATUS_DIM, status_text, status, DT_LEFT | DT_END_ELLIPSIS);
    draw_text(memory.get(), shell_.grip_font_.get(), STATUS_DIM, GRIP_GLYPH, grip, DT_CENTER);

    // Only the part below the header is copied to the window; the header strip is a child window
    // that paints itself, and WS_CLIPCHILDREN keeps its area out of this DC.
    BitBlt(dc, 0, HEADER_H, client.right, client.bottom - HEADER_H, memory.get(), 0, HEADER_H, SRCCOPY);
}

LRESULT MapWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    const HWND window = handle();
    // A frame drag gets each message first. When it consumes one, no case below sees it, and the
    // app's new state is shown at once.
    if (drag && drag->on_message(window, message, wparam, lparam)) {
        if (message == WM_LBUTTONDOWN) SetFocus(window);  // the wheel goes to the focused window
        shell_.show_now();
        return 0;
    }
    switch (message) {
    case WM_MOUSEMOVE: {
        // WM_MOUSELEAVE comes only once per TrackMouseEvent request, so tracking is armed again on
        // the first move after each leave.
        if (!tracking_leave_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
            tracking_leave_ = TrackMouseEvent(&track) != FALSE;
        }
        const int x = GET_X_LPARAM(lparam);
        const int y = GET_Y_LPARAM(lparam);
        shell_.guarded("hover", [&] { shell_.app_->pointer_moved(x, y); });
        shell_.show_now();
        return 0;
    }
    case WM_MOUSELEAVE:
        tracking_leave_ = false;
        shell_.guarded("hover", [&] { shell_.app_->pointer_left(); });
        shell_.show_now();
        return 0;
    case WM_SETCURSOR:
        // Over the client area only: the app's hit test picks the resize cursor for MODE_RESIZE
        // and the arrow otherwise, which includes an empty mode when the app is gone. Elsewhere
        // the default handling sets the cursor.
        if (LOWORD(lparam) == HTCLIENT) {
            POINT at{};
            GetCursorPos(&at);
            ScreenToClient(window, &at);
            std::string mode;
            shell_.guarded("cursor", [&] { mode = shell_.app_->hit_test(at.x, at.y); });
            SetCursor(LoadCursorW(nullptr, mode == MODE_RESIZE ? IDC_SIZENWSE : IDC_ARROW));
            return TRUE;
        }
        return default_handling(message, wparam, lparam);
    case WM_MOUSEWHEEL: {
        // Screen coordinates; a touchpad sends parts of a notch, which add up to one.
        const int notches = wheel_.add(GET_WHEEL_DELTA_WPARAM(wparam));
        const int x = GET_X_LPARAM(lparam);
        const int y = GET_Y_LPARAM(lparam);
        // Partial notches that have not yet added up to one give 0 and make no app call.
        if (notches != 0) shell_.guarded("wheel", [&] { shell_.app_->wheel(x, y, notches); });
        shell_.show_now();
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const int x = GET_X_LPARAM(lparam);
        const int y = GET_Y_LPARAM(lparam);
        shell_.guarded("double-click", [&] { shell_.app_->double_click(x, y); });
        shell_.show_now();
        return 0;
    }
    case WM_RBUTTONUP:
        // The menu opens on the button's release, at the click's client coordinates.
        shell_.open_menu(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
    case WM_ERASEBKGND:
        return 1;  // paint covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        if (HDC dc = BeginPaint(window, &ps)) {
            paint(dc);
            EndPaint(window, &ps);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        // Draws into the DC that comes with the message, using the same code as WM_PAINT.
        paint(reinterpret_cast<HDC>(wparam));
        return 0;
    case WM_CLOSE:
        // Alt+F4 is the header's quit: the next tick saves the pins, view and place, then
        // closes the program.
        shell_.guarded("quit", [&] { shell_.app_->quit(); });
        return 0;
    default:
        return default_handling(message, wparam, lparam);
    }
}

// ---------------------------------------------------------------- the shell

MapShell::MapShell(HWND main_window, std::filesystem::path data_dir, imaging::Font font)
    : main_window_(main_window),
      data_dir_(std::move(data_dir)),
      font_(std::move(font)),
      status_font_(segoe(8)),
      grip_font_(segoe(9)) {}

// The windows go before the icon they were given, so the map window no longer exists when its icon
// is released.
MapShell::~MapShell() {
    detach();
    icon_.reset();
}

// Clearing app_ first makes every later guarded call, show_now and open_menu do nothing while the
// windows are torn down. The puck goes first, and the map window, which holds the header, goes
// last.
void MapShell::detach() noexcept {
    app_ = nullptr;
    puck_.reset();
    header_.reset();
    window_.reset();
}

template <class F>
void MapShell::guarded(const char* what, F&& f) noexcept {
    // Nothing runs after detach or before create.
    if (app_ == nullptr) return;
    try {
        f();
    } catch (const std::exception& e) {
        shell_log().error(std::string(what) + " failed; continuing (" + e.what() + ")");
    } catch (...) {
        shell_log().error(std::string(what) + " failed; continuing");
    }
}

// app_ is set first, so the message handlers reach the app as soon as the windows exist. On a
// failure, the objects made so far stay in place until detach or the destructor removes them.
std::string MapShell::create(MapApp& app) {
    app_ = &app;
    window_ = std::make_unique<MapWindow>(*this);
    win32::WindowOptions options;
    options.title = win32::to_wide(MAP_WINDOW_TITLE);
    // A borderless popup whose header and grip this program draws; CS_DBLCLKS is what makes
    // Windows send WM_LBUTTONDBLCLK.
    options.style = WS_POPUP | WS_CLIPCHILDREN;
    // No WS_EX_NOACTIVATE: the map takes the focus when clicked, so the wheel reaches it.
    options.ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    options.x = 0;
    options.y = 0;
    options.width = MIN_WINDOW_W;
    options.height = MIN_WINDOW_H;
    options.class_style = CS_DBLCLKS;
    if (std::string failure = window_->create(options); !failure.empty()) return "the map window: " + failure;
    const HWND map = window_->handle();
    // A missing icon is no reason not to run.
    const std::wstring icon_path = (data_dir_ / path_from_utf8(WINDOW_ICON_PATH)).wstring();
    icon_.reset(static_cast<HICON>(
        LoadImageW(nullptr, icon_path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE)));
    if (icon_) {
        // The same icon serves as both the large and the small icon.
        SendMessageW(map, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
        SendMessageW(map, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
    }

    // One set of callbacks serves both the map window's drag and the header's title drag, each
    // wrapped in its own FrameDrag.
    MapDragCallbacks callbacks = app.drag_callbacks();
    // A drag step shows at once, not at the next tick.
    callbacks.moved = [this](const std::string&) { show_now(); };
    window_->drag.emplace(FrameDrag(callbacks));

    // Each header control calls the app through guarded. Collapse and go to show their result at
    // once; quit leaves that to the next frame.
    header_ = std::make_unique<HeaderStrip>(HeaderCommands{
        {std::string(CONTROL_QUIT), [this] { guarded("quit", [&] { app_->quit(); }); }},
        {std::string(CONTROL_COLLAPSE),
         [this] {
             guarded("collapse", [&] { app_->collapse(); });
             show_now();
         }},
        {std::string(CONTROL_GOTO),
         [this] {
             guarded("go to", [&] { app_->go_to(); });
             show_now();
         }},
    });
    // The header is at the window's origin, so its points are the window's.
    header_->title_drag.emplace(FrameDrag(callbacks));
    if (std::string failure = header_->create(map, MIN_WINDOW_W); !failure.empty()) return "the header: " + failure;

    PuckCallbacks puck;
    // The puck's drag starts where the puck is shown and keeps what it shows; its size is
    // the picture's, drawn before it was first shown.
    const auto puck_size = [this] {
        const auto& picture = puck_ ? puck_->picture() : nullptr;
        return picture ? std::pair{picture->width(), picture->height()} : std::pair{0, 0};
    };
    // Both position and place ask the app where the puck goes for its current picture size, so a
    // drag starts from where the puck shows.
    puck.position = [this, puck_size] {
        const auto [w, h] = puck_size();
        return app_->puck_place(w, h);
    };
    // The app's result is ignored here; the drag step itself shows the puck again after each move.
    puck.set_position = [this, puck_size](vessik::ScreenPoint at) {
        const auto [w, h] = puck_size();
        (void)app_->move_puck(at, w, h);
    };
    puck.save = [this] { guarded("saving the puck's place", [&] { app_->save_puck(); }); };
    puck.on_restore = [this] {
        guarded("restore", [&] { app_->restore(); });
        show_now();
    };
    puck.place = [this](int w, int h) { return app_->puck_place(w, h); };
    puck_ = std::make_unique<PuckWindow>(load_puck_icon(data_dir_), font_, std::move(puck));
    // The puck is owned by main_window_, not by the map window.
    if (std::string failure = puck_->create(main_window_); !failure.empty()) return "the puck: " + failure;
    return {};
}

void MapShell::show_now() noexcept {
    // A refresh that throws is dropped, and the windows keep what they last showed.
    if (app_ == nullptr) return;
    MapFrame frame;
    try {
        frame = app_->refresh();
    } catch (...) {
        return;
    }
    apply(frame);
}

void MapShell::apply(const MapFrame& frame) noexcept {
    // A failed frame changes nothing, and nothing is done before create has made the map window.
    if (frame.failed || !window_) return;
    if (frame.quit) {
        // Quitting is handed to the main window's WM_CLOSE, posted so that it runs after this call
        // returns. Nothing else in this frame is applied.
        PostMessageW(main_window_, WM_CLOSE, 0, 0);
        return;
    }
    const HWND map = window_->handle();
    try {
        if (frame.map_window) {
            const WindowRect& r = *frame.map_window;
            // applied_ starts empty, so the first frame with a rectangle always moves the window.
            // Later identical rectangles skip both SetWindowPos and the header's relayout.
            const bool moved = applied_ != r;
            if (moved) {
                SetWindowPos(map, nullptr, r.x, r.y, r.width, r.height, SWP_NOACTIVATE | SWP_NOZORDER);
                header_->place(r.width);
                applied_ = r;
            }
            bool repaint = moved;
            // The picture counts toward a repaint only when set returns true, and the status text
            // only when it differs from the last one shown.
            if (frame.picture && window_->picture.set(frame.picture)) repaint = true;
            if (frame.status_text != window_->status_text) {
                window_->status_text = frame.status_text;
                repaint = true;
            }
            if (!IsWindowVisible(map)) {
                // Shown without taking the focus from the game; a click takes it.
                ShowWindow(map, SW_SHOWNA);
                repaint = true;
            }
            // Other programs take the top place too: asserted again at every showing.
            win32::set_map_window_styles(map);
            win32::set_topmost(map);
            if (repaint) {
                // FALSE leaves the background unerased, and UpdateWindow paints at once rather
                // than waiting for the queue to empty.
                InvalidateRect(map, nullptr, FALSE);
                UpdateWindow(map);
            }
        } else if (IsWindowVisible(map)) {
            // A frame without a map rectangle hides a visible map window, whatever picture or
            // status text it carries.
            win32::hide_window(map);
        }
        if (frame.puck_shown) {
            // The puck is redrawn only when the marker's key changed and is then shown at its
            // place; an exception from either is logged below.
            puck_->refresh(frame.marker);
            puck_->show();
        } else {
            puck_->hide();
        }
    } catch (const std::exception& e) {
        shell_log().error(std::string("showing the map failed; continuing (") + e.what() + ")");
    }
}

void MapShell::open_menu(int client_x, int client_y) noexcept {
    // The entries come from the app. An empty list opens nothing, and that includes the empty list
    // a failing menu_at leaves behind.
    if (app_ == nullptr || !window_) return;
    std::vector<MenuEntry> entries;
    guarded("menu", [&] { entries = app_->menu_at(client_x, client_y); });
    if (entries.empty()) return;
    win32::UniqueMenu menu(CreatePopupMenu());
    if (!menu) {
        win32::log_failure_once(shell_log(), "CreatePopupMenu");
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& entry = entries[i];
        // An entry with empty text is a separator.
        if (entry.text.empty()) {
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT flags = MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED);
        AppendMenuW(menu.get(), flags, MENU_COMMAND_BASE + i, win32::to_wide(entry.text).c_str());
    }
    const HWND map = window_->handle();
    POINT at{client_x, client_y};
    ClientToScreen(map, &at);
    // The map window is brought to the foreground before tracking, and WM_NULL is posted after it,
    // so the menu closes when the user clicks elsewhere.
    SetForegroundWindow(map);
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY keeps
    // the menu's notifications away from the window.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, map, nullptr));
    PostMessageW(map, WM_NULL, 0, 0);
    // Ids outside base to base plus the count run nothing, and that includes 0 from a dismissed
    // menu. The view is refreshed either way.
    if (chosen >= MENU_COMMAND_BASE && chosen < MENU_COMMAND_BASE + entries.size()) {
        const MenuEntry& entry = entries[chosen - MENU_COMMAND_BASE];
        guarded("menu action", [&] { app_->run_menu(entry); });
    }
    show_now();
}

std::optional<std::string> MapShell::ask_text(std::string_view title, std::string_view start, std::string_view hint,
                                              std::string_view button) {
    // The dialog is owned by the map window, or by no window when the map window does not exist.
    return map::ask_text(map_handle(), title, start, hint, button);
}

std::optional<std::filesystem::path> MapShell::ask_log_dir(const LogDirSearch& search,
                                                           const std::string& current_log_dir,
                                                           const std::optional<std::string>& load_error) {
    // Cancelling gives no path; a chosen folder is turned from UTF-8 into a path.
    const std::optional<std::string> chosen = map::ask_log_dir(map_handle(), search, current_log_dir, load_error);
    if (!chosen) return std::nullopt;
    return path_from_utf8(*chosen);
}

std::optional<std::string> MapShell::copy_text(const std::string& text) {
    return copy_to_clipboard(map_handle(), text);
}

// Pixels, measured with the same font the status bar is drawn with.
double MapShell::status_text_width(std::string_view text) { return text_width(status_font_.get(), text); }

// The glyph's width in the grip font, truncated to whole pixels; paint adds GRIP_PADX on each
// side.
int MapShell::grip_width_px() { return static_cast<int>(text_width(grip_font_.get(), GRIP_GLYPH)); }

}  // namespace vessik::map
