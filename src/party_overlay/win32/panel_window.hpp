#pragma once
// The party overlay's windows: the panel (a borderless, always-on-top picture that is
// grabbable anywhere and dragged by pressing on it), its right-click menu, and the member
// picker, one at a time.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "party_overlay/app.hpp"
#include "win32/picture_window.hpp"

namespace vessik::party {

class PartyPickerDialog;

struct PanelClass {
    static constexpr const wchar_t* CLASS_NAME = L"VessikPartyPanel";
};

class PartyShell {
public:
    PartyShell(PartyApp& app, HWND main_window);
    ~PartyShell();
    PartyShell(const PartyShell&) = delete;
    PartyShell& operator=(const PartyShell&) = delete;

    // Empty on success, else what failed.
    [[nodiscard]] std::string create();

    // Shows what a tick or a watch wants; a failed refresh leaves the panel as it is.
    void apply(const Frame& frame) noexcept;

    // The right-click menu at a screen position; returns when it is closed.
    void open_menu(int screen_x, int screen_y);
    // Opens the member picker, or raises the open one.
    void open_picker();
    // The picker's keyboard navigation.
    bool pre_translate(MSG& msg) noexcept;

    HWND panel_handle() const noexcept { return panel_.handle(); }
    bool picker_open() const noexcept;

private:
    PartyApp& app_;
    HWND main_window_;
    win32::PictureWindow<PanelClass> panel_;
    std::unique_ptr<PartyPickerDialog> picker_;
};

}  // namespace vessik::party
