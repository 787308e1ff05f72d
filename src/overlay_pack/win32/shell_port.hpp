#pragma once
// What the settings window asks of the pack shell. The shell (win32/shell.hpp) is the one
// implementation; the window's tests drive a small fake of it.
//
// Every call comes from the GUI thread. The pack settings are the one object an update
// thread also writes (its stamp), so a change of them and its save happen under
// settings_lock(); save_settings() takes the lock itself.
#include <windows.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_pack/app_table.hpp"
#include "overlay_pack/pack_settings.hpp"
#include "overlay_pack/update_check.hpp"

namespace vessik::pack {

class Launcher;

class ShellPort {
public:
    virtual ~ShellPort() = default;

    virtual const PackFolders& folders() const = 0;
    virtual PackSettings& settings() = 0;
    virtual std::mutex& settings_lock() = 0;
    // Saves the pack settings under the lock; a failure is logged and given back.
    virtual Status save_settings() = 0;
    virtual Launcher& launcher() = 0;
    // The last update-check outcome; none until one arrived.
    virtual const std::optional<Outcome>& update_outcome() const = 0;
    // The publisher's page the update check asks; empty when the pack has none, and then
    // no update check is offered.
    virtual std::string_view update_page() const = 0;

    virtual void open_settings() = 0;
    virtual void show_section(std::string_view key) = 0;
    // Stores the window's position in the pack settings, saves them and hides the window.
    virtual void hide_settings() = 0;
    // The character pop-up menu at a screen position, owned by `owner`.
    virtual void character_menu(HWND owner, int x_screen, int y_screen) = 0;

    // A shared value (log_dir, character, unlocked) read afresh from the overlays' files.
    virtual Json shared_value(std::string_view shared_key, bool keep_empty = false) = 0;
    // Writes the value into every overlay that carries the key and tells every view; gives
    // the names written, or the settings error's text.
    virtual Result<std::vector<std::string>> apply_shared(std::string_view shared_key, const Json& value) = 0;
    virtual void restart_app(std::string_view app_id) = 0;
    virtual void reload_app_tabs() = 0;
    virtual void on_shared_changed() = 0;
    virtual void check_updates_now() = 0;
    virtual void quit() = 0;
};

}  // namespace vessik::pack
