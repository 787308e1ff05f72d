#pragma once
// The pack's settings window: a wine header with the pack's name, how many overlays run and
// the character pill; a rail of sections (Pack, then one per overlay); the section; a bottom
// bar with the Quit button. It keeps no copy of any value: a tab reads the overlay's own
// file when shown and writes it straight back; whether an overlay runs is the launcher's
// answer at each refresh. Closing only hides it (the shell's hide_settings).
#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>

#include "overlay_pack/update_check.hpp"
#include "overlay_pack/win32/shell_port.hpp"

namespace vessik::pack {

class SettingsWindow {
public:
    // Builds the window (hidden) at the pack settings' window position kept on screen.
    explicit SettingsWindow(ShellPort& shell);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    HWND hwnd() const noexcept;
    bool visible() const noexcept;

    // Shows the section ("pack" or an app id); a key without a section does nothing.
    void show(std::string_view key);
    // Shows the window where it was, topmost and raised, and refreshes header and Pack tab.
    void present();
    void hide();

    // Every 500 ms while on screen: the Pack tab, the header and the shown tab's status.
    void refresh();
    void refresh_header();
    // After a shared value changed: the Pack tab's shared fields, the header, every tab.
    void on_shared_changed();
    // Every overlay tab reads its file again.
    void reload_app_tabs();
    void show_update(const std::optional<Outcome>& outcome, bool manual);

    // Tab, Enter and Escape for the window: the message loop offers every message here first
    // and skips TranslateMessage/DispatchMessage when this gives true.
    bool pre_translate(MSG& msg);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vessik::pack
