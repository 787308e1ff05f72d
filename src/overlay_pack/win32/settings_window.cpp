// The pack's settings window. Everything is rebuilt from the files and the launcher when a
// section is shown or the display scale changes: the window holds no value of its own.
#include "overlay_pack/win32/settings_window.hpp"

#include <commdlg.h>
#include <shlobj.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "imaging/image.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "overlay_common/local_time.hpp"
#include "overlay_pack/app_table.hpp"
#include "overlay_pack/character_discovery.hpp"
#include "overlay_pack/checkbox_art.hpp"
#include "overlay_pack/launcher.hpp"
#include "overlay_pack/pack_report.hpp"
#include "overlay_pack/pack_version.hpp"
#include "overlay_pack/pill_art.hpp"
#include "overlay_pack/settings_editor.hpp"
#include "overlay_pack/settings_theme.hpp"
#include "overlay_pack/settings_words.hpp"
#include "overlay_pack/status_hints.hpp"
#include "overlay_pack/win32/autostart.hpp"
#include "overlay_pack/win32/child_launcher.hpp"
#include "overlay_pack/win32/report_sources.hpp"
#include "overlay_pack/win32/settings_window_parts.hpp"
#include "win32/display_scaling.hpp"
#include "win32/system_fonts.hpp"
#include "win32/text.hpp"
#include "win32/work_area.hpp"

namespace vessik::pack {

namespace fs = std::filesystem;
namespace ids = settings_ids;
using imaging::Rgb;

namespace {

// Sizes in 96-DPI pixels that the data model leaves to the window.
constexpr int BOTTOM_H = 52;
constexpr int PAD = 20;           // the page's margin
constexpr int LAYOUT_W = 540;     // the pages are laid out at this width (the canvas may be wider)
constexpr int LINE_GAP = 6;
constexpr int SECTION_GAP = 14;
constexpr int CONTROL_H = 26;
constexpr int APP_BAR_H = 64;
constexpr int GRID_LABEL_W = 170;
constexpr int WHEEL_UNIT = 24;
constexpr UINT DPI_CHANGED = 0x02E0;  // WM_DPICHANGED

std::wstring W(std::string_view s) { return win32::to_wide(s); }

std::wstring text_of(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(hwnd, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::string trimmed_utf8(HWND hwnd) {
    std::string s = win32::to_utf8(text_of(hwnd));
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string json_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

Rgb style_colour(TextStyle style) {
    switch (style) {
        case TextStyle::note: return theme::INK_SOFT;
        case TextStyle::good: return theme::GREEN;
        case TextStyle::error: return theme::RED;
        default: return theme::INK_HEX;
    }
}

// Puts an RGB picture on a DC at (x, y), one to one.
void blit(HDC dc, const imaging::RgbImage& img, int x, int y) {
    if (img.empty()) return;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(img.width()) * img.height() * 4);
    std::size_t i = 0;
    for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = 0; xx < img.width(); ++xx) {
            const Rgb p = img.at(xx, yy);
            bgra[i++] = p.b;
            bgra[i++] = p.g;
            bgra[i++] = p.r;
            bgra[i++] = 255;
        }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = img.width();
    bi.bmiHeader.biHeight = -img.height();
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(img.width()), static_cast<DWORD>(img.height()), 0, 0, 0,
                      static_cast<UINT>(img.height()), bgra.data(), &bi, DIB_RGB_COLORS);
}

// An RGBA picture flattened onto a colour at an opacity.
imaging::RgbImage onto(const imaging::RgbaImage& img, Rgb bg, double opacity) {
    imaging::RgbImage out(img.width(), img.height(), bg);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const auto p = img.at(x, y);
            out.at(x, y) = theme::blend(bg, {p.r, p.g, p.b}, opacity * p.a / 255.0);
        }
    return out;
}

struct Fonts {
    HFONT text = nullptr, note = nullptr, heading = nullptr, title = nullptr, bold = nullptr, link = nullptr;
    void make(UINT dpi) {
        clear();
        auto f = [dpi](int pt, int weight, bool underline) {
            return CreateFontW(-MulDiv(pt, static_cast<int>(dpi), 72), 0, 0, 0, weight, FALSE, underline, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                               DEFAULT_PITCH, L"Segoe UI");
        };
        text = f(theme::FONT_TEXT_PT, FW_NORMAL, false);
        note = f(theme::FONT_NOTE_PT, FW_NORMAL, false);
        heading = f(theme::FONT_HEADING_PT, FW_SEMIBOLD, false);
        title = f(theme::FONT_TITLE_PT, FW_SEMIBOLD, false);
        bold = f(theme::FONT_TEXT_PT, FW_BOLD, false);
        link = f(theme::FONT_TEXT_PT, FW_NORMAL, true);
    }
    void clear() {
        for (HFONT* h : {&text, &note, &heading, &title, &bold, &link})
            if (*h) {
                DeleteObject(*h);
                *h = nullptr;
            }
    }
    ~Fonts() { clear(); }
};

// How a label or control is coloured.
struct Look {
    Rgb ink = theme::INK_HEX;
    Rgb bg = theme::PARCH;
    bool rule = false;  // a one-pixel line: painted all in RULE
};

struct CheckState {
    int id = 0;
    std::wstring text;
    bool value = false;
    bool enabled = true;
    bool dimmed = false;
    bool pressed = false;
};

struct FieldWidget {
    const Field* field = nullptr;
    Json loaded;
    HWND input = nullptr;
    HWND hint = nullptr;
};

struct Section {
    std::string key;
    int app_index = -1;  // -1: the Pack tab
    HWND container = nullptr;
    HWND page = nullptr;
    HWND content = nullptr;
    int content_w = 0;
    int content_h = 0;
    int scroll_x = 0;
    int scroll_y = 0;
    // Overlay tabs.
    std::vector<FieldWidget> fields;
    HWND status = nullptr;
    HWND app_status = nullptr;
};

}  // namespace

struct SettingsWindow::Impl {
    ShellPort& shell;
    HWND hwnd = nullptr;
    UINT dpi = 96;
    Fonts fonts;
    std::map<Rgb, HBRUSH, bool (*)(const Rgb&, const Rgb&)> brushes{
        +[](const Rgb& a, const Rgb& b) { return theme::colorref(a) < theme::colorref(b); }};
    std::map<HWND, Look> looks;
    std::map<HWND, CheckState> checks;
    CheckboxArt checkbox_art;
    std::vector<Section> sections;
    std::string shown_key = "pack";
    std::map<std::string, bool> rail_dim;
    HWND hovered = nullptr;
    HWND quit_button = nullptr;
    bool building = false;

    // Header.
    std::optional<imaging::RgbaImage> pack_icon_src;
    std::wstring subtitle;
    std::string pill_name;
    imaging::RgbImage pill_img;
    RECT pill_rect{};
    std::optional<imaging::Font> pill_font;
    std::vector<std::optional<imaging::RgbaImage>> app_icons;  // source pictures, table order

    // Pack tab state.
    std::string log_dir_on_disk;
    std::string character_on_disk;
    std::string notes_link, download_link;

    explicit Impl(ShellPort& s) : shell(s) {}
    ~Impl() {
        for (auto& [c, b] : brushes) DeleteObject(b);
    }

    int px(double v) const { return theme::scaled(v, dpi); }
    HBRUSH brush(Rgb c) {
        auto it = brushes.find(c);
        if (it == brushes.end()) it = brushes.emplace(c, CreateSolidBrush(theme::colorref(c))).first;
        return it->second;
    }

    // ------------------------------------------------------------ geometry
    RECT client() const {
        RECT r{};
        GetClientRect(hwnd, &r);
        return r;
    }
    RECT content_area() const {
        RECT r = client();
        r.left = px(theme::RAIL_W);
        r.top = px(theme::HEADER_H);
        r.bottom = std::max(r.top, r.bottom - px(BOTTOM_H));
        return r;
    }
    RECT rail_row(std::size_t i) const {
        const int top = px(theme::HEADER_H) + px(theme::RAIL_TOP_GAP) + static_cast<int>(i) * px(theme::RAIL_ROW_H);
        return RECT{0, top, px(theme::RAIL_W), top + px(theme::RAIL_ROW_H)};
    }

    // ------------------------------------------------------------ controls
    HWND make(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x, int y, int w,
              int h, HFONT font, DWORD ex = 0) {
        HWND c = CreateWindowExW(ex, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
        if (c && font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return c;
    }
    SIZE measure(HFONT font, const std::wstring& text, int wrap_w = 0) const {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, font);
        RECT r{0, 0, wrap_w > 0 ? wrap_w : 10000, 0};
        DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r,
                  DT_CALCRECT | DT_NOPREFIX | (wrap_w > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    // A label laid out at (x, y) and `w` wide, wrapping; gives its height.
    HWND label(HWND parent, const std::string& text, int id, int x, int y, int w, HFONT font, Rgb ink,
               int* height = nullptr, int min_lines = 1) {
        const std::wstring t = W(text);
        SIZE s = measure(font, t, w);
        const SIZE line = measure(font, L"Ag");
        s.cy = std::max<LONG>(s.cy, line.cy * min_lines);
        HWND c = make(parent, L"STATIC", t, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, id, x, y, w, s.cy, font);
        looks[c] = Look{ink, theme::PARCH, false};
        if (height) *height = s.cy;
        return c;
    }
    void set_label(HWND c, const std::string& text, Rgb ink) {
        if (!c) return;
        looks[c].ink = ink;
        SetWindowTextW(c, W(text).c_str());
        InvalidateRect(c, nullptr, TRUE);
    }
    HWND rule(HWND parent, int x, int y, int w) {
        HWND c = make(parent, L"STATIC", L"", SS_LEFT, -1, x, y, w, std::max(1, px(1)), nullptr);
        looks[c] = Look{theme::RULE, theme::RULE, true};
        return c;
    }
    HWND button(HWND parent, const std::string& text, int id, int x, int y, bool wine = false) {
        const std::wstring t = W(text);
        const SIZE s = measure(fonts.text, t);
        HWND c = make(parent, L"BUTTON", t, BS_OWNERDRAW | WS_TABSTOP, id, x, y, s.cx + px(28), px(CONTROL_H + 2),
                      fonts.text);
        looks[c] = Look{wine ? theme::PARCH : theme::INK_HEX, wine ? theme::WINE : theme::PARCH_DARK, false};
        return c;
    }
    HWND check(HWND parent, const std::string& text, int id, int x, int y, bool value) {
        const std::wstring t = W(text);
        const SIZE s = measure(fonts.text, t);
        HWND c = CreateWindowExW(0, ids::CHECK_CLASS, t.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                 x, y, px(theme::CHECK_PX) + px(theme::CHECK_TEXT_GAP) + s.cx + px(6),
                                 std::max<int>(s.cy, px(theme::CHECK_PX)) + px(6), parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
        checks[c] = CheckState{id, t, value, true, false, false};
        return c;
    }
    void set_check(HWND c, bool value, std::optional<bool> dimmed = std::nullopt) {
        auto it = checks.find(c);
        if (it == checks.end()) return;
        const bool changed = it->second.value != value || (dimmed && *dimmed != it->second.dimmed);
        it->second.value = value;
        if (dimmed) it->second.dimmed = *dimmed;
        if (changed) InvalidateRect(c, nullptr, FALSE);
    }
    bool check_value(HWND c) const {
        auto it = checks.find(c);
        return it != checks.end() && it->second.value;
    }
    HWND by_id(int id) const {
        for (const Section& s : sections)
            if (HWND c = GetDlgItem(s.content, id)) return c;
        for (const Section& s : sections)
            if (HWND c = GetDlgItem(s.container, id)) return c;
        return GetDlgItem(hwnd, id);
    }
    Section* section(std::string_view key) {
        for (Section& s : sections)
            if (s.key == key) return &s;
        return nullptr;
    }
    Section* section_of(HWND c) {
        for (Section& s : sections)
            if (c == s.container || IsChild(s.container, c)) return &s;
        return nullptr;
    }

    // ------------------------------------------------------------ building
    void build_all() {
        building = true;
        for (Section& s : sections) DestroyWindow(s.container);
        sections.clear();
        looks.clear();
        checks.clear();
        if (quit_button) DestroyWindow(quit_button);
        fonts.make(dpi);
        quit_button = button(hwnd, "Quit " + std::string(APP_NAME), ids::QUIT, 0, 0, true);
        looks[quit_button].bg = theme::WINE;
        build_pack();
        for (std::size_t i = 0; i < APPS.size(); ++i) build_app(static_cast<int>(i));
        building = false;
        pill_name.clear();
        pill_img = {};
        layout();
    }

    Section& new_section(std::string key, int app_index) {
        Section s;
        s.key = std::move(key);
        s.app_index = app_index;
        s.container = CreateWindowExW(WS_EX_CONTROLPARENT, ids::PANEL_CLASS, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 10,
                                      10, hwnd, nullptr, GetModuleHandleW(nullptr), this);
        s.page = CreateWindowExW(WS_EX_CONTROLPARENT, ids::PAGE_CLASS, L"",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 10, 10,
                                 s.container, nullptr, GetModuleHandleW(nullptr), this);
        s.content = CreateWindowExW(WS_EX_CONTROLPARENT, ids::PANEL_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                    0, 0, px(LAYOUT_W), 10, s.page, nullptr, GetModuleHandleW(nullptr), this);
        sections.push_back(std::move(s));
        return sections.back();
    }

    void build_pack() {
        Section& s = new_section("pack", -1);
        HWND p = s.content;
        const int x = px(PAD);
        const int w = px(LAYOUT_W) - 2 * px(PAD);
        int y = px(PAD) - px(4);
        int h = 0;
        label(p, "Vazurodo", -1, x, y, w, fonts.heading, theme::INK_HEX, &h);
        y += h + px(2);
        label(p, "Ticked = running now. Also starts when the pack starts.", -1, x, y, w, fonts.note, theme::INK_SOFT,
              &h);
        y += h + px(LINE_GAP);
        for (std::size_t i = 0; i < APPS.size(); ++i) {
            HWND c = check(p, APPS[i].name, ids::RUN_BASE + static_cast<int>(i), x, y, false);
            RECT r{};
            GetWindowRect(c, &r);
            label(p, "", ids::RUN_STATUS_BASE + static_cast<int>(i), x + px(200), y + px(3), w - px(200), fonts.text,
                  theme::INK_SOFT);
            y += (r.bottom - r.top) + px(2);
        }
        y += px(LINE_GAP);
        rule(p, x, y, w);
        y += px(SECTION_GAP);
        label(p, "Shared by all four", -1, x, y, w, fonts.heading, theme::INK_HEX, &h);
        y += h + px(2);
        label(p, "Applies at once — an overlay that uses the setting restarts to pick it up.", -1, x, y, w, fonts.note,
              theme::INK_SOFT, &h);
        y += h + px(SECTION_GAP);

        const SharedField* log_field = nullptr;
        const SharedField* char_field = nullptr;
        for (const SharedField& f : SHARED_FIELDS) {
            if (f.key == SHARED_LOG_DIR) log_field = &f;
            if (f.key == SHARED_CHARACTER) char_field = &f;
        }
        const int char_w = measure(fonts.text, L"n").cx;
        label(p, log_field ? log_field->label : "Game log folder", -1, x, y, w, fonts.text, theme::INK_HEX, &h);
        y += h + px(3);
        const int entry_w = std::min(44 * char_w + px(8), w - px(100));
        make(p, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, ids::LOG_DIR_EDIT, x, y, entry_w, px(CONTROL_H),
             fonts.text);
        button(p, "Choose…", ids::LOG_DIR_CHOOSE, x + entry_w + px(8), y - px(1));
        y += px(CONTROL_H) + px(4);
        label(p, reach_note(SHARED_LOG_DIR), -1, x, y, w, fonts.note, theme::INK_SOFT, &h);
        y += h + px(SECTION_GAP);

        label(p, char_field ? char_field->label : "Character", -1, x, y, w, fonts.text, theme::INK_HEX, &h);
        y += h + px(3);
        make(p, L"COMBOBOX", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, ids::CHARACTER_COMBO, x, y,
             24 * char_w + px(30), px(200), fonts.text);
        y += px(CONTROL_H) + px(6);
        label(p, reach_note(SHARED_CHARACTER), ids::CHARACTER_NOTE, x, y, w, fonts.note, theme::INK_SOFT, &h, 3);
        y += h + px(SECTION_GAP);

        HWND c = check(p, "Unlock to move things — drag the overlays, then turn this off again", ids::UNLOCK, x, y,
                       false);
        RECT r{};
        GetWindowRect(c, &r);
        y += (r.bottom - r.top) + px(1);
        label(p, reach_note(SHARED_UNLOCKED), -1, x + px(theme::CHECK_PX + theme::CHECK_TEXT_GAP), y,
              w - px(theme::CHECK_PX + theme::CHECK_TEXT_GAP), fonts.note, theme::INK_SOFT, &h);
        y += h + px(LINE_GAP + 2);
        check(p, "Start with Windows", ids::AUTOSTART, x, y, autostart::is_enabled());
        y += (r.bottom - r.top) + px(LINE_GAP);
        bool weekly = true;
        {
            const std::lock_guard lock(shell.settings_lock());
            weekly = shell.settings().check_updates_weekly;
        }
        check(p, "Check for new versions", ids::CHECK_UPDATES, x, y, weekly);
        y += (r.bottom - r.top) + px(1);
        label(p,
              "Now and then, when the pack starts, it asks the download page for the latest version number — "
              "nothing else leaves your PC, nothing installs by itself.",
              -1, x + px(theme::CHECK_PX + theme::CHECK_TEXT_GAP), y, w - px(theme::CHECK_PX + theme::CHECK_TEXT_GAP),
              fonts.note, theme::INK_SOFT, &h);
        y += h + px(LINE_GAP + 2);

        HWND b = button(p, "Check for updates", ids::UPDATE_BUTTON, x, y);
        GetWindowRect(b, &r);
        int bx = x + (r.right - r.left) + px(10);
        label(p, "", ids::UPDATE_WORDS, bx, y + px(5), px(200), fonts.text, theme::INK_HEX);
        label(p, "what's new", ids::LINK_NOTES, bx + px(205), y + px(5), px(75), fonts.link, theme::LINK);
        label(p, "download", ids::LINK_DOWNLOAD, bx + px(285), y + px(5), px(70), fonts.link, theme::LINK);
        ShowWindow(GetDlgItem(p, ids::LINK_NOTES), SW_HIDE);
        ShowWindow(GetDlgItem(p, ids::LINK_DOWNLOAD), SW_HIDE);
        y += (r.bottom - r.top) + px(LINE_GAP + 4);

        b = button(p, "Save a report…", ids::REPORT_BUTTON, x, y);
        GetWindowRect(b, &r);
        bx = x + (r.right - r.left) + px(10);
        label(p,
              "Something not working? This makes one file for you to send to the pack's maker: the overlays' logs "
              "and settings and a picture of the game window as they see it. It sends nothing by itself.",
              -1, bx, y, x + w - bx, fonts.note, theme::INK_SOFT, &h);
        y += std::max<int>(h, r.bottom - r.top) + px(LINE_GAP);
        label(p, "", ids::REPORT_WORDS, x, y, w, fonts.text, theme::INK_HEX, &h, 2);
        y += h;
        label(p, "", ids::SHARED_STATUS, x, y, w, fonts.text, theme::INK_HEX, &h, 2);
        y += h;
        label(p, "", ids::GUARD_NOTE, x, y, w, fonts.note, theme::RED, &h, 2);
        y += h + px(PAD);
        s.content_w = px(LAYOUT_W);
        s.content_h = y;
    }

    void build_app(int index) {
        const App& app = APPS[static_cast<std::size_t>(index)];
        Section& s = new_section(app.id, index);
        const int base = ids::app_id_base(index);
        // The bottom bar first: it keeps its room whatever the page holds.
        button(s.container, "Save", base + ids::APP_SAVE, 0, 0);
        if (!app.watches_settings) button(s.container, "Restart to apply", base + ids::APP_RESTART, 0, 0);
        button(s.container, "Reload from file", base + ids::APP_RELOAD, 0, 0);
        s.status = label(s.container, "", base + ids::APP_STATUS, 0, 0, px(LAYOUT_W), fonts.text, theme::INK_HEX);
        rule(s.container, 0, 0, 10);
    }

    // Lays out an overlay tab's page from its file.
    void reload_app(Section& s) {
        const App& app = APPS[static_cast<std::size_t>(s.app_index)];
        const int base = ids::app_id_base(s.app_index);
        building = true;
        // Remove the old widgets.
        std::vector<HWND> kids;
        for (HWND c = GetWindow(s.content, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
        for (HWND c : kids) {
            looks.erase(c);
            checks.erase(c);
            DestroyWindow(c);
        }
        s.fields.clear();
        s.app_status = nullptr;
        HWND p = s.content;
        const int x = px(PAD);
        const int w = px(LAYOUT_W) - 2 * px(PAD);
        int y = px(PAD) - px(4);
        int h = 0;
        label(p, tab_title(app.name, read_version(app, shell.folders())), base + ids::APP_TITLE, x, y, w,
              fonts.heading, theme::INK_HEX, &h);
        y += h + px(2);
        label(p, tab_note(app.watches_settings), -1, x, y, w, fonts.note, theme::INK_SOFT, &h);
        y += h + px(SECTION_GAP);

        const AppFiles files = app_files(app, shell.folders());
        const Result<Json> data = read_raw(files);
        if (!data) {
            set_label(s.status, data.error(), theme::RED);
        } else {
            set_label(s.status, "", theme::INK_HEX);
            std::vector<const Field*> plain, per_char;
            for (const Field* f : tab_fields(app)) (f->per_character ? per_char : plain).push_back(f);
            const int char_w = measure(fonts.text, L"n").cx;
            const int in_x = x + px(GRID_LABEL_W);
            const int in_w = w - px(GRID_LABEL_W);
            int field_index = 0;
            auto add_field = [&](const Field* f) {
                FieldWidget fw;
                fw.field = f;
                const Result<Json> raw = get_value(files, *f, *data);
                Json value = raw ? *raw : Json();
                const Result<Json> as_type = coerce(*f, value);
                fw.loaded = as_type ? *as_type : value;
                const int id = base + ids::APP_FIELD + field_index;
                int lh = 0;
                label(p, f->label, -1, x, y + px(4), px(GRID_LABEL_W) - px(8), fonts.text, theme::INK_HEX, &lh);
                int row_h = px(CONTROL_H);
                switch (f->kind) {
                    case FieldKind::boolean: {
                        fw.input = check(p, "", id, in_x, y + px(3), fw.loaded.is_boolean() && fw.loaded.get<bool>());
                        break;
                    }
                    case FieldKind::choice: {
                        fw.input = make(p, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, id, in_x, y,
                                        22 * char_w + px(30), px(200), fonts.text);
                        const std::string cur = json_text(fw.loaded);
                        int sel = -1;
                        for (std::size_t k = 0; k < f->choices.size(); ++k) {
                            SendMessageW(fw.input, CB_ADDSTRING, 0,
                                         reinterpret_cast<LPARAM>(W(f->choices[k]).c_str()));
                            if (f->choices[k] == cur) sel = static_cast<int>(k);
                        }
                        SendMessageW(fw.input, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
                        break;
                    }
                    case FieldKind::path: {
                        const int ew = std::min(40 * char_w + px(8), in_w - px(90));
                        fw.input = make(p, L"EDIT", W(json_text(fw.loaded)), ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER,
                                        id, in_x, y, ew, px(CONTROL_H), fonts.text);
                        button(p, "Choose…", base + ids::APP_FIELD_CHOOSE + field_index, in_x + ew + px(8), y - px(1));
                        break;
                    }
                    default:
                        fw.input = make(p, L"EDIT", W(json_text(fw.loaded)), ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER,
                                        id, in_x, y, 12 * char_w + px(8), px(CONTROL_H), fonts.text);
                        break;
                }
                row_h = std::max(row_h, lh + px(4));
                y += row_h + px(2);
                // The hint (for a field with a status segment) and the note, under the input.
                std::string note = f->note;
                if (!f->status_segment.empty()) {
                    int hh = 0;
                    fw.hint = label(p, "", base + ids::APP_FIELD_HINT + field_index, in_x, y, in_w, fonts.note,
                                    theme::INK_SOFT, &hh);
                    y += hh;
                }
                if (!note.empty()) {
                    int nh = 0;
                    label(p, note, -1, in_x, y, in_w, fonts.note, theme::INK_SOFT, &nh);
                    y += nh;
                }
                y += px(LINE_GAP);
                s.fields.push_back(std::move(fw));
                ++field_index;
            };
            for (const Field* f : plain) add_field(f);
            if (!per_char.empty()) {
                const Json* stored = data->is_object() && data->contains("character") ? &(*data)["character"] : nullptr;
                const std::string who = stored ? json_text(*stored) : std::string();
                y += px(LINE_GAP);
                label(p, "Layout for " + who, -1, x, y, w, fonts.bold, theme::INK_HEX, &h);
                y += h + px(LINE_GAP);
                for (const Field* f : per_char) add_field(f);
            }
            y += px(LINE_GAP);
            if (!app.modes.empty()) {
                int bx = x;
                int bh = 0;
                for (std::size_t k = 0; k < app.modes.size(); ++k) {
                    HWND b = button(p, app.modes[k].label, base + ids::APP_MODE + static_cast<int>(k), bx, y);
                    RECT r{};
                    GetWindowRect(b, &r);
                    bx += (r.right - r.left) + px(8);
                    bh = r.bottom - r.top;
                }
                label(p, app.modes_hint.empty() ? std::string(MODES_FALLBACK_HINT) : app.modes_hint, -1, bx + px(4),
                      y, x + w - bx - px(4), fonts.note, theme::INK_SOFT, &h);
                y += std::max(bh, h) + px(LINE_GAP);
            }
            if (!app.actions.empty()) {
                int bx = x;
                int bh = 0;
                for (std::size_t k = 0; k < app.actions.size(); ++k) {
                    HWND b = button(p, app.actions[k].label, base + ids::APP_ACTION + static_cast<int>(k), bx, y);
                    RECT r{};
                    GetWindowRect(b, &r);
                    bx += (r.right - r.left) + px(8);
                    bh = r.bottom - r.top;
                }
                y += bh + px(LINE_GAP);
            }
            if (status_path(app, shell.folders())) {
                s.app_status = label(p, "", base + ids::APP_APP_STATUS, x, y, w, fonts.note, theme::INK_SOFT, &h, 2);
                y += h;
            }
        }
        y += px(PAD);
        s.content_w = px(LAYOUT_W);
        s.content_h = y;
        s.scroll_x = s.scroll_y = 0;
        building = false;
        layout_page(s);
        refresh_status(s);
        InvalidateRect(s.content, nullptr, TRUE);
    }

    // ------------------------------------------------------------ layout
    void layout() {
        const RECT area = content_area();
        const RECT c = client();
        for (Section& s : sections) {
            MoveWindow(s.container, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
            const int cw = area.right - area.left;
            const int ch = area.bottom - area.top;
            if (s.app_index < 0) {
                MoveWindow(s.page, 0, 0, cw, ch, TRUE);
            } else {
                const int bar = px(APP_BAR_H);
                MoveWindow(s.page, 0, 0, cw, std::max(0, ch - bar), TRUE);
                const int base = ids::app_id_base(s.app_index);
                int bx = px(PAD);
                const int by = ch - bar + px(8);
                for (int id : {base + ids::APP_SAVE, base + ids::APP_RESTART, base + ids::APP_RELOAD}) {
                    HWND b = GetDlgItem(s.container, id);
                    if (!b) continue;
                    RECT r{};
                    GetWindowRect(b, &r);
                    MoveWindow(b, bx, by, r.right - r.left, r.bottom - r.top, TRUE);
                    bx += (r.right - r.left) + px(8);
                }
                MoveWindow(s.status, px(PAD), by + px(CONTROL_H + 6), cw - 2 * px(PAD), px(20), TRUE);
                for (HWND k = GetWindow(s.container, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) {
                    auto it = looks.find(k);
                    if (it != looks.end() && it->second.rule)
                        MoveWindow(k, 0, ch - bar, cw, std::max(1, px(1)), TRUE);
                }
            }
            layout_page(s);
        }
        if (quit_button) {
            RECT r{};
            GetWindowRect(quit_button, &r);
            const int bw = r.right - r.left, bh = r.bottom - r.top;
            MoveWindow(quit_button, c.right - bw - px(16), c.bottom - px(BOTTOM_H) + (px(BOTTOM_H) - bh) / 2, bw, bh,
                       TRUE);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
    }

    // Shows a bar only when the content does not fit on that axis.
    void layout_page(Section& s) {
        RECT wr{};
        GetWindowRect(s.page, &wr);
        const int full_w = wr.right - wr.left, full_h = wr.bottom - wr.top;
        const int sbw = GetSystemMetrics(SM_CXVSCROLL), sbh = GetSystemMetrics(SM_CYHSCROLL);
        bool need_v = s.content_h > full_h;
        bool need_h = s.content_w > full_w - (need_v ? sbw : 0);
        need_v = s.content_h > full_h - (need_h ? sbh : 0);
        const int view_w = std::max(0, full_w - (need_v ? sbw : 0));
        const int view_h = std::max(0, full_h - (need_h ? sbh : 0));
        if (!need_v) s.scroll_y = 0;
        if (!need_h) s.scroll_x = 0;
        s.scroll_y = std::clamp(s.scroll_y, 0, std::max(0, s.content_h - view_h));
        s.scroll_x = std::clamp(s.scroll_x, 0, std::max(0, s.content_w - view_w));
        ShowScrollBar(s.page, SB_VERT, need_v);
        ShowScrollBar(s.page, SB_HORZ, need_h);
        SCROLLINFO si{sizeof(si), SIF_ALL | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
        if (need_v) {
            si.nMax = s.content_h - 1;
            si.nPage = static_cast<UINT>(view_h);
            si.nPos = s.scroll_y;
            SetScrollInfo(s.page, SB_VERT, &si, TRUE);
        }
        if (need_h) {
            si.nMax = s.content_w - 1;
            si.nPage = static_cast<UINT>(view_w);
            si.nPos = s.scroll_x;
            SetScrollInfo(s.page, SB_HORZ, &si, TRUE);
        }
        MoveWindow(s.content, -s.scroll_x, -s.scroll_y, std::max(s.content_w, view_w), std::max(s.content_h, view_h),
                   TRUE);
    }

    void scroll(Section& s, int bar, int to) {
        if (bar == SB_VERT) s.scroll_y = to;
        else s.scroll_x = to;
        layout_page(s);
    }

    void on_scroll(HWND page, int bar, WPARAM wp) {
        for (Section& s : sections) {
            if (s.page != page) continue;
            SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
            GetScrollInfo(page, bar, &si);
            int pos = si.nPos;
            const int unit = px(WHEEL_UNIT);
            switch (LOWORD(wp)) {
                case SB_LINEUP: pos -= unit; break;
                case SB_LINEDOWN: pos += unit; break;
                case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
                case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: pos = si.nTrackPos; break;
                case SB_TOP: pos = 0; break;
                case SB_BOTTOM: pos = si.nMax; break;
                default: break;
            }
            scroll(s, bar, pos);
        }
    }

    // The wheel scrolls the page on screen, one unit per notch, when its bar is shown.
    void on_wheel(WPARAM wp) {
        Section* s = section(shown_key);
        if (!s) return;
        const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
        const bool horizontal = (GET_KEYSTATE_WPARAM(wp) & MK_SHIFT) != 0;
        const int bar = horizontal ? SB_HORZ : SB_VERT;
        const LONG style = GetWindowLongW(s->page, GWL_STYLE);
        SCROLLBARINFO sbi{sizeof(sbi)};
        const bool shown = GetScrollBarInfo(s->page, horizontal ? OBJID_HSCROLL : OBJID_VSCROLL, &sbi) &&
                           !(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE);
        (void)style;
        if (!shown) return;
        const int cur = horizontal ? s->scroll_x : s->scroll_y;
        scroll(*s, bar, cur - notches * px(WHEEL_UNIT));
    }

    // ------------------------------------------------------------ painting
    void paint(HDC target) {
        const RECT c = client();
        HDC dc = CreateCompatibleDC(target);
        HBITMAP bmp = CreateCompatibleBitmap(target, std::max<LONG>(1, c.right), std::max<LONG>(1, c.bottom));
        HGDIOBJ old_bmp = SelectObject(dc, bmp);
        SetBkMode(dc, TRANSPARENT);
        FillRect(dc, &c, brush(theme::PARCH));
        // Header.
        RECT header{0, 0, c.right, px(theme::HEADER_H)};
        FillRect(dc, &header, brush(theme::WINE));
        int tx = px(16);
        const int icon_px = px(theme::HEADER_ICON_PX);
        if (pack_icon_src && !pack_icon_src->empty()) {
            const auto icon = imaging::resize(*pack_icon_src, icon_px, icon_px, imaging::Filter::lanczos);
            blit(dc, onto(icon, theme::WINE, 1.0), tx, (header.bottom - icon_px) / 2);
            tx += icon_px + px(12);
        }
        SelectObject(dc, fonts.title);
        SetTextColor(dc, theme::colorref(theme::PARCH));
        RECT tr{tx, px(6), c.right, px(32)};
        DrawTextW(dc, L"Vessik Vazurodo", -1, &tr, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        SelectObject(dc, fonts.note);
        SetTextColor(dc, theme::colorref(theme::HEADER_SUB));
        RECT sr{tx, px(32), c.right, px(52)};
        DrawTextW(dc, subtitle.c_str(), -1, &sr, DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
        if (!pill_img.empty()) {
            const int x = c.right - pill_img.width() - px(14);
            const int y = (header.bottom - pill_img.height()) / 2;
            blit(dc, pill_img, x, y);
            pill_rect = RECT{x, y, x + pill_img.width(), y + pill_img.height()};
        }
        // Rail.
        RECT rail{0, header.bottom, px(theme::RAIL_W), c.bottom - px(BOTTOM_H)};
        FillRect(dc, &rail, brush(theme::PARCH_DARK));
        for (std::size_t i = 0; i <= APPS.size(); ++i) {
            const std::string key = i == 0 ? "pack" : APPS[i - 1].id;
            const bool active = key == shown_key;
            const bool dim = rail_dim[key];
            const RECT row = rail_row(i);
            const Rgb bg = active ? theme::PARCH : theme::PARCH_DARK;
            FillRect(dc, &row, brush(bg));
            if (active) {
                RECT mark{row.left, row.top, row.left + px(theme::RAIL_MARK_W), row.bottom};
                FillRect(dc, &mark, brush(theme::WINE));
            }
            SelectObject(dc, fonts.text);
            SetTextColor(dc, theme::colorref(dim ? theme::INK_DIM : theme::INK_HEX));
            RECT nr{row.left + px(theme::RAIL_MARK_W + theme::RAIL_NAME_GAP), row.top, row.right - px(48), row.bottom};
            DrawTextW(dc, W(i == 0 ? std::string("Pack") : APPS[i - 1].name).c_str(), -1, &nr,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            const int ip = px(theme::RAIL_ICON_PX);
            const int ix = row.right - px(theme::RAIL_ICON_RIGHT) - ip;
            const int iy = row.top + (row.bottom - row.top - ip) / 2;
            const auto& src = i == 0 ? pack_icon_src : app_icons[i - 1];
            const double opacity = dim ? theme::DIM_ALPHA : 1.0;
            if (src && !src->empty()) {
                blit(dc, onto(imaging::resize(*src, ip, ip, imaging::Filter::lanczos), bg, opacity), ix, iy);
            } else {
                RECT sq{ix, iy, ix + ip, iy + ip};
                FillRect(dc, &sq, brush(theme::blend(bg, theme::INK_SOFT, opacity)));
            }
        }
        SelectObject(dc, fonts.note);
        SetTextColor(dc, theme::colorref(theme::INK_SOFT));
        RECT credit{px(14), rail.bottom - px(64), rail.right - px(10), rail.bottom - px(8)};
        DrawTextW(dc, L"Made by a Vessik player for Vessik players. Not affiliated with the game or its makers.", -1,
                  &credit, DT_WORDBREAK | DT_NOPREFIX | DT_BOTTOM);
        // Bottom bar.
        RECT line{0, c.bottom - px(BOTTOM_H), c.right, c.bottom - px(BOTTOM_H) + std::max(1, px(1))};
        FillRect(dc, &line, brush(theme::RULE));
        SelectObject(dc, fonts.note);
        SetTextColor(dc, theme::colorref(theme::INK_SOFT));
        RECT qr{};
        if (quit_button) {
            GetWindowRect(quit_button, &qr);
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&qr), 2);
        }
        RECT note{px(theme::CONTENT_INDENT), line.bottom, quit_button ? qr.left - px(8) : c.right, c.bottom};
        DrawTextW(dc, L"Closing this window hides it. The overlays keep running.", -1, &note,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        BitBlt(target, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old_bmp);
        DeleteObject(bmp);
        DeleteDC(dc);
    }

    void draw_button(const DRAWITEMSTRUCT& d) {
        const Look look = looks.count(d.hwndItem) ? looks[d.hwndItem] : Look{};
        const bool wine = look.bg == theme::WINE;
        const bool pressed = (d.itemState & ODS_SELECTED) != 0;
        const bool disabled = (d.itemState & ODS_DISABLED) != 0;
        Rgb bg = look.bg;
        if (pressed) bg = wine ? theme::WINE_PRESSED : theme::BUTTON_PRESSED;
        else if (hovered == d.hwndItem && !disabled) bg = wine ? theme::WINE_HOVER : theme::BUTTON_HOVER;
        RECT r = d.rcItem;
        FillRect(d.hDC, &r, brush(bg));
        if (!wine) FrameRect(d.hDC, &r, brush(theme::RULE));
        SetBkMode(d.hDC, TRANSPARENT);
        SetTextColor(d.hDC, theme::colorref(disabled ? theme::INK_DIM : look.ink));
        HGDIOBJ old = SelectObject(d.hDC, fonts.text);
        const std::wstring t = text_of(d.hwndItem);
        DrawTextW(d.hDC, t.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        SelectObject(d.hDC, old);
        if (d.itemState & ODS_FOCUS) {
            RECT f = r;
            InflateRect(&f, -px(3), -px(3));
            SetTextColor(d.hDC, theme::colorref(wine ? theme::PARCH : theme::INK_HEX));
            DrawFocusRect(d.hDC, &f);
        }
    }

    void paint_check(HWND c, HDC dc) {
        auto it = checks.find(c);
        RECT r{};
        GetClientRect(c, &r);
        FillRect(dc, &r, brush(theme::PARCH));
        if (it == checks.end()) return;
        const CheckState& st = it->second;
        const int box = px(theme::CHECK_PX);
        const int by = (r.bottom - box) / 2;
        blit(dc, checkbox_art.get(st.value, st.enabled, theme::PARCH, box), px(1), by);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, theme::colorref(st.dimmed || !st.enabled ? theme::INK_DIM : theme::INK_HEX));
        HGDIOBJ old = SelectObject(dc, fonts.text);
        RECT tr{px(1) + box + px(theme::CHECK_TEXT_GAP), 0, r.right, r.bottom};
        if (!st.text.empty()) {
            DrawTextW(dc, st.text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        SelectObject(dc, old);
        if (GetFocus() == c) {
            RECT f = st.text.empty() ? RECT{0, by - px(2), box + px(3), by + box + px(2)} : r;
            SetTextColor(dc, theme::colorref(theme::INK_HEX));
            DrawFocusRect(dc, &f);
        }
    }

    void toggle_check(HWND c) {
        auto it = checks.find(c);
        if (it == checks.end() || !it->second.enabled) return;
        it->second.value = !it->second.value;
        InvalidateRect(c, nullptr, FALSE);
        SendMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(it->second.id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    }

    // ------------------------------------------------------------ header
    void refresh_header() {
        int running = 0;
        for (const App& app : APPS)
            if (shell.launcher().state(app.id).running) ++running;
        subtitle = W(header_subtitle(pack::label(), running, static_cast<int>(APPS.size())));
        const Json ch = shell.shared_value(SHARED_CHARACTER);
        const std::string name = ch.is_string() ? ch.get<std::string>() : std::string();
        const std::string text = pill_text(name);
        if (text != pill_name || pill_img.empty()) {
            pill_name = text;
            if (!pill_font) pill_font = pack::pill_font(win32::system_fonts_dir());
            const auto icon = pack_icon_at(pack_data_dir(shell.folders()) / "icons" / "app" / "pack.ico", PILL_ICON_PX);
            const PillPicture pic = draw_pill(text, true, icon, *pill_font);
            const imaging::RgbImage flat = onto(pic.image, theme::WINE, 1.0);
            const double k = dpi / 96.0;
            pill_img = dpi == 96 ? flat
                                 : imaging::resize(flat, std::max(1, static_cast<int>(std::lround(flat.width() * k))),
                                                   std::max(1, static_cast<int>(std::lround(flat.height() * k))),
                                                   imaging::Filter::lanczos);
        }
        RECT header{0, 0, client().right, px(theme::HEADER_H)};
        InvalidateRect(hwnd, &header, FALSE);
    }

    void set_rail_dim(const std::string& key, bool dim) {
        if (rail_dim[key] == dim) return;
        rail_dim[key] = dim;
        RECT rail{0, px(theme::HEADER_H), px(theme::RAIL_W), client().bottom - px(BOTTOM_H)};
        InvalidateRect(hwnd, &rail, FALSE);
    }

    // ------------------------------------------------------------ sections
    void show(std::string_view key) {
        Section* target = section(key);
        if (!target) return;
        shown_key = std::string(key);
        for (Section& s : sections) ShowWindow(s.container, &s == target ? SW_SHOW : SW_HIDE);
        RECT rail{0, px(theme::HEADER_H), px(theme::RAIL_W), client().bottom - px(BOTTOM_H)};
        InvalidateRect(hwnd, &rail, FALSE);
        if (target->app_index < 0) {
            reload_shared();
            refresh_pack();
        } else {
            reload_app(*target);
        }
    }

    // ------------------------------------------------------------ the Pack tab
    void reload_shared() {
        Section* s = section("pack");
        if (!s) return;
        building = true;
        const Json dir = shell.shared_value(SHARED_LOG_DIR);
        const Json ch = shell.shared_value(SHARED_CHARACTER);
        log_dir_on_disk = dir.is_string() ? dir.get<std::string>() : std::string();
        character_on_disk = ch.is_string() ? ch.get<std::string>() : std::string();
        SetWindowTextW(by_id(ids::LOG_DIR_EDIT), W(log_dir_on_disk).c_str());
        HWND combo = by_id(ids::CHARACTER_COMBO);
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        const std::vector<std::string> names = discover_characters(fs::path(W(log_dir_on_disk)));
        std::vector<std::string> listed = names;
        if (!character_on_disk.empty() && std::find(listed.begin(), listed.end(), character_on_disk) == listed.end())
            listed.push_back(character_on_disk);
        for (const std::string& n : listed)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(n).c_str()));
        SetWindowTextW(combo, W(character_on_disk).c_str());
        if (names.empty())
            set_label(by_id(ids::CHARACTER_NOTE), no_characters_note(log_dir_on_disk.empty()), theme::RED);
        else
            set_label(by_id(ids::CHARACTER_NOTE), reach_note(SHARED_CHARACTER), theme::INK_SOFT);
        const Json unlocked = shell.shared_value(SHARED_UNLOCKED, true);
        set_check(by_id(ids::UNLOCK), unlocked.is_boolean() && unlocked.get<bool>());
        set_check(by_id(ids::AUTOSTART), autostart::is_enabled());
        building = false;
    }

    void refresh_pack() {
        Launcher& launcher = shell.launcher();
        std::vector<std::string> unguarded;
        for (std::size_t i = 0; i < APPS.size(); ++i) {
            const App& app = APPS[i];
            (void)launcher.state(command_for(app, shell.folders()));
            const ChildState& st = launcher.poll(app.id);
            const RowState row = row_state(st, version_text(read_version(app, shell.folders())));
            set_check(by_id(ids::RUN_BASE + static_cast<int>(i)), st.running, row.dimmed);
            set_label(by_id(ids::RUN_STATUS_BASE + static_cast<int>(i)), row.text, style_colour(row.style));
            set_rail_dim(app.id, row.dimmed);
            if (st.running && !st.job_ok) unguarded.push_back(app.name);
        }
        HWND guard = by_id(ids::GUARD_NOTE);
        const std::string note = guard_note(unguarded, launcher.job().error());
        if (win32::to_utf8(text_of(guard)) != note) set_label(guard, note, theme::RED);
    }

    void shared_status(const std::string& text, TextStyle style) {
        set_label(by_id(ids::SHARED_STATUS), text, style_colour(style));
    }

    // Writes a shared value only when it is not empty and differs from the file's.
    void apply_shared_text(std::string_view key, const std::string& value, const std::string& on_disk) {
        if (building || value.empty() || value == on_disk) return;
        write_shared_value(key, Json(value));
    }
    void write_shared_value(std::string_view key, const Json& value) {
        std::string label_text(key);
        for (const SharedField& f : SHARED_FIELDS)
            if (f.key == key) label_text = f.label;
        const auto written = shell.apply_shared(key, value);
        if (written) shared_status(shared_saved_words(label_text, *written), TextStyle::good);
        else shared_status(written.error(), TextStyle::error);
    }

    void on_run_tick(int index, HWND box) {
        const App& app = APPS[static_cast<std::size_t>(index)];
        const bool on = check_value(box);
        {
            const std::lock_guard lock(shell.settings_lock());
            shell.settings().start_on_launch[app.id] = on;
        }
        (void)shell.save_settings();
        if (on) shell.launcher().start(command_for(app, shell.folders()));
        else shell.launcher().stop(app.id);
        refresh_pack();
        refresh_header();
    }

    void choose_folder(HWND edit, const std::string& title, bool apply_log_dir) {
        std::wstring start = text_of(edit);
        BROWSEINFOW bi{};
        bi.hwndOwner = hwnd;
        std::wstring t = W(title);
        bi.lpszTitle = t.c_str();
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        bi.lpfn = [](HWND dlg, UINT msg, LPARAM, LPARAM data) -> int {
            if (msg == BFFM_INITIALIZED && data) SendMessageW(dlg, BFFM_SETSELECTIONW, TRUE, data);
            return 0;
        };
        bi.lParam = reinterpret_cast<LPARAM>(start.c_str());
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
        if (!pidl) return;
        wchar_t path[MAX_PATH * 2] = {};
        const bool ok = SHGetPathFromIDListW(pidl, path);
        CoTaskMemFree(pidl);
        if (!ok) return;
        SetWindowTextW(edit, path);
        if (apply_log_dir) apply_shared_text(SHARED_LOG_DIR, trimmed_utf8(edit), log_dir_on_disk);
    }

    void on_autostart(HWND box) {
        const Status st = autostart::set_enabled(check_value(box));
        if (!st) shared_status(autostart_failed_words(st.error()), TextStyle::error);
        set_check(box, autostart::is_enabled());
    }

    void show_update(const std::optional<Outcome>& outcome, bool manual) {
        HWND btn = by_id(ids::UPDATE_BUTTON);
        EnableWindow(btn, TRUE);
        InvalidateRect(btn, nullptr, FALSE);
        HWND notes = by_id(ids::LINK_NOTES), download = by_id(ids::LINK_DOWNLOAD);
        ShowWindow(notes, SW_HIDE);
        ShowWindow(download, SW_HIDE);
        const UpdateView view = update_view(outcome, manual, VERSION);
        HWND words = by_id(ids::UPDATE_WORDS);
        set_label(words, view.words, style_colour(view.style));
        if (view.show_links) {
            notes_link = view.notes_link;
            download_link = view.download_link;
            // The links go right after the words.
            RECT wr{};
            GetWindowRect(words, &wr);
            MapWindowPoints(nullptr, GetParent(words), reinterpret_cast<POINT*>(&wr), 2);
            const int x = wr.left + measure(fonts.text, W(view.words)).cx + px(6);
            const SIZE a = measure(fonts.link, L"what's new"), b = measure(fonts.link, L"download");
            MoveWindow(notes, x, wr.top, a.cx + px(2), a.cy, TRUE);
            MoveWindow(download, x + a.cx + px(12), wr.top, b.cx + px(2), b.cy, TRUE);
            ShowWindow(notes, SW_SHOW);
            ShowWindow(download, SW_SHOW);
        }
    }

    void open_link(const std::string& address) {
        if (!link_allowed(address, update_page_base())) return;
        ShellExecuteW(hwnd, L"open", W(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }

    void save_report() {
        using GetSaveName = BOOL(WINAPI*)(LPOPENFILENAMEW);
        HMODULE comdlg = LoadLibraryW(L"comdlg32.dll");
        auto get_save = comdlg ? reinterpret_cast<GetSaveName>(reinterpret_cast<void*>(GetProcAddress(comdlg, "GetSaveFileNameW"))) : nullptr;
        if (!get_save) {
            set_label(by_id(ids::REPORT_WORDS), report_failed_words("no save dialog on this system"), theme::RED);
            if (comdlg) FreeLibrary(comdlg);
            return;
        }
        wchar_t desktop[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
        std::wstring file = W(default_name(local_now()));
        file.resize(MAX_PATH * 2, L'\0');
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = hwnd;
        ofn.lpstrFilter = L"Zip file\0*.zip\0\0";
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        ofn.lpstrInitialDir = desktop;
        ofn.lpstrTitle = L"Save a report";
        ofn.lpstrDefExt = L"zip";
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        const BOOL chosen = get_save(&ofn);
        FreeLibrary(comdlg);
        if (!chosen) return;
        file.resize(wcslen(file.c_str()));
        write_report_to(fs::path(file));
    }

    void write_report_to(const fs::path& out) {
        ReportInput in;
        for (const App& app : APPS) {
            AppInput a;
            a.app_id = app.id;
            a.name = app.name;
            a.version = version_text(read_version(app, shell.folders()));
            a.settings_file = settings_path(app, shell.folders());
            a.status_file = status_path(app, shell.folders());
            const ChildState& st = shell.launcher().state(app.id);
            a.running = st.running;
            if (!st.running) a.reason = reason(st);
            in.apps.push_back(std::move(a));
        }
        in.pack_version = std::string(VERSION);
        in.log_dir = shell.launcher().log_dir();
        in.pack_settings_file = pack_settings_path(shell.folders());
        in.grab_frame = [] { return grab_client_png(); };
        in.describe_machine = [] { return describe_machine(); };
        const auto awareness = win32::dpi_awareness();
        in.extra_info["dpi_awareness"] = awareness ? Json(*awareness) : Json("unknown");
        const auto written = write_report(in, out);
        if (written) {
            set_label(by_id(ids::REPORT_WORDS),
                      report_saved_words(win32::to_utf8(written->path.wstring()), written->could_not_collect.size()),
                      theme::INK_HEX);
        } else {
            set_label(by_id(ids::REPORT_WORDS), report_failed_words(written.error()), theme::RED);
        }
    }

    // ------------------------------------------------------------ overlay tabs
    Json widget_value(const FieldWidget& fw) {
        switch (fw.field->kind) {
            case FieldKind::boolean: return Json(check_value(fw.input));
            case FieldKind::choice: {
                const LRESULT sel = SendMessageW(fw.input, CB_GETCURSEL, 0, 0);
                if (sel < 0) return fw.loaded;
                const LRESULT n = SendMessageW(fw.input, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
                std::wstring t(static_cast<std::size_t>(std::max<LRESULT>(n, 0)) + 1, L'\0');
                SendMessageW(fw.input, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(t.data()));
                t.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
                return Json(win32::to_utf8(t));
            }
            default: return Json(win32::to_utf8(text_of(fw.input)));
        }
    }

    bool save_app(Section& s) {
        const App& app = APPS[static_cast<std::size_t>(s.app_index)];
        Json loaded = Json::object();
        Json current = Json::object();
        for (const FieldWidget& fw : s.fields) {
            const Result<Json> value = coerce(*fw.field, widget_value(fw));
            if (!value) {
                set_label(s.status, value.error(), theme::RED);
                return false;
            }
            loaded[fw.field->key] = fw.loaded;
            current[fw.field->key] = *value;
        }
        const AppFiles files = app_files(app, shell.folders());
        const auto written = save_edits(files, loaded, current);
        if (!written) {
            set_label(s.status, written.error(), theme::RED);
            return false;
        }
        for (FieldWidget& fw : s.fields)
            if (std::find(written->begin(), written->end(), fw.field->key) != written->end())
                fw.loaded = current[fw.field->key];
        const auto ended = end_modes(files);
        if (!ended) {
            set_label(s.status, ended.error(), theme::RED);
            return false;
        }
        set_label(s.status, save_summary(written->size(), app.watches_settings, !ended->empty()), theme::GREEN);
        return true;
    }

    void refresh_status(Section& s) {
        if (s.app_index < 0 || !s.app_status) return;
        const App& app = APPS[static_cast<std::size_t>(s.app_index)];
        std::string text;
        if (const auto path = status_path(app, shell.folders())) {
            std::ifstream in(*path, std::ios::binary);
            if (in) {
                std::ostringstream ss;
                ss << in.rdbuf();
                text = ss.str();
            }
        }
        const bool running = shell.launcher().state(app.id).running;
        const std::string shown = app_status_text(text, running);
        if (win32::to_utf8(text_of(s.app_status)) != shown) set_label(s.app_status, shown, theme::INK_SOFT);
        for (FieldWidget& fw : s.fields) {
            if (!fw.hint) continue;
            const std::string words = row_hint(text, fw.field->status_segment);
            if (win32::to_utf8(text_of(fw.hint)) != words)
                set_label(fw.hint, words, style_colour(hint_style(words)));
        }
    }

    void switch_key(Section& s, const std::string& key, bool mode) {
        const App& app = APPS[static_cast<std::size_t>(s.app_index)];
        const Status st = switch_on(app_files(app, shell.folders()), key);
        if (!st) set_label(s.status, st.error(), theme::RED);
        else set_label(s.status, std::string(mode ? MODE_ON_WORDS : ACTION_DONE_WORDS), theme::GREEN);
    }

    // ------------------------------------------------------------ commands
    void on_command(int id, int code, HWND from) {
        if (id == ids::QUIT) {
            shell.quit();
            return;
        }
        if (id == IDOK) {
            on_enter();
            return;
        }
        if (id == IDCANCEL) {
            shell.hide_settings();
            return;
        }
        if (id >= ids::RUN_BASE && id < ids::RUN_BASE + static_cast<int>(APPS.size())) {
            on_run_tick(id - ids::RUN_BASE, from);
            return;
        }
        switch (id) {
            case ids::LOG_DIR_EDIT:
                if (code == EN_KILLFOCUS) apply_shared_text(SHARED_LOG_DIR, trimmed_utf8(from), log_dir_on_disk);
                return;
            case ids::LOG_DIR_CHOOSE:
                choose_folder(by_id(ids::LOG_DIR_EDIT), "Choose the game's log folder", true);
                return;
            case ids::CHARACTER_COMBO:
                if (code == CBN_SELENDOK) {
                    const LRESULT sel = SendMessageW(from, CB_GETCURSEL, 0, 0);
                    if (sel >= 0) {
                        wchar_t buf[512] = {};
                        if (SendMessageW(from, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < 511) {
                            SendMessageW(from, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
                            std::string v = win32::to_utf8(buf);
                            apply_shared_text(SHARED_CHARACTER, v, character_on_disk);
                        }
                    }
                }
                return;
            case ids::UNLOCK:
                if (!building) write_shared_value(SHARED_UNLOCKED, Json(check_value(from)));
                return;
            case ids::AUTOSTART: on_autostart(from); return;
            case ids::CHECK_UPDATES: {
                {
                    const std::lock_guard lock(shell.settings_lock());
                    shell.settings().check_updates_weekly = check_value(from);
                }
                (void)shell.save_settings();
                return;
            }
            case ids::UPDATE_BUTTON:
                EnableWindow(from, FALSE);
                set_label(by_id(ids::UPDATE_WORDS), "asking the page…", theme::INK_HEX);
                shell.check_updates_now();
                return;
            case ids::LINK_NOTES: open_link(notes_link); return;
            case ids::LINK_DOWNLOAD: open_link(download_link); return;
            case ids::REPORT_BUTTON: save_report(); return;
            default: break;
        }
        if (id >= ids::APP_BASE) {
            const int index = (id - ids::APP_BASE) / ids::APP_STRIDE;
            const int part = (id - ids::APP_BASE) % ids::APP_STRIDE;
            if (index >= static_cast<int>(APPS.size())) return;
            Section* s = section(APPS[static_cast<std::size_t>(index)].id);
            if (!s) return;
            const App& app = APPS[static_cast<std::size_t>(index)];
            if (part == ids::APP_SAVE) save_app(*s);
            else if (part == ids::APP_RESTART) {
                if (save_app(*s)) shell.restart_app(app.id);
            } else if (part == ids::APP_RELOAD) reload_app(*s);
            else if (part >= ids::APP_MODE && part < ids::APP_MODE + static_cast<int>(app.modes.size()))
                switch_key(*s, app.modes[static_cast<std::size_t>(part - ids::APP_MODE)].key, true);
            else if (part >= ids::APP_ACTION && part < ids::APP_ACTION + static_cast<int>(app.actions.size()))
                switch_key(*s, app.actions[static_cast<std::size_t>(part - ids::APP_ACTION)].key, false);
            else if (part >= ids::APP_FIELD_CHOOSE && part < ids::APP_FIELD_HINT) {
                const std::size_t k = static_cast<std::size_t>(part - ids::APP_FIELD_CHOOSE);
                if (k < s->fields.size())
                    choose_folder(s->fields[k].input, "Choose: " + s->fields[k].field->label, false);
            }
        }
    }

    // Enter applies the shared field it is typed in, or saves the overlay tab it is in.
    void on_enter() {
        HWND focus = GetFocus();
        HWND log_edit = by_id(ids::LOG_DIR_EDIT);
        HWND combo = by_id(ids::CHARACTER_COMBO);
        if (focus == log_edit) {
            apply_shared_text(SHARED_LOG_DIR, trimmed_utf8(log_edit), log_dir_on_disk);
        } else if (focus == combo || IsChild(combo, focus)) {
            apply_shared_text(SHARED_CHARACTER, trimmed_utf8(combo), character_on_disk);
        } else if (Section* s = section_of(focus); s && s->app_index >= 0) {
            save_app(*s);
        } else if (focus && checks.count(focus)) {
            toggle_check(focus);
        }
    }

    // ------------------------------------------------------------ shared messages
    // Colours, owner-drawn buttons, commands and the wheel for every panel of the window.
    bool common(HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out) {
        switch (msg) {
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN: {
                HDC dc = reinterpret_cast<HDC>(wp);
                HWND c = reinterpret_cast<HWND>(lp);
                auto it = looks.find(c);
                if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) {
                    SetTextColor(dc, theme::colorref(theme::INK_HEX));
                    SetBkColor(dc, theme::colorref(theme::FIELD));
                    out = reinterpret_cast<LRESULT>(brush(theme::FIELD));
                    return true;
                }
                const Look look = it != looks.end() ? it->second : Look{};
                SetTextColor(dc, theme::colorref(look.ink));
                SetBkColor(dc, theme::colorref(look.bg));
                out = reinterpret_cast<LRESULT>(brush(look.bg));
                return true;
            }
            case WM_DRAWITEM: {
                draw_button(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
                out = TRUE;
                return true;
            }
            case WM_COMMAND:
                on_command(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
                out = 0;
                return true;
            case WM_MOUSEWHEEL:
                on_wheel(wp);
                out = 0;
                return true;
            case WM_SETCURSOR: {
                HWND over = reinterpret_cast<HWND>(wp);
                wchar_t cls[32] = {};
                GetClassNameW(over, cls, 32);
                HWND now = (lstrcmpiW(cls, L"Button") == 0) ? over : nullptr;
                if (now != hovered) {
                    if (hovered) InvalidateRect(hovered, nullptr, FALSE);
                    hovered = now;
                    if (hovered) InvalidateRect(hovered, nullptr, FALSE);
                }
                const int ctl = GetDlgCtrlID(over);
                if (ctl == ids::LINK_NOTES || ctl == ids::LINK_DOWNLOAD) {
                    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
                    out = TRUE;
                    return true;
                }
                (void)w;
                return false;
            }
            default: return false;
        }
    }

    static Impl* of(HWND w) { return reinterpret_cast<Impl*>(GetWindowLongPtrW(w, GWLP_USERDATA)); }
    static void attach(HWND w, LPARAM lp) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }

    static LRESULT CALLBACK main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept {
        if (msg == WM_NCCREATE) attach(w, lp);
        Impl* self = of(w);
        if (!self) return DefWindowProcW(w, msg, wp, lp);
        LRESULT out = 0;
        switch (msg) {
            case WM_CLOSE: self->shell.hide_settings(); return 0;
            case WM_ERASEBKGND: return 1;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(w, &ps);
                self->paint(dc);
                EndPaint(w, &ps);
                return 0;
            }
            case WM_PRINTCLIENT: self->paint(reinterpret_cast<HDC>(wp)); return 0;
            case WM_SIZE:
                if (!self->sections.empty()) self->layout();
                return 0;
            case WM_GETMINMAXINFO: {
                auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
                RECT r{0, 0, self->px(theme::WINDOW_MIN_W), self->px(theme::WINDOW_MIN_H)};
                mm->ptMinTrackSize = POINT{r.right, r.bottom};
                return 0;
            }
            case WM_LBUTTONDOWN: {
                const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
                if (PtInRect(&self->pill_rect, p)) {
                    POINT sp = p;
                    ClientToScreen(w, &sp);
                    self->shell.character_menu(w, sp.x, sp.y);
                    return 0;
                }
                for (std::size_t i = 0; i <= APPS.size(); ++i) {
                    const RECT row = self->rail_row(i);
                    if (PtInRect(&row, p)) {
                        self->show(i == 0 ? std::string("pack") : APPS[i - 1].id);
                        return 0;
                    }
                }
                return 0;
            }
            case DPI_CHANGED: {
                self->dpi = HIWORD(wp);
                const RECT* r = reinterpret_cast<const RECT*>(lp);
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

    static LRESULT CALLBACK panel_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept {
        if (msg == WM_NCCREATE) attach(w, lp);
        Impl* self = of(w);
        if (!self) return DefWindowProcW(w, msg, wp, lp);
        LRESULT out = 0;
        if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
            self->on_scroll(w, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, wp);
            return 0;
        }
        if (msg == WM_ERASEBKGND) {
            RECT r{};
            GetClientRect(w, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, self->brush(theme::PARCH));
            return 1;
        }
        if (self->common(w, msg, wp, lp, out)) return out;
        return DefWindowProcW(w, msg, wp, lp);
    }

    static LRESULT CALLBACK check_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept {
        if (msg == WM_NCCREATE) attach(w, lp);
        Impl* self = of(w);
        if (!self) return DefWindowProcW(w, msg, wp, lp);
        switch (msg) {
            case WM_ERASEBKGND: return 1;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(w, &ps);
                self->paint_check(w, dc);
                EndPaint(w, &ps);
                return 0;
            }
            case WM_PRINTCLIENT: self->paint_check(w, reinterpret_cast<HDC>(wp)); return 0;
            case WM_GETDLGCODE: return DLGC_BUTTON;
            case WM_LBUTTONDOWN:
                SetFocus(w);
                SetCapture(w);
                return 0;
            case WM_LBUTTONUP: {
                if (GetCapture() == w) ReleaseCapture();
                RECT r{};
                GetClientRect(w, &r);
                const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
                if (PtInRect(&r, p)) self->toggle_check(w);
                return 0;
            }
            case WM_KEYUP:
                if (wp == VK_SPACE) self->toggle_check(w);
                return 0;
            case WM_SETFOCUS:
            case WM_KILLFOCUS: InvalidateRect(w, nullptr, FALSE); return 0;
            case WM_SETCURSOR: {
                auto it = self->checks.find(w);
                const bool enabled = it != self->checks.end() && it->second.enabled;
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(enabled ? 32649 : 32512)));
                return TRUE;
            }
            default: break;
        }
        return DefWindowProcW(w, msg, wp, lp);
    }

    void rebuild() {
        const std::string key = shown_key;
        build_all();
        refresh_header();
        show(key);
        if (shell.update_outcome()) show_update(shell.update_outcome(), false);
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
        if (GetClassInfoExW(instance, name, &wc)) return;
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        wc.hbrBackground = bg;
        wc.lpszClassName = name;
        wc.hIcon = icon;
        RegisterClassExW(&wc);
    };
    reg(ids::WINDOW_CLASS, &Impl::main_proc, nullptr);
    reg(ids::PANEL_CLASS, &Impl::panel_proc, nullptr);
    reg(ids::PAGE_CLASS, &Impl::panel_proc, nullptr);
    reg(ids::CHECK_CLASS, &Impl::check_proc, nullptr);

    Impl& m = *impl_;
    m.pack_icon_src = pack_icon_at(pack_data_dir(shell.folders()) / "icons" / "app" / "pack.ico", 64);
    for (const App& app : APPS) {
        auto img = imaging::read_image_rgba(icon_path(app, shell.folders()));
        m.app_icons.push_back(img ? std::optional<imaging::RgbaImage>(std::move(*img)) : std::nullopt);
    }
    int x = 200, y = 160;
    {
        const std::lock_guard lock(shell.settings_lock());
        x = shell.settings().window_x;
        y = shell.settings().window_y;
    }
    const UINT sys_dpi = [] {
        HDC dc = GetDC(nullptr);
        const int d = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(nullptr, dc);
        return static_cast<UINT>(d > 0 ? d : 96);
    }();
    const int w = theme::scaled(theme::WINDOW_DEFAULT_W, sys_dpi);
    const int h = theme::scaled(theme::WINDOW_DEFAULT_H, sys_dpi);
    const ScreenPoint kept = win32::keep_on_screen(x, y, w, h);
    {
        const std::lock_guard lock(shell.settings_lock());
        shell.settings().window_x = kept.x;
        shell.settings().window_y = kept.y;
    }
    m.hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, ids::WINDOW_CLASS, L"Vessik Vazurodo",
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kept.x, kept.y, w, h, nullptr, nullptr, instance,
                             impl_.get());
    if (!m.hwnd) return;
    m.dpi = win32::window_dpi(m.hwnd);
    if (m.dpi != sys_dpi) {
        SetWindowPos(m.hwnd, nullptr, 0, 0, theme::scaled(theme::WINDOW_DEFAULT_W, m.dpi),
                     theme::scaled(theme::WINDOW_DEFAULT_H, m.dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m.build_all();
    m.refresh_header();
    m.show("pack");
}

SettingsWindow::~SettingsWindow() {
    if (impl_ && impl_->hwnd) {
        HWND w = impl_->hwnd;
        impl_->hwnd = nullptr;
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        for (auto& s : impl_->sections) {
            for (HWND c : {s.container, s.page, s.content}) SetWindowLongPtrW(c, GWLP_USERDATA, 0);
        }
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
    ShowWindow(impl_->hwnd, SW_SHOW);
    SetWindowPos(impl_->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(impl_->hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(impl_->hwnd);
    impl_->refresh_header();
    impl_->reload_shared();
    impl_->refresh_pack();
}

void SettingsWindow::hide() {
    if (impl_->hwnd) ShowWindow(impl_->hwnd, SW_HIDE);
}

void SettingsWindow::refresh() {
    if (!impl_->hwnd) return;
    impl_->refresh_pack();
    impl_->refresh_header();
    if (Section* s = impl_->section(impl_->shown_key)) impl_->refresh_status(*s);
}

void SettingsWindow::refresh_header() {
    if (impl_->hwnd) impl_->refresh_header();
}

void SettingsWindow::on_shared_changed() {
    if (!impl_->hwnd) return;
    impl_->reload_shared();
    impl_->refresh_header();
    reload_app_tabs();
}

void SettingsWindow::reload_app_tabs() {
    if (!impl_->hwnd) return;
    for (Section& s : impl_->sections)
        if (s.app_index >= 0) impl_->reload_app(s);
}

void SettingsWindow::show_update(const std::optional<Outcome>& outcome, bool manual) {
    if (impl_->hwnd) impl_->show_update(outcome, manual);
}

bool SettingsWindow::pre_translate(MSG& msg) {
    HWND w = impl_->hwnd;
    if (!w || !IsWindowVisible(w) || !(msg.hwnd == w || IsChild(w, msg.hwnd))) return false;
    return IsDialogMessageW(w, &msg) != FALSE;
}

}  // namespace vessik::pack
