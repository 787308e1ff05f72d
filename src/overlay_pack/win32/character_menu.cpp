/*
 * Shows a pop-up menu of character names drawn in the settings theme and returns the chosen item's
 * text. run_character_menu creates a 1-by-1 tool window as the menu's owner, scales its padding
 * and font to that window's DPI, and fills a popup menu with owner-drawn items whose command IDs
 * start at FIRST_ID. MenuOwner answers WM_MEASUREITEM and WM_DRAWITEM from its texts and items
 * vectors, which are filled before the menu opens. Its WM_TIMER handler ends the menu once another
 * process owns the foreground, and the owner window is destroyed after TrackPopupMenuEx returns.
 */
#include "overlay_pack/win32/character_menu.hpp"

#include <algorithm>

#include "overlay_common/logging.hpp"
#include "overlay_pack/settings_theme.hpp"
#include "overlay_pack/shell_constants.hpp"
#include "win32/base_window.hpp"
#include "win32/client_window.hpp"
#include "win32/display_scaling.hpp"
#include "win32/errors.hpp"
#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace vessik::pack {
namespace {

const Logger& menu_log() {
    static const Logger log("overlay_pack.character_menu");
    return log;
}

// IDs begin at 1 because TrackPopupMenuEx with TPM_RETURNCMD returns 0 when nothing was chosen;
// item i gets FIRST_ID + i.
constexpr UINT FIRST_ID = 1;
constexpr UINT_PTR FOCUS_TIMER = 1;

COLORREF colour(imaging::Rgb c) { return RGB(c.r, c.g, c.b); }

// The menu's owner: draws the items (owner-drawn, for the parchment look) and runs the
// foreground check while the menu is up.
class MenuOwner : public win32::BaseWindow<MenuOwner> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikVazurodoCharacterMenu";

    // Both vectors are indexed by command ID minus FIRST_ID and hold one entry per menu item.
    std::vector<std::wstring> texts;
    std::vector<CharacterMenuItem> items;
    win32::UniqueFont font;
    // Defaults that run_character_menu replaces with DPI-scaled values before the menu opens.
    int pad_x = 12;
    int pad_y = 4;

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        switch (message) {
        case WM_MEASUREITEM:
            measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
            return TRUE;
        case WM_DRAWITEM:
            draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        case WM_TIMER:
            // Fires every MENU_FOCUS_CHECK_MS while the menu runs; once the foreground belongs to
            // another process, the timer stops and EndMenu makes TrackPopupMenuEx return with no
            // choice.
            if (wparam == FOCUS_TIMER && win32::foreground_pid() != GetCurrentProcessId()) {
                KillTimer(handle(), FOCUS_TIMER);
                EndMenu();
            }
            return 0;
        default:
            return default_handling(message, wparam, lparam);
        }
    }

private:
    // An ID below FIRST_ID maps to texts.size(), an index every caller rejects, instead of letting
    // the unsigned subtraction wrap.
    std::size_t index_of(UINT id) const { return id >= FIRST_ID ? id - FIRST_ID : texts.size(); }

    void measure(MEASUREITEMSTRUCT& m) const {
        const std::size_t i = index_of(m.itemID);
        if (i >= texts.size()) return;
        const win32::WindowDc dc = win32::WindowDc::client(handle());
        const win32::SelectedObject selected(dc.get(), font.get());
        SIZE size{};
        GetTextExtentPoint32W(dc.get(), texts[i].c_str(), static_cast<int>(texts[i].size()), &size);
        // Width holds one pad on each side plus a third for the dot's margin, since the text
        // starts 2 * pad_x in. At 96 DPI, with pad_x 8 and text 100 pixels wide, the item is 124
        // wide; pad_y 4 adds 8 to the height.
        m.itemWidth = static_cast<UINT>(size.cx + 3 * pad_x);
        m.itemHeight = static_cast<UINT>(size.cy + 2 * pad_y);
    }

    void draw(const DRAWITEMSTRUCT& d) const {
        const std::size_t i = index_of(d.itemID);
        if (i >= texts.size()) return;
        // A disabled item is never drawn highlighted, even under the mouse.
        const bool highlighted = (d.itemState & ODS_SELECTED) != 0 && items[i].enabled;
        const win32::UniqueBrush back(CreateSolidBrush(colour(highlighted ? theme::WINE : theme::PARCH)));
        FillRect(d.hDC, &d.rcItem, back.get());
        const win32::SelectedObject selected(d.hDC, font.get());
        SetBkMode(d.hDC, TRANSPARENT);
        // Disabled text is dim, highlighted text is parchment on wine, and the rest uses the ink
        // colour.
        SetTextColor(d.hDC, colour(!items[i].enabled ? theme::INK_DIM : highlighted ? theme::PARCH : theme::INK_HEX));
        RECT text = d.rcItem;
        text.left += 2 * pad_x;
        DrawTextW(d.hDC, texts[i].c_str(), static_cast<int>(texts[i].size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        if (items[i].checked) {
            // The radio mark: a dot in the left margin.
            const int cy = (d.rcItem.top + d.rcItem.bottom) / 2;
            const int cx = d.rcItem.left + pad_x;
            // The dot's radius is pad_y, at least 2, centred pad_x from the left edge at
            // mid-height. The null pen leaves only the brush fill, and the +1 on the right and
            // bottom keeps the circle even about its centre, because Ellipse excludes those edges.
            const int r = std::max(2, pad_y);
            const win32::UniqueBrush dot(CreateSolidBrush(colour(highlighted ? theme::PARCH : theme::INK_HEX)));
            const win32::SelectedObject dot_brush(d.hDC, dot.get());
            const win32::SelectedObject no_pen(d.hDC, GetStockObject(NULL_PEN));
            Ellipse(d.hDC, cx - r, cy - r, cx + r + 1, cy + r + 1);
        }
    }
};

}  // namespace

std::optional<std::string> run_character_menu(const std::vector<CharacterMenuItem>& items, int x_screen,
                                              int y_screen) {
    MenuOwner owner;
    win32::WindowOptions options;
    options.title = L"";
    options.style = WS_POPUP;
    // WS_EX_TOOLWINDOW keeps the 1-by-1 owner off the taskbar; it only gives the menu an owner and
    // a DPI.
    options.ex_style = WS_EX_TOOLWINDOW;
    options.x = x_screen;
    options.y = y_screen;
    options.width = 1;
    options.height = 1;
    if (std::string failure = owner.create(options); !failure.empty()) {
        menu_log().warning("no character menu (" + failure + ")");
        return std::nullopt;
    }
    const UINT dpi = win32::window_dpi(owner.handle());
    // Pads are 8 and 4 pixels at 96 DPI, scaled: at 144 DPI they become 12 and 6.
    owner.pad_x = MulDiv(8, static_cast<int>(dpi), 96);
    owner.pad_y = MulDiv(4, static_cast<int>(dpi), 96);
    // A negative height asks for the character height in pixels: the point size times the DPI over
    // 72.
    owner.font.reset(CreateFontW(-MulDiv(theme::FONT_TEXT_PT, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE,
                                 FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 CLEARTYPE_QUALITY, DEFAULT_PITCH, win32::to_wide(theme::FONT_FACE).c_str()));
    owner.items = items;

    win32::UniqueMenu menu(CreatePopupMenu());
    if (!menu) return std::nullopt;
    // Paints the menu's own background, around the owner-drawn items, in parchment.
    const win32::UniqueBrush background(CreateSolidBrush(colour(theme::PARCH)));
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = background.get();
    SetMenuInfo(menu.get(), &info);
    for (std::size_t i = 0; i < items.size(); ++i) {
        owner.texts.push_back(win32::to_wide(items[i].text));
        UINT flags = MF_OWNERDRAW;
        // MF_GRAYED and MF_CHECKED give the system the item states, and it will not let a grayed
        // item be chosen; the look itself comes from draw.
        if (!items[i].enabled) flags |= MF_GRAYED;
        if (items[i].checked) flags |= MF_CHECKED;
        // An owner-drawn item takes its index as item data in place of a string.
        AppendMenuW(menu.get(), flags, FIRST_ID + static_cast<UINT>(i),
                    reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(i)));
    }

    // In front, so the menu takes its keys; the check below takes it down once focus goes
    // to another program.
    SetForegroundWindow(owner.handle());
    SetTimer(owner.handle(), FOCUS_TIMER, MENU_FOCUS_CHECK_MS, nullptr);
    // TPM_RETURNCMD returns the chosen ID instead of posting WM_COMMAND; the call blocks until the
    // menu closes.
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
        menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x_screen,
        y_screen, owner.handle(), nullptr));
    // Also needed when the menu closed by a choice or Escape rather than by the focus check.
    KillTimer(owner.handle(), FOCUS_TIMER);
    owner.destroy();
    // Zero (dismissed) and any ID outside the list give none; a disabled item is refused again
    // just below.
    if (chosen < FIRST_ID || chosen - FIRST_ID >= items.size()) return std::nullopt;
    const CharacterMenuItem& item = items[chosen - FIRST_ID];
    if (!item.enabled) return std::nullopt;
    return item.text;
}

}  // namespace vessik::pack
