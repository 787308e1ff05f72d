#pragma once
// What every section of the settings window is (the Pack tab, each overlay's tab) and what it
// may ask of the window around it. A section owns a container filling the content area and a
// scrolling page inside it; the window shows one section at a time and forwards to it the
// commands of its controls.
#include <windows.h>

#include <string>
#include <string_view>

#include "overlay_pack/win32/settings_controls.hpp"
#include "overlay_pack/win32/settings_window_parts.hpp"
#include "overlay_pack/win32/shell_port.hpp"

namespace vessik::pack::settings_ui {

// The window as its sections see it.
class SectionHost {
public:
    virtual ShellPort& shell() = 0;
    virtual Controls& controls() = 0;
    virtual void refresh_header() = 0;
    virtual void set_rail_dim(const std::string& key, bool dim) = 0;
    // Colours, owner-drawn buttons, commands and the wheel for every panel of the window; the
    // panels carry this pointer as their window data.
    virtual bool panel_message(HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out) = 0;

protected:
    ~SectionHost() = default;
};

class Section {
public:
    Section(SectionHost& host, std::string key) : host_(host), key_(std::move(key)) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        container_ = CreateWindowExW(WS_EX_CONTROLPARENT, settings_ids::PANEL_CLASS, L"", WS_CHILD | WS_CLIPCHILDREN,
                                     0, 0, 10, 10, host.controls().owner, nullptr, instance, &host);
        page_.page = CreateWindowExW(WS_EX_CONTROLPARENT, settings_ids::PAGE_CLASS, L"",
                                     WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 10, 10,
                                     container_, nullptr, instance, &host);
        page_.content = CreateWindowExW(WS_EX_CONTROLPARENT, settings_ids::PANEL_CLASS, L"",
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, ctl().px(LAYOUT_W), 10,
                                        page_.page, nullptr, instance, &host);
    }
    virtual ~Section() = default;
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    const std::string& key() const { return key_; }
    HWND container() const { return container_; }
    ScrollPage& page() { return page_; }
    // The window is going away: its panels stop reaching the host.
    void detach() {
        for (HWND c : {container_, page_.page, page_.content}) SetWindowLongPtrW(c, GWLP_USERDATA, 0);
    }

    // Places the section's own parts in a container of this size.
    virtual void place(int w, int h) {
        MoveWindow(page_.page, 0, 0, w, h, TRUE);
        page_.fit();
    }
    // The section has just been shown: read the files again.
    virtual void shown() = 0;
    // A control's command; false when the id is not this section's.
    virtual bool command(int id, int code, HWND from) = 0;
    // Enter pressed with the focus on one of this section's controls.
    virtual void enter(HWND focus) = 0;
    // Every 500 ms while the section is on screen.
    virtual void refresh_status() {}

protected:
    ShellPort& shell() { return host_.shell(); }
    Controls& ctl() { return host_.controls(); }
    HWND item(int id) const { return GetDlgItem(page_.content, id); }

    SectionHost& host_;
    std::string key_;
    HWND container_ = nullptr;
    ScrollPage page_;
};

}  // namespace vessik::pack::settings_ui
