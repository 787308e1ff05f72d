// The settings window's frame: the wine header with its pill, the rail of sections, the bottom
// bar with the Quit button, switching between sections, and rebuilding everything when the
// display scale changes. The sections themselves are pack_section.* (the Pack tab) and
// app_section.* (one tab per overlay); the widgets they are made of are settings_controls.*.
// Everything is rebuilt from the files and the launcher when a section is shown or the DPI
// changes: the window holds no value of its own.
#include "overlay_pack/win32/settings_window.hpp"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "imaging/image.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "overlay_pack/app_table.hpp"
#include "overlay_pack/launcher.hpp"
#include "overlay_pack/pack_version.hpp"
#include "overlay_pack/pill_art.hpp"
#include "overlay_pack/settings_theme.hpp"
#include "overlay_pack/settings_words.hpp"
#include "overlay_pack/win32/app_section.hpp"
#include "overlay_pack/win32/child_launcher.hpp"
#include "overlay_pack/win32/pack_section.hpp"
#include "overlay_pack/win32/settings_controls.hpp"
#include "overlay_pack/win32/settings_window_parts.hpp"
#include "win32/display_scaling.hpp"
#include "win32/system_fonts.hpp"
#include "win32/work_area.hpp"

namespace vessik::pack {

namespace ids = settings_ids;
using imaging::Rgb;
using namespace settings_ui;

namespace {
// Handled in main_proc, where the high word of wParam carries the new DPI and lParam points to the
// window rectangle Windows suggests for it.
constexpr UINT DPI_CHANGED = 0x02E0;  // WM_DPICHANGED

// A size no bigger than the work area of the screen the rectangle is on: at a high display
// scale on a small screen the window would otherwise open with its bottom bar off screen.
SIZE within_work_area(int x, int y, int w, int h) {
    // The work area of the screen nearest the rectangle; each axis is clamped on its own.
    const WorkArea wa = win32::nearest_work_area(x, y, w, h);
    const int ww = wa.right - wa.left, wh = wa.bottom - wa.top;
    // A zero or negative work-area size leaves that axis as asked. Example: asking 1200x800 on a
    // 1024x0 work area gives 1024x800.
    return SIZE{ww > 0 ? std::min(w, ww) : w, wh > 0 ? std::min(h, wh) : h};
}
}  // namespace

// Holds all of the window's state and is the host every section talks to. The main window's data
// is this object as Impl*; every panel's data is the same object as SectionHost*, and panel_proc
// casts it back.
struct SettingsWindow::Impl final : SectionHost {
    ShellPort& shell_port;
    HWND hwnd = nullptr;
    Controls ctl;
    // Points into `sections` and is reset with it in build_all, so it is valid only between a
    // build and the next one.
    PackSection* pack = nullptr;                    // also in `sections`, first
    std::vector<std::unique_ptr<Section>> sections;  // Pack, then the overlays in table order
    // Kept across rebuilds, so a DPI change returns to the same tab; paint and the wheel also read
    // it.
    std::string shown_key = "pack";
    // Keys never set read as false through operator[], so every row starts undimmed.
    std::map<std::string, bool> rail_dim;
    HWND quit_button = nullptr;

    // Header.
    std::optional<imaging::RgbaImage> pack_icon_src;
    std::wstring subtitle;
    std::string pill_name;
    imaging::RgbImage pill_img;
    // Set only when the pill is painted and used for hit-testing clicks; while it is still empty,
    // no click lands on it.
    RECT pill_rect{};
    std::optional<imaging::Font> pill_font;
    // One entry per APPS entry, in table order and indexed as i - 1 by rail row i; nullopt where
    // the picture could not be read.
    std::vector<std::optional<imaging::RgbaImage>> app_icons;  // source pictures, table order

    explicit Impl(ShellPort& s) : shell_port(s) {}

    // SectionHost
    ShellPort& shell() override { return shell_port; }
    Controls& controls() override { return ctl; }
    bool panel_message(HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out) override {
        return common(w, msg, wp, lp, out);
    }

    // Turns 96-DPI pixels into pixels at the window's current DPI.
    int px(double v) const { return ctl.px(v); }

    // ------------------------------------------------------------ geometry
    RECT client() const {
        RECT r{};
        GetClientRect(hwnd, &r);
        return r;
    }
    // Right of the rail, below the header and above the bottom bar. The bottom is clamped to the
    // top, so a window shorter than header plus bar gives an area of zero height, never a negative
    // one.
    RECT content_area() const {
        RECT r = client();
        r.left = px(theme::RAIL_W);
        r.top = px(theme::HEADER_H);
        r.bottom = std::max(r.top, r.bottom - px(BOTTOM_H));
        return r;
    }
    // Row 0 is Pack and row i is APPS[i - 1]. Paint and the click test both call this, so a click
    // always matches the row that was drawn.
    RECT rail_row(std::size_t i) const {
        const int top = px(theme::HEADER_H) + px(theme::RAIL_TOP_GAP) + static_cast<int>(i) * px(theme::RAIL_ROW_H);
        return RECT{0, top, px(theme::RAIL_W), top + px(theme::RAIL_ROW_H)};
    }
    Section* section(std::string_view key) {
        for (auto& s : sections)
            if (s->key() == key) return s.get();
        return nullptr;
    }
    // IsChild matches any descendant, so a control on a page's content panel belongs to the
    // section whose container holds that page.
    Section* section_of(HWND c) {
        for (auto& s : sections)
            if (c == s->container() || IsChild(s->container(), c)) return s.get();
        return nullptr;
    }

    // ------------------------------------------------------------ building
    void build_all() {
        // Raised first so the notifications of controls being created and filled write nothing to
        // the files.
        ctl.building = true;
        // Destroying a container destroys its page, content and every control on them.
        for (auto& s : sections) DestroyWindow(s->container());
        sections.clear();
        pack = nullptr;
        // Drops the looks and checkbox states kept for the controls just destroyed.
        ctl.forget_all();
        if (quit_button) DestroyWindow(quit_button);
        // Fonts are made at the new DPI before any control is created with them.
        ctl.fonts.make(ctl.dpi);
        // Created at 0,0 with its width taken from its text; layout reads its size back and puts
        // it in place.
        quit_button = ctl.button(hwnd, "Quit " + std::string(APP_NAME), ids::QUIT, 0, 0, true);
        ctl.look_of(quit_button).bg = theme::WINE;
        auto p = std::make_unique<PackSection>(*this);
        pack = p.get();
        sections.push_back(std::move(p));
        for (std::size_t i = 0; i < APPS.size(); ++i)
            sections.push_back(std::make_unique<AppSection>(*this, static_cast<int>(i)));
        ctl.building = false;
        // Clearing the pill makes the next refresh_header draw it again at the new DPI, even when
        // the name is unchanged.
        pill_name.clear();
        pill_img = {};
        layout();
    }

    void rebuild() {
        // The tab shown before the rebuild; show() then calls shown() on the fresh section so it
        // reads the files again.
        const std::string key = shown_key;
        build_all();
        refresh_header();
        show(key);
        // The fresh Pack section starts with no update outcome, so the last known one is shown
        // again, as not asked for by hand.
        if (shell_port.update_outcome()) pack->show_update(shell_port.update_outcome(), false);
    }

    // ------------------------------------------------------------ layout
    void layout() {
        const RECT area = content_area();
        const RECT c = client();
        const int cw = area.right - area.left;
        const int ch = area.bottom - area.top;
        // Hidden sections are sized as well, so switching tabs needs no layout.
        for (auto& s : sections) {
            MoveWindow(s->container(), area.left, area.top, cw, ch, TRUE);
            s->place(cw, ch);
        }
        if (quit_button) {
            RECT r{};
            GetWindowRect(quit_button, &r);
            const int bw = r.right - r.left, bh = r.bottom - r.top;
            // Right-aligned 16 px in and centred in the bar. Example at 96 DPI: a 30 px tall
            // button has its top 11 px below the top of the 52 px bar.
            MoveWindow(quit_button, c.right - bw - px(16), c.bottom - px(BOTTOM_H) + (px(BOTTOM_H) - bh) / 2, bw, bh,
                       TRUE);
        }
        // FALSE: no erase is needed, because paint covers the whole client area.
        InvalidateRect(hwnd, nullptr, FALSE);
    }

    // ------------------------------------------------------------ painting
    void paint(HDC target) {
        const RECT c = client();
        // Everything is drawn into a memory bitmap and copied in one BitBlt; with WM_ERASEBKGND
        // returning 1, the window does not flicker.
        const win32::UniqueMemoryDc memory(CreateCompatibleDC(target));
        const win32::UniqueBitmap bmp(
            CreateCompatibleBitmap(target, std::max<LONG>(1, c.right), std::max<LONG>(1, c.bottom)));
        const win32::SelectedObject drawing_on(memory.get(), bmp.get());
        const HDC dc = memory.get();
        SetBkMode(dc, TRANSPARENT);
        FillRect(dc, &c, ctl.brush(theme::PARCH));
        // Header.
        RECT header{0, 0, c.right, px(theme::HEADER_H)};
        FillRect(dc, &header, ctl.brush(theme::WINE));
        int tx = px(16);
        const int icon_px = px(theme::HEADER_ICON_PX);
        if (pack_icon_src && !pack_icon_src->empty()) {
            // The 64 px source picture is resized to the header size on every paint, so it follows
            // the DPI.
            const auto icon = imaging::resize(*pack_icon_src, icon_px, icon_px, imaging::Filter::lanczos);
            blit(dc, onto(icon, theme::WINE, 1.0), tx, (header.bottom - icon_px) / 2);
            tx += icon_px + px(12);
        }
        SelectObject(dc, ctl.fonts.title);
        SetTextColor(dc, theme::colorref(theme::PARCH));
        RECT tr{tx, px(6), c.right, px(32)};
        DrawTextW(dc, L"Vessik Vazurodo", -1, &tr, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        SelectObject(dc, ctl.fonts.note);
        SetTextColor(dc, theme::colorref(theme::HEADER_SUB));
        RECT sr{tx, px(32), c.right, px(52)};
        DrawTextW(dc, subtitle.c_str(), -1, &sr, DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
        if (!pill_img.empty()) {
            const int x = c.right - pill_img.width() - px(14);
            const int y = (header.bottom - pill_img.height()) / 2;
            blit(dc, pill_img, x, y);
            // Records where the pill was last drawn; WM_LBUTTONDOWN tests clicks against this.
            pill_rect = RECT{x, y, x + pill_img.width(), y + pill_img.height()};
        }
        // Rail.
        RECT rail{0, header.bottom, px(theme::RAIL_W), c.bottom - px(BOTTOM_H)};
        FillRect(dc, &rail, ctl.brush(theme::PARCH_DARK));
        // APPS.size() + 1 rows: Pack first, then one per overlay.
        for (std::size_t i = 0; i <= APPS.size(); ++i) {
            const std::string key = i == 0 ? "pack" : APPS[i - 1].id;
            const bool active = key == shown_key;
            const bool dim = rail_dim[key];
            const RECT row = rail_row(i);
            const Rgb bg = active ? theme::PARCH : theme::PARCH_DARK;
            FillRect(dc, &row, ctl.brush(bg));
            if (active) {
                RECT mark{row.left, row.top, row.left + px(theme::RAIL_MARK_W), row.bottom};
                FillRect(dc, &mark, ctl.brush(theme::WINE));
            }
            SelectObject(dc, ctl.fonts.text);
            SetTextColor(dc, theme::colorref(dim ? theme::INK_DIM : theme::INK_HEX));
            RECT nr{row.left + px(theme::RAIL_MARK_W + theme::RAIL_NAME_GAP), row.top, row.right - px(48), row.bottom};
            DrawTextW(dc, W(i == 0 ? std::string("Pack") : APPS[i - 1].name).c_str(), -1, &nr,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            const int ip = px(theme::RAIL_ICON_PX);
            const int ix = row.right - px(theme::RAIL_ICON_RIGHT) - ip;
            const int iy = row.top + (row.bottom - row.top - ip) / 2;
            const auto& src = i == 0 ? pack_icon_src : app_icons[i - 1];
            // A dimmed row's icon is flattened onto its background at DIM_ALPHA, which fades it.
            const double opacity = dim ? theme::DIM_ALPHA : 1.0;
            if (src && !src->empty()) {
                blit(dc, onto(imaging::resize(*src, ip, ip, imaging::Filter::lanczos), bg, opacity), ix, iy);
            } else {
                // With no picture, a square of INK_SOFT blended into the row's colour at the same
                // opacity takes the icon's place.
                RECT sq{ix, iy, ix + ip, iy + ip};
                FillRect(dc, &sq, ctl.brush(theme::blend(bg, theme::INK_SOFT, opacity)));
            }
        }
        SelectObject(dc, ctl.fonts.note);
        SetTextColor(dc, theme::colorref(theme::INK_SOFT));
        // Anchored to the bottom of the rail and drawn with DT_BOTTOM, so the credit sits on the
        // rail's lower edge whatever its number of lines.
        RECT credit{px(14), rail.bottom - px(64), rail.right - px(10), rail.bottom - px(8)};
        DrawTextW(dc, L"Made by a Vessik player for Vessik players. Not affiliated with the game or its makers.", -1,
                  &credit, DT_WORDBREAK | DT_NOPREFIX | DT_BOTTOM);
        // Bottom bar.
        RECT line{0, c.bottom - px(BOTTOM_H), c.right, c.bottom - px(BOTTOM_H) + std::max(1, px(1))};
        FillRect(dc, &line, ctl.brush(theme::RULE));
        SelectObject(dc, ctl.fonts.note);
        SetTextColor(dc, theme::colorref(theme::INK_SOFT));
        RECT qr{};
        if (quit_button) {
            GetWindowRect(quit_button, &qr);
            // GetWindowRect gives screen coordinates; mapping both corners turns them into the
            // window's client coordinates.
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&qr), 2);
        }
        // One line when it fits beside the Quit button, else wrapped onto two, centred in the bar.
        const wchar_t* note_text = L"Closing this window hides it. The overlays keep running.";
        RECT note{px(theme::CONTENT_INDENT), line.bottom, quit_button ? qr.left - px(8) : c.right, c.bottom};
        RECT need = note;
        // DT_CALCRECT only measures: it gives the wrapped height within the note's width without
        // drawing.
        DrawTextW(dc, note_text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        const int room = note.bottom - note.top;
        // Centres the text in the bar. Example: 51 px of room and a 16 px line move the top down
        // by 17.
        note.top += std::max<LONG>(0, (room - (need.bottom - need.top)) / 2);
        DrawTextW(dc, note_text, -1, &note, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
        BitBlt(target, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
    }

    // ------------------------------------------------------------ header
    void refresh_header() override {
        int running = 0;
        for (const App& app : APPS)
            if (shell_port.launcher().state(app.id).running) ++running;
        // Counts the overlays the launcher reports as running, for the subtitle's count out of all
        // overlays.
        subtitle = W(header_subtitle(pack::label(), running, static_cast<int>(APPS.size())));
        const Json ch = shell_port.shared_value(SHARED_CHARACTER);
        const std::string name = ch.is_string() ? ch.get<std::string>() : std::string();
        const std::string text = pill_text(name);
        // The pill is drawn again only when its text changed or its picture was cleared, as
        // build_all does.
        if (text != pill_name || pill_img.empty()) {
            pill_name = text;
            // The font is loaded once, from the system fonts folder, on the first drawing.
            if (!pill_font) pill_font = pack::pill_font(win32::system_fonts_dir());
            const auto icon =
                pack_icon_at(pack_data_dir(shell_port.folders()) / "icons" / "app" / "pack.ico", PILL_ICON_PX);
            const PillPicture pic = draw_pill(text, true, icon, *pill_font);
            const imaging::RgbImage flat = onto(pic.image, theme::WINE, 1.0);
            // The pill is drawn at 96-DPI size and scaled by dpi / 96. Example: at 144 DPI k =
            // 1.5, so a 100x30 picture becomes 150x45; std::max keeps each side at least 1 px.
            const double k = ctl.dpi / 96.0;
            pill_img = ctl.dpi == 96
                           ? flat
                           : imaging::resize(flat, std::max(1, static_cast<int>(std::lround(flat.width() * k))),
                                             std::max(1, static_cast<int>(std::lround(flat.height() * k))),
                                             imaging::Filter::lanczos);
        }
        RECT header{0, 0, client().right, px(theme::HEADER_H)};
        // Only the header is invalidated; the rail and the sections do not change here.
        InvalidateRect(hwnd, &header, FALSE);
    }

    void set_rail_dim(const std::string& key, bool dim) override {
        // No repaint when the state is already the same.
        if (rail_dim[key] == dim) return;
        rail_dim[key] = dim;
        RECT rail{0, px(theme::HEADER_H), px(theme::RAIL_W), client().bottom - px(BOTTOM_H)};
        InvalidateRect(hwnd, &rail, FALSE);
    }

    // ------------------------------------------------------------ sections
    void show(std::string_view key) {
        Section* target = section(key);
        // An unknown key changes nothing, not even shown_key.
        if (!target) return;
        shown_key = std::string(key);
        for (auto& s : sections) ShowWindow(s->container(), s.get() == target ? SW_SHOW : SW_HIDE);
        RECT rail{0, px(theme::HEADER_H), px(theme::RAIL_W), client().bottom - px(BOTTOM_H)};
        InvalidateRect(hwnd, &rail, FALSE);
        // Called after the section is on screen, so it reads the files again each time it is
        // shown.
        target->shown();
    }

    // ------------------------------------------------------------ commands
    void on_command(int id, int code, HWND from) {
        if (id == ids::QUIT) {
            shell_port.quit();
            return;
        }
        // IDOK and IDCANCEL come from IsDialogMessageW when Enter or Escape is pressed.
        if (id == IDOK) {
            on_enter();
            return;
        }
        if (id == IDCANCEL) {
            shell_port.hide_settings();
            return;
        }
        // Each section is asked in order until one claims the id.
        for (auto& s : sections)
            if (s->command(id, code, from)) return;
    }

    // Enter goes to the section holding the focus: it applies a shared field, saves an
    // overlay tab, or ticks a box.
    void on_enter() {
        HWND focus = GetFocus();
        // A checkbox outside every section is ticked by Enter, as a click would tick it.
        if (Section* s = section_of(focus)) s->enter(focus);
        else if (focus && ctl.is_check(focus)) ctl.toggle_check(focus);
    }

    // ------------------------------------------------------------ shared messages
    // Colours, owner-drawn buttons, commands and the wheel for every panel of the window.
    bool common(HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out) {
        switch (msg) {
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
                // wParam is the control's DC and lParam the control.
                out = ctl.colour(msg, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
                return true;
            case WM_DRAWITEM:
                ctl.draw_button(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
                out = TRUE;
                return true;
            case WM_COMMAND:
                on_command(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
                out = 0;
                return true;
            case WM_MOUSEWHEEL:
                // The wheel scrolls the page on screen.
                if (Section* s = section(shown_key)) s->page().on_wheel(wp, px(WHEEL_UNIT));
                out = 0;
                return true;
            case WM_SETCURSOR: {
                HWND over = reinterpret_cast<HWND>(wp);
                // Called on every cursor message, so the hover follows the pointer from one
                // control to the next.
                ctl.track_hover(over);
                const int id = GetDlgCtrlID(over);
                if (id == ids::LINK_NOTES || id == ids::LINK_DOWNLOAD) {
                    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
                    out = TRUE;
                    return true;
                }
                (void)w;
                // Returning false lets DefWindowProcW set the class cursor.
                return false;
            }
            default: return false;
        }
    }

    // WM_NCCREATE is the first message that carries the pointer given to CreateWindowExW; earlier
    // messages find no data and go to DefWindowProcW.
    static void attach(HWND w, LPARAM lp) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }

    static LRESULT CALLBACK main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept {
        if (msg == WM_NCCREATE) attach(w, lp);
        // Null as well after detach or the destructor has zeroed the data, so late messages get
        // default handling.
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (!self) return DefWindowProcW(w, msg, wp, lp);
        LRESULT out = 0;
        switch (msg) {
            // Closing only hides the window; it stays alive.
            case WM_CLOSE: self->shell_port.hide_settings(); return 0;
            case WM_ERASEBKGND: return 1;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(w, &ps);
                self->paint(dc);
                EndPaint(w, &ps);
                return 0;
            }
            // Lets another window have the frame drawn into its own DC.
            case WM_PRINTCLIENT: self->paint(reinterpret_cast<HDC>(wp)); return 0;
            case WM_SIZE:
                // WM_SIZE can arrive during CreateWindowExW, before build_all has made any
                // section.
                if (!self->sections.empty()) self->layout();
                return 0;
            case WM_GETMINMAXINFO: {
                auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
                RECT wr{};
                GetWindowRect(w, &wr);
                // The theme's minimum size at the current DPI, shrunk to the work area so the
                // minimum is never larger than the screen.
                const SIZE least = within_work_area(wr.left, wr.top, self->px(theme::WINDOW_MIN_W),
                                                    self->px(theme::WINDOW_MIN_H));
                mm->ptMinTrackSize = POINT{least.cx, least.cy};
                return 0;
            }
            case WM_LBUTTONDOWN: {
                const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
                if (PtInRect(&self->pill_rect, p)) {
                    POINT sp = p;
                    ClientToScreen(w, &sp);
                    // The menu opens at the click's screen position.
                    self->shell_port.character_menu(w, sp.x, sp.y);
                    return 0;
                }
                for (std::size_t i = 0; i <= APPS.size(); ++i) {
                    const RECT row = self->rail_row(i);
                    if (PtInRect(&row, p)) {
                        self->show(i == 0 ? std::string("pack") : APPS[i - 1].id);
                        return 0;
                    }
                }
                // Clicks elsewhere on the frame do nothing.
                return 0;
            }
            case DPI_CHANGED: {
                // The new DPI is stored before anything is measured or built.
                self->ctl.dpi = HIWORD(wp);
                const RECT* r = reinterpret_cast<const RECT*>(lp);
                // This resize already sends WM_SIZE and lays out the old controls; the rebuild
                // then makes them again at the new DPI and lays them out once more.
                SetWindowPos(w, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                self->rebuild();
                return 0;
            }
            default: break;
        }
        if (self->common(w, msg, wp, lp, out)) return out;
        return DefWindowProcW(w, msg, wp, lp);
    }

    // The sections' containers, pages and contents: parchment, and the scroll bars of a page.
    static LRESULT CALLBACK panel_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept {
        if (msg == WM_NCCREATE) attach(w, lp);
        auto* host = reinterpret_cast<SectionHost*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (!host) return DefWindowProcW(w, msg, wp, lp);
        auto* self = static_cast<Impl*>(host);
        LRESULT out = 0;
        // Only the page windows have scroll bars; a scroll message from a container or content
        // panel matches no page and is dropped.
        if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
            for (auto& s : self->sections)
                if (s->page().page == w)
                    s->page().on_scroll(msg == WM_VSCROLL ? SB_VERT : SB_HORZ, wp, self->px(WHEEL_UNIT));
            return 0;
        }
        if (msg == WM_ERASEBKGND) {
            RECT r{};
            GetClientRect(w, &r);
            // The classes have no background brush, so each panel fills itself with parchment.
            FillRect(reinterpret_cast<HDC>(wp), &r, self->ctl.brush(theme::PARCH));
            return 1;
        }
        if (self->common(w, msg, wp, lp, out)) return out;
        return DefWindowProcW(w, msg, wp, lp);
    }
};

SettingsWindow::SettingsWindow(ShellPort& shell) : impl_(std::make_unique<Impl>(shell)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const HICON icon = static_cast<HICON>(LoadImageW(
        nullptr, (pack_data_dir(shell.folders()) / "icons" / "app" / "pack.ico").wstring().c_str(), IMAGE_ICON, 0, 0,
        LR_LOADFROMFILE | LR_DEFAULTSIZE));
    auto reg = [instance, icon](const wchar_t* name, WNDPROC proc, HBRUSH bg) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        // Each class is registered once per process; a second window reuses it.
        if (GetClassInfoExW(instance, name, &wc)) return;
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        // No brush: every procedure paints its own background.
        wc.hbrBackground = bg;
        wc.lpszClassName = name;
        wc.hIcon = icon;
        RegisterClassExW(&wc);
    };
    reg(ids::WINDOW_CLASS, &Impl::main_proc, nullptr);
    reg(ids::PANEL_CLASS, &Impl::panel_proc, nullptr);
    reg(ids::PAGE_CLASS, &Impl::panel_proc, nullptr);
    reg(ids::CHECK_CLASS, &Controls::check_proc, nullptr);

    Impl& m = *impl_;
    // A 64 px source picture, resized down for the header and the rail when painting.
    m.pack_icon_src = pack_icon_at(pack_data_dir(shell.folders()) / "icons" / "app" / "pack.ico", 64);
    for (const App& app : APPS) {
        auto img = imaging::read_image_rgba(icon_path(app, shell.folders()));
        m.app_icons.push_back(img ? std::optional<imaging::RgbaImage>(std::move(*img)) : std::nullopt);
    }
    int x = 200, y = 160;
    {
        // The settings are shared and read only while holding their lock.
        const std::lock_guard lock(shell.settings_lock());
        x = shell.settings().window_x;
        y = shell.settings().window_y;
    }
    // The screen DC's DPI, or 96 when it is not available; the window's own DPI is known only
    // after it exists.
    const UINT sys_dpi = [] {
        const win32::WindowDc screen = win32::WindowDc::screen();
        const int d = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
        return static_cast<UINT>(d > 0 ? d : 96);
    }();
    const SIZE size = within_work_area(x, y, theme::scaled(theme::WINDOW_DEFAULT_W, sys_dpi),
                                       theme::scaled(theme::WINDOW_DEFAULT_H, sys_dpi));
    const int w = size.cx, h = size.cy;
    // May move the origin so the window shows on a screen; the moved position is saved back.
    const ScreenPoint kept = win32::keep_on_screen(x, y, w, h);
    {
        const std::lock_guard lock(shell.settings_lock());
        shell.settings().window_x = kept.x;
        shell.settings().window_y = kept.y;
    }
    m.hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, ids::WINDOW_CLASS, L"Vessik Vazurodo",
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kept.x, kept.y, w, h, nullptr, nullptr, instance,
                             impl_.get());
    // When creation fails hwnd stays null, and every public method below then does nothing.
    if (!m.hwnd) return;
    m.ctl.owner = m.hwnd;
    m.ctl.dpi = win32::window_dpi(m.hwnd);
    // The window was sized at the system DPI; on a screen with another DPI it is resized. Example:
    // system 96, screen 144: the default size is scaled by 1.5 and clamped to the work area again.
    if (m.ctl.dpi != sys_dpi) {
        const SIZE at_dpi = within_work_area(kept.x, kept.y, theme::scaled(theme::WINDOW_DEFAULT_W, m.ctl.dpi),
                                             theme::scaled(theme::WINDOW_DEFAULT_H, m.ctl.dpi));
        SetWindowPos(m.hwnd, nullptr, 0, 0, at_dpi.cx, at_dpi.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The controls need the DPI and the owner set above; the header and Pack tab come after them.
    m.build_all();
    m.refresh_header();
    m.show("pack");
}

SettingsWindow::~SettingsWindow() {
    if (impl_ && impl_->hwnd) {
        HWND w = impl_->hwnd;
        impl_->hwnd = nullptr;
        // The window data of the frame and of every panel is zeroed before DestroyWindow, so
        // messages sent while the windows go away reach DefWindowProcW, not the host.
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        for (auto& s : impl_->sections) s->detach();
        DestroyWindow(w);
    }
}

HWND SettingsWindow::hwnd() const noexcept { return impl_->hwnd; }
bool SettingsWindow::visible() const noexcept { return impl_->hwnd && IsWindowVisible(impl_->hwnd); }

void SettingsWindow::show(std::string_view key) {
    if (impl_->hwnd) impl_->show(key);
}

void SettingsWindow::present() {
    if (!impl_->hwnd) return;
    ShowWindow(impl_->hwnd, IsIconic(impl_->hwnd) ? SW_RESTORE : SW_SHOW);
    // Topmost for as long as it is open, and put at the top of that band, so the overlays'
    // own topmost windows (the map, the bar) never cover it.
    SetWindowPos(impl_->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Brings the window to the front after it is shown.
    SetForegroundWindow(impl_->hwnd);
    // The window may have been hidden while the files and the overlays changed, so the header and
    // the Pack tab are read again.
    impl_->refresh_header();
    impl_->pack->reload_shared();
    impl_->pack->refresh();
}

void SettingsWindow::hide() {
    if (impl_->hwnd) ShowWindow(impl_->hwnd, SW_HIDE);
}

void SettingsWindow::refresh() {
    if (!impl_->hwnd) return;
    // The Pack tab is refreshed even when another tab is shown; only the shown section gets
    // refresh_status.
    impl_->pack->refresh();
    impl_->refresh_header();
    if (Section* s = impl_->section(impl_->shown_key)) s->refresh_status();
}

void SettingsWindow::refresh_header() {
    if (impl_->hwnd) impl_->refresh_header();
}

void SettingsWindow::on_shared_changed() {
    if (!impl_->hwnd) return;
    impl_->pack->reload_shared();
    impl_->refresh_header();
    // Each overlay tab is reloaded as well, after the Pack tab and the header.
    reload_app_tabs();
}

void SettingsWindow::reload_app_tabs() {
    if (!impl_->hwnd) return;
    for (auto& s : impl_->sections)
        if (s.get() != impl_->pack) static_cast<AppSection*>(s.get())->reload();
}

void SettingsWindow::show_update(const std::optional<Outcome>& outcome, bool manual) {
    if (impl_->hwnd) impl_->pack->show_update(outcome, manual);
}

bool SettingsWindow::pre_translate(MSG& msg) {
    HWND w = impl_->hwnd;
    // Only messages for this window or its descendants, and only while it is visible, take part.
    if (!w || !IsWindowVisible(w) || !(msg.hwnd == w || IsChild(w, msg.hwnd))) return false;
    // IsDialogMessageW moves the focus with Tab through the panels, which are marked
    // WS_EX_CONTROLPARENT, and turns Enter and Escape into IDOK and IDCANCEL; true means the
    // message was handled and must not be dispatched again.
    return IsDialogMessageW(w, &msg) != FALSE;
}

}  // namespace vessik::pack
