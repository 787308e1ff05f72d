#pragma once
// The map window's header strip as a child window: the title (the handle for moving the
// window), and the quit / collapse / go-to controls, each with a hover hint shown in the
// strip. Layout comes from header_layout; painting is HeaderPainter's, which a window that
// draws the header into its own picture can use on its own.
//
//   HeaderStrip header({{"quit", [&] { quit(); }}, {"collapse", [&] { collapse(); }},
//                       {"goto", [&] { go_to(); }}});
//   header.title_drag.emplace(FrameDrag(MapDragCallbacks{...}));  // the window's move
//   header.create(map_window, width);   // at (0, 0), HEADER_H high
//   header.place(new_width);            // when the map window's width changes
//
// A left click (press and release on the same control) runs its command. A press on the
// title goes to title_drag, which keeps the mouse until the release. The strip never takes
// the focus; a wheel turned over it goes on to the map window (DefWindowProc passes it up).
//
// GUI thread only.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "map_overlay/header_layout.hpp"
#include "win32/base_window.hpp"
#include "win32/frame_drag_binding.hpp"
#include "win32/handles.hpp"

namespace vessik::map {

inline constexpr COLORREF CHROME_BG_COLORREF = RGB(18, 21, 27);        // "#12151b"
inline constexpr COLORREF CHROME_TEXT_COLORREF = RGB(226, 230, 238);   // "#e2e6ee"
inline constexpr COLORREF DIM_TEXT_COLORREF = RGB(150, 158, 172);      // the chrome's dim text
inline constexpr COLORREF HOVER_BG_COLORREF = RGB(0x24, 0x2b, 0x38);   // "#242b38"

// The header's fonts ("Segoe UI" 9 and 10 points at the window's DPI) and its painting.
class HeaderPainter {
public:
    // dpi 0: the screen's.
    explicit HeaderPainter(UINT dpi = 0);
    // The control fonts' character widths, measured on dc.
    HeaderMetrics metrics(HDC dc) const;
    // Hint text width in the hint font, for layout_header.
    int hint_width_px(HDC dc, std::string_view hint) const;
    // Paints the strip at the DC's origin: background, title, hint, controls (hovered one
    // highlighted). hovered: the key of the control under the pointer, if any.
    void paint(HDC dc, const HeaderLayout& layout, std::optional<std::string_view> hovered) const;

private:
    win32::UniqueFont small_;  // "Segoe UI" 9: the title, labels over two characters
    win32::UniqueFont large_;  // "Segoe UI" 10: the glyphs
    win32::UniqueFont hint_;   // "Segoe UI" 8
};

class HeaderStrip : public win32::BaseWindow<HeaderStrip> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikMapHeaderStrip";

    // Throws std::invalid_argument when a control has no command (require_header_commands).
    explicit HeaderStrip(HeaderCommands commands);

    // The window's move handle; when empty a press on the title does nothing.
    std::optional<win32::FrameDragBinding> title_drag;

    // A child of parent at (0, 0), width × HEADER_H, shown. Empty on success, else why not.
    [[nodiscard]] std::string create(HWND parent, int width);
    // Sets the strip's width (the map window's client width).
    void place(int width) noexcept;

    const HeaderLayout& layout() const noexcept { return layout_; }
    // The control under the pointer, if any, and the hint the strip shows for it.
    std::optional<std::string_view> hovered() const noexcept { return hovered_; }
    std::string_view hint() const noexcept { return header_hint(hovered_); }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept;

private:
    void relayout() noexcept;
    void set_hovered(std::optional<std::string_view> key) noexcept;
    void run_command(std::string_view key) noexcept;

    HeaderCommands commands_;
    HeaderPainter painter_;
    HeaderLayout layout_;
    std::optional<std::string_view> hovered_;
    std::optional<std::string_view> pressed_;  // the control a press went down on
    bool tracking_leave_ = false;
};

}  // namespace vessik::map
