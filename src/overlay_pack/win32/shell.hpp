#pragma once
// The pack shell: one per process, on the GUI thread. It owns the launcher of the four
// overlays, the hidden root window whose timers drive everything (the poll every POLL_MS,
// the command-queue drain every QUEUE_MS, the update check once after
// UPDATE_CHECK_DELAY_MS), the cog pill and its gate, the tray icon, and the settings window
// once first opened.
//
// It keeps no second copy of what others own: whether an overlay runs is the launcher's
// answer at each poll, and every shared value is read afresh from the overlays' own files.
// The one value two threads touch is the pack settings record (the update check writes its
// stamp): every change and save of it is made under settings_lock().
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "overlay_pack/command_queue.hpp"
#include "overlay_pack/pill_gate.hpp"
#include "overlay_pack/settings_editor.hpp"
#include "overlay_pack/win32/child_launcher.hpp"
#include "overlay_pack/win32/cog_window.hpp"
#include "overlay_pack/win32/settings_window.hpp"
#include "overlay_pack/win32/shell_port.hpp"
#include "overlay_pack/win32/tray_icon.hpp"
#include "win32/base_window.hpp"
#include "win32/com_apartment.hpp"
#include "win32/live_desktop.hpp"

namespace vessik::pack {

struct ShellOptions {
    PackFolders folders;
    bool start_overlays = true;   // false with --no-start
    bool show_settings = false;   // --show-settings
    bool with_tray = true;
    // The tray's Shell_NotifyIconW calls and its retry pace; the real ones unless a test
    // gives its own.
    ShellNotify tray_notify;
    TrayRetry tray_retry;
    // The publisher's page; empty: no update check is offered or made.
    std::string update_page = std::string(update_page_base());
    // The update check's request; the real one (to update_page) unless a test gives its own.
    std::function<Outcome()> fetch;
    int update_check_delay_ms = -1;  // -1: UPDATE_CHECK_DELAY_MS; 0: no automatic check
    // The root window's end posts WM_QUIT (the program's loop ends); a test may keep its loop.
    bool quit_loop_on_destroy = true;
    // The overlays' restart delays after a crash are multiplied by this; tests shorten them.
    double restart_delay_scale = 1.0;
    // The monitors the pill is placed and scaled on; the live ones unless a test lays out its
    // own. Must outlive the shell.
    DesktopPort* desktop = nullptr;
};

class Shell;

// The hidden root window "Vessik Vazurodo": carries the timers; its WM_CLOSE quits the pack
// the same way the tray's Quit does, and so does a Windows session's end. A second start of
// the pack sends it show_settings_message() (second_start.hpp).
class ShellRoot : public win32::BaseWindow<ShellRoot> {
public:
    static constexpr const wchar_t* CLASS_NAME = L"VessikVazurodoRoot";
    explicit ShellRoot(Shell& shell) : shell_(shell) {}
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept;

private:
    Shell& shell_;
};

class Shell final : public ShellPort {
public:
    explicit Shell(ShellOptions options);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Builds everything in start-up order and arms the timers. Empty on success, else why the
    // shell cannot run (no root window).
    [[nodiscard]] std::string start();

    // ShellPort
    const PackFolders& folders() const override { return options_.folders; }
    PackSettings& settings() override { return shared_->settings; }
    std::mutex& settings_lock() override { return shared_->settings_lock; }
    Status save_settings() override;
    Launcher& launcher() override { return *launcher_; }
    const std::optional<Outcome>& update_outcome() const override { return update_outcome_; }
    std::string_view update_page() const override { return options_.update_page; }
    void open_settings() override;
    void show_section(std::string_view key) override;
    void hide_settings() override;
    void character_menu(HWND owner, int x_screen, int y_screen) override;
    Json shared_value(std::string_view shared_key, bool keep_empty = false) override;
    Result<std::vector<std::string>> apply_shared(std::string_view shared_key, const Json& value) override;
    void restart_app(std::string_view app_id) override;
    void reload_app_tabs() override;
    void on_shared_changed() override;
    void check_updates_now() override;
    void quit() override;

    // The timers' work, callable from tests.
    void poll();
    void drain();
    void gate_pill();
    void start_update_check();
    void deliver_update(const std::optional<Outcome>& outcome, bool manual);

    HWND root() const noexcept { return root_.handle(); }
    CogWindow& cog() noexcept { return cog_; }
    TrayIcon* tray() noexcept { return tray_.get(); }
    SettingsWindow* window() noexcept { return window_.get(); }
    CommandQueue& queue() noexcept { return shared_->queue; }
    bool quitting() const noexcept { return quitting_; }

private:
    friend class ShellRoot;
    // What the update threads share with the shell; they hold it, so a thread still running
    // after the shell is gone touches nothing freed.
    struct Shared {
        std::mutex settings_lock;
        PackSettings settings;
        CommandQueue queue;
    };

    void on_timer(UINT_PTR id);
    void on_root_destroyed();
    // After a poll: tells the player of each overlay that ended unexpectedly, and arms the
    // timer of the next restart the launcher has pending.
    void keep_overlays_alive();
    void arm_restart_timer();
    // WM_ENDSESSION: the pack settings saved with the settings window's place, then quit().
    void end_session();
    void remember_window_position();
    void start_tray();
    std::vector<AppFiles> files_for(std::string_view shared_key) const;

    // The shell's calls (the folder picker, opening links) need an apartment on this
    // thread for as long as it runs; first in, last out.
    win32::ComApartment com_;
    ShellOptions options_;
    std::shared_ptr<Shared> shared_;
    std::filesystem::path settings_file_;
    std::unique_ptr<Launcher> launcher_;
    ShellRoot root_;
    win32::LiveDesktop live_desktop_;
    CogWindow cog_;
    PillGate gate_;
    std::unique_ptr<SettingsWindow> window_;
    std::unique_ptr<TrayIcon> tray_;
    bool quitting_ = false;
    bool menu_open_ = false;
    bool tearing_down_ = false;
    std::optional<Outcome> update_outcome_;
    UpdateCheckThreads update_checks_;  // joined when the shell goes
};

}  // namespace vessik::pack
