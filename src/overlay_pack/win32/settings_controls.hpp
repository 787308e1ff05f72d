#pragma once
// The settings window's widget kit: the parchment colours and fonts at the window's DPI, labels
// and owner-drawn buttons, the drawn checkbox, and the scrolling page every section sits on.
// The Pack tab, the overlay tabs and the frame all build their controls through `Controls`, so
// one place knows how a control is coloured and redrawn.
#include <windows.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/image.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_common/wheel_accumulator.hpp"
#include "overlay_pack/checkbox_art.hpp"
#include "overlay_pack/settings_theme.hpp"
#include "overlay_pack/settings_words.hpp"
#include "win32/handles.hpp"

namespace vessik::pack::settings_ui {

// Sizes in 96-DPI pixels that the data model leaves to the window.
inline constexpr int BOTTOM_H = 52;
inline constexpr int PAD = 20;        // the page's margin
inline constexpr int LAYOUT_W = 540;  // the pages are laid out at this width (the canvas may be wider)
inline constexpr int LINE_GAP = 6;
inline constexpr int SECTION_GAP = 14;
inline constexpr int CONTROL_H = 26;
inline constexpr int APP_BAR_H = 64;
inline constexpr int GRID_LABEL_W = 170;
inline constexpr int WHEEL_UNIT = 24;

std::wstring W(std::string_view s);
std::wstring text_of(HWND hwnd);
std::string trimmed_utf8(HWND hwnd);
std::string json_text(const Json& v);
imaging::Rgb style_colour(TextStyle style);
// Puts an RGB picture on a DC at (x, y), one to one.
void blit(HDC dc, const imaging::RgbImage& img, int x, int y);
// An RGBA picture flattened onto a colour at an opacity.
imaging::RgbImage onto(const imaging::RgbaImage& img, imaging::Rgb bg, double opacity);

struct Fonts {
    // Views of the fonts owned_ holds, for the many places that hand a font to a control.
    HFONT text = nullptr, note = nullptr, heading = nullptr, title = nullptr, bold = nullptr, link = nullptr;
    void make(UINT dpi);
    void clear();
    Fonts() = default;
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

private:
    std::array<win32::UniqueFont, 6> owned_;
};

// How a label or control is coloured.
struct Look {
    imaging::Rgb ink = theme::INK_HEX;
    imaging::Rgb bg = theme::PARCH;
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

// The controls of one window at one DPI. Rebuilt whole when the DPI changes.
class Controls {
public:
    HWND owner = nullptr;  // the settings window: measuring and dialogs
    UINT dpi = 96;
    Fonts fonts;
    // True while controls are built or filled from the files: their notifications then are
    // not the player's doing and write nothing.
    bool building = false;
    HWND hovered = nullptr;

    Controls() = default;
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;
    ~Controls();

    int px(double v) const { return theme::scaled(v, dpi); }
    HBRUSH brush(imaging::Rgb c);
    void forget_all();
    void forget(HWND c);
    const Look* look(HWND c) const;
    Look& look_of(HWND c) { return looks_[c]; }

    HWND make(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x, int y, int w,
              int h, HFONT font, DWORD ex = 0);
    SIZE measure(HFONT font, const std::wstring& text, int wrap_w = 0) const;
    // A label laid out at (x, y) and `w` wide, wrapping; gives its height.
    HWND label(HWND parent, const std::string& text, int id, int x, int y, int w, HFONT font, imaging::Rgb ink,
               int* height = nullptr, int min_lines = 1);
    void set_label(HWND c, const std::string& text, imaging::Rgb ink);
    HWND rule(HWND parent, int x, int y, int w);
    HWND button(HWND parent, const std::string& text, int id, int x, int y, bool wine = false);

    // The drawn checkbox: its value is the one truth, redrawn whenever it changes.
    HWND check(HWND parent, const std::string& text, int id, int x, int y, bool value);
    void set_check(HWND c, bool value, std::optional<bool> dimmed = std::nullopt);
    bool check_value(HWND c) const;
    bool is_check(HWND c) const { return checks_.count(c) != 0; }
    // Flips an enabled box and tells its parent, as a click does.
    void toggle_check(HWND c);

    void draw_button(const DRAWITEMSTRUCT& d);
    // WM_CTLCOLOR*: the control's look. Gives the brush.
    LRESULT colour(UINT msg, HDC dc, HWND c);
    // WM_SETCURSOR over a panel: keeps the hovered button drawn lighter.
    void track_hover(HWND over);

    // The window procedure of the drawn checkbox class.
    static LRESULT CALLBACK check_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept;

private:
    void paint_check(HWND c, HDC dc);

    std::map<imaging::Rgb, win32::UniqueBrush, bool (*)(const imaging::Rgb&, const imaging::Rgb&)> brushes_{
        +[](const imaging::Rgb& a, const imaging::Rgb& b) { return theme::colorref(a) < theme::colorref(b); }};
    std::map<HWND, Look> looks_;
    std::map<HWND, CheckState> checks_;
    CheckboxArt checkbox_art_;
};

// A canvas (`page`) holding the content, which is laid out at least as wide as the canvas. A
// bar is shown only on an axis where the content does not fit; when it goes away the view
// returns to the start on that axis.
struct ScrollPage {
    HWND page = nullptr;
    HWND content = nullptr;
    int content_w = 0;
    int content_h = 0;
    int scroll_x = 0;
    int scroll_y = 0;
    WheelAccumulator wheel_y;  // a touchpad's parts of a notch, per bar
    WheelAccumulator wheel_x;

    void fit();
    void scroll_to(int bar, int to);
    // WM_VSCROLL / WM_HSCROLL on the page.
    void on_scroll(int bar, WPARAM wp, int unit);
    // One wheel unit per notch (parts of one add up), up scrolls up, Shift scrolls across;
    // only when that bar shows.
    void on_wheel(WPARAM wp, int unit);
};

}  // namespace vessik::pack::settings_ui
