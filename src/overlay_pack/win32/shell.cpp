/*
 * Runs the pack from the GUI thread: a hidden 1×1 root window receives timers, close, session-end
 * and second-start messages and hands them to Shell. start loads the pack settings, makes the
 * launcher, the root window, the pill, the overlays set to start, the tray and the settings
 * window, then arms the timers. The poll timer refreshes overlay state, the pill and a visible
 * window. The drain timer runs actions that tray hooks and update-check threads push onto the
 * shared queue, which is how their work reaches this thread. The settings and the queue live in a
 * shared_ptr guarded by settings_lock, so update threads may hold them; quit stops the timers and
 * overlays, then destroys the root, which posts WM_QUIT.
 */
#include "overlay_pack/win32/shell.hpp"

#include <algorithm>
#include <thread>

#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "overlay_pack/character_menu_items.hpp"
#include "overlay_pack/pack_version.hpp"
#include "overlay_pack/pill_art.hpp"
#include "overlay_pack/shell_constants.hpp"
#include "overlay_pack/win32/character_menu.hpp"
#include "overlay_pack/win32/second_start.hpp"
#include "overlay_pack/win32/update_fetch.hpp"
#include "win32/client_window.hpp"
#include "win32/errors.hpp"
#include "win32/program_startup.hpp"
#include "win32/system_fonts.hpp"
#include "win32/text.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;

// Timer ids on the root window, told apart by on_timer through wparam; setting a timer whose id is
// already set replaces it.
constexpr UINT_PTR POLL_TIMER = 1;
constexpr UINT_PTR DRAIN_TIMER = 2;
constexpr UINT_PTR UPDATE_TIMER = 3;
constexpr UINT_PTR DESTROY_TIMER = 4;
constexpr UINT_PTR RESTART_TIMER = 5;

const Logger& shell_log() {
    static const Logger log("overlay_pack.shell");
    return log;
}

// A non-string value, such as null when no overlay has the key, becomes an empty string, so
// callers never call get on the wrong type.
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

fs::path app_icons_dir(const PackFolders& folders) { return pack_data_dir(folders) / "icons" / "app"; }

// Names the calling thread for debuggers; the call exists from Windows 10 1607 only.
void name_this_thread(const wchar_t* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Looked up at run time rather than linked, so the program still loads where kernel32 lacks
    // the export.
    if (const HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        if (auto set = reinterpret_cast<SetDescription>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))) {
            set(GetCurrentThread(), name);
        }
    }
}

}  // namespace

LRESULT ShellRoot::handle_message(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_TIMER:
        win32::run_guarded(shell_log(), "shell timer", [&] { shell_.on_timer(wparam); });
        return 0;
    case WM_CLOSE:
        // Ctrl+C or another program closing the pack: the same quit as the tray's.
        win32::run_guarded(shell_log(), "quit", [&] { shell_.quit(); });
        return 0;
    // Returning TRUE lets the session end go ahead; the saving waits for WM_ENDSESSION.
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // A logoff or shutdown never sends WM_CLOSE, and the process may end as soon as this
        // returns: save and stop the overlays before returning.
        if (wparam != FALSE) win32::run_guarded(shell_log(), "session end", [&] { shell_.end_session(); });
        return 0;
    case WM_DESTROY:
        shell_.on_root_destroyed();
        return 0;
    default:
        // The zero check keeps WM_NULL from matching when no second-start message id is available.
        if (message == show_settings_message() && message != 0) {
            // The player started the pack again: as the tray's "Settings…".
            win32::run_guarded(shell_log(), "second start", [&] {
                shell_log().info("the pack was started again: showing the settings window");
                shell_.open_settings();
            });
            return 0;
        }
        return default_handling(message, wparam, lparam);
    }
}

Shell::Shell(ShellOptions options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()), root_(*this) {
    // The caller's fetch wins; only an empty one is replaced by a fetch of the configured update
    // page.
    if (!options_.fetch) options_.fetch = [page = options_.update_page] { return fetch_latest(page); };
    // A negative delay means the default; zero stays zero, and start then sets no automatic check.
    if (options_.update_check_delay_ms < 0) options_.update_check_delay_ms = UPDATE_CHECK_DELAY_MS;
}

Shell::~Shell() {
    // quitting_ makes poll, drain, open_settings and the update starts return early while members
    // are torn down.
    tearing_down_ = true;  // the root destroyed now must not post another WM_QUIT
    quitting_ = true;
    tray_.reset();
    window_.reset();
    cog_.destroy();
    root_.destroy();
    // A check still asking the page logs and saves: it ends before the process does.
    update_checks_.join_all();
}

// Returns an empty string on success, otherwise the failure text. Only a failed root window stops
// start; a missing job object or pill is logged and start goes on.
std::string Shell::start() {
    // 1. The pack settings, the launcher, the command queue, the root window.
    settings_file_ = pack_settings_path(options_.folders);
    {
        const std::lock_guard lock(settings_lock());
        // Locked because update-check threads read and save the same settings through shared_.
        shared_->settings = PackSettings::load(settings_file_);
    }
    launcher_ = std::make_unique<Launcher>(launcher_log_dir(options_.folders));
    launcher_->set_restart_delay_scale(options_.restart_delay_scale);
    if (!launcher_->job().ok()) {
        shell_log().warning("no kill-on-close job (" + launcher_->job().error() + ")");
    }
    win32::WindowOptions root_options;
    root_options.title = win32::to_wide(ROOT_WINDOW_TITLE);
    root_options.style = WS_POPUP;
    root_options.ex_style = WS_EX_TOOLWINDOW;
    root_options.x = 0;
    root_options.y = 0;
    root_options.width = 1;
    root_options.height = 1;
    if (std::string failure = root_.create(root_options); !failure.empty()) return failure;
    // Ctrl+C then arrives as WM_CLOSE and takes the tray's quit path.
    win32::close_window_on_console_break(root_.handle());

    // 2. The pill, drawn once and hidden, and its gate.
    CogHooks hooks;
    hooks.open_settings = [this] { open_settings(); };
    hooks.character_menu = [this](int x, int y) { character_menu(cog_.handle(), x, y); };
    // Moves only change the settings in memory; drag_ended saves once, so a drag does not write
    // the file at every step.
    hooks.moved = [this](int x, int y) {
        const std::lock_guard lock(settings_lock());
        settings().cog_x = x;
        settings().cog_y = y;
    };
    hooks.drag_ended = [this] { (void)save_settings(); };
    // Read at the size each display scale wants, so the icon is never a blown-up 32 px one.
    const PillIconSource icon_at = [ico = app_icons_dir(options_.folders) / "pack.ico"](int px) {
        return pack_icon_at(ico, px);
    };
    // A desktop given in the options replaces the live one.
    DesktopPort& desktop = options_.desktop != nullptr ? *options_.desktop : live_desktop_;
    int cog_x = 0;
    int cog_y = 0;
    {
        const std::lock_guard lock(settings_lock());
        cog_x = settings().cog_x;
        cog_y = settings().cog_y;
    }
    if (std::string failure =
            cog_.create(cog_x, cog_y, icon_at, pill_font(win32::system_fonts_dir()), std::move(hooks), desktop);
        !failure.empty()) {
        shell_log().error("no pill (" + failure + ")");
    }

    // 3. The overlays set to start with the pack, in table order.
    if (options_.start_overlays) {
        for (const App& app : APPS) {
            bool starts = true;
            {
                const std::lock_guard lock(settings_lock());
                starts = settings().starts_on_launch(app.id);
            }
            // starts_on_launch is read under the lock, but the launcher starts the overlay outside
            // it.
            if (starts) launcher_->start(command_for(app, options_.folders));
        }
    }

    // 4. The pill once, 5. the tray, 6. the window when asked for.
    cog_.set_character(text_of(shared_value(SHARED_CHARACTER)));
    gate_pill();
    if (options_.with_tray) start_tray();
    if (options_.show_settings) open_settings();

    // 7. The timers.
    SetTimer(root_.handle(), POLL_TIMER, POLL_MS, nullptr);
    SetTimer(root_.handle(), DRAIN_TIMER, QUEUE_MS, nullptr);
    // With a zero delay or no update page, no automatic check is ever scheduled.
    if (options_.update_check_delay_ms > 0 && !options_.update_page.empty()) {
        SetTimer(root_.handle(), UPDATE_TIMER, static_cast<UINT>(options_.update_check_delay_ms), nullptr);
    }
    return {};
}

void Shell::start_tray() {
    fs::path png = app_icons_dir(options_.folders) / "pack.png";
    imaging::RgbaImage image;
    if (auto read = imaging::read_image_rgba(png); read) {
        image = std::move(*read);
    } else {
        shell_log().warning("tray image unreadable (" + read.error() + "), drawing the gear");
        image = draw_gear(TRAY_GEAR_PX);
    }
    // Falls back to 16 px when the system reports no small-icon size.
    const int side = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
    // For example, a 32 px pack.png on a 20 px small-icon system is resampled to 20×20; an image
    // already at the size is left as it is.
    if (image.width() != side || image.height() != side) {
        image = imaging::resize(image, side, side, imaging::Filter::lanczos);
    }
    TrayHooks hooks;
    // Both only queue: see tray_icon.hpp.
    hooks.settings = [this] { queue().push([this] { open_settings(); }); };
    hooks.quit = [this] { queue().push([this] { quit(); }); };
    tray_ = std::make_unique<TrayIcon>(options_.tray_notify, options_.tray_retry);
    // A missing tray is not fatal: the pill's own hooks still reach the settings and the character
    // menu.
    if (std::string failure = tray_->create(image, win32::to_wide(label()), std::move(hooks)); !failure.empty()) {
        shell_log().warning("no tray icon (" + failure + "); the cog still works");
    }
}

Status Shell::save_settings() {
    const std::lock_guard lock(settings_lock());
    return shared_->settings.save(settings_file_);
}

void Shell::on_timer(UINT_PTR id) {
    switch (id) {
    case POLL_TIMER:
        poll();
        break;
    case DRAIN_TIMER:
        drain();
        break;
    case UPDATE_TIMER:
        // One-shot: killed before the check starts, so the check runs once per start.
        KillTimer(root_.handle(), UPDATE_TIMER);
        start_update_check();
        break;
    case DESTROY_TIMER:
        KillTimer(root_.handle(), DESTROY_TIMER);
        // Armed by quit; destroying the root sends WM_DESTROY, which ends the message loop unless
        // the shell is being torn down.
        root_.destroy();
        break;
    case RESTART_TIMER:
        KillTimer(root_.handle(), RESTART_TIMER);
        if (quitting_) break;
        // A visible window is refreshed when the launcher reports restarts due, then the timer is
        // armed for whichever restart is next.
        if (!launcher_->restart_due().empty() && window_ && window_->visible()) window_->refresh();
        arm_restart_timer();
        break;
    default:
        break;
    }
}

void Shell::on_root_destroyed() {
    if (options_.quit_loop_on_destroy && !tearing_down_) PostQuitMessage(0);
}

void Shell::poll() {
    // A tick already queued can still arrive after quit; the timer is killed again and nothing
    // runs.
    if (quitting_) {
        KillTimer(root_.handle(), POLL_TIMER);
        return;
    }
    launcher_->poll_all();
    keep_overlays_alive();
    cog_.set_character(text_of(shared_value(SHARED_CHARACTER)));
    gate_pill();
    if (window_ && window_->visible()) window_->refresh();
}

void Shell::keep_overlays_alive() {
    for (const std::string& notice : launcher_->take_notices()) {
        // Once per end: the launcher hands each notice over once.
        if (tray_) (void)tray_->show_notice(win32::to_wide(label()), win32::to_wide(notice));
    }
    arm_restart_timer();
}

void Shell::arm_restart_timer() {
    const std::optional<long long> due_in = launcher_->next_restart_in_ms();
    if (!due_in) return;
    // One timer for the earliest restart; setting it again replaces it.
    const auto ms = static_cast<UINT>(std::clamp<long long>(*due_in, USER_TIMER_MINIMUM, 24LL * 3600 * 1000));
    SetTimer(root_.handle(), RESTART_TIMER, ms, nullptr);
}

void Shell::drain() {
    if (quitting_) {
        KillTimer(root_.handle(), DRAIN_TIMER);
        return;
    }
    // Every queued action runs here on the GUI thread; a failing one is logged and draining goes
    // on.
    queue().drain([](const std::string& reason) { shell_log().error("tray action failed: " + reason); });
}

void Shell::gate_pill() {
    // The client's window is found by its title; gate_ turns each sample into an action, and none
    // leaves the pill as it was.
    const bool present = win32::find_window_by_title(win32::to_wide(CLIENT_WINDOW_TITLE)) != nullptr;
    switch (gate_.tick(present)) {
    case PillAction::show:
        cog_.show();
        break;
    case PillAction::hide:
        cog_.hide();
        break;
    case PillAction::none:
        break;
    }
}

std::vector<AppFiles> Shell::files_for(std::string_view shared_key) const {
    std::vector<AppFiles> files;
    // One entry per overlay that declares the key, in the order apps_with_shared gives.
    for (const App* app : apps_with_shared(shared_key)) files.push_back(app_files(*app, options_.folders));
    return files;
}

Json Shell::shared_value(std::string_view shared_key, bool keep_empty) {
    // Qualified with pack:: to reach the free function that this member's name would otherwise
    // hide.
    return pack::shared_value(shared_key, files_for(shared_key), keep_empty);
}

Result<std::vector<std::string>> Shell::apply_shared(std::string_view shared_key, const Json& value) {
    // On a failed write nothing is restarted and no view is refreshed.
    auto written = write_shared(shared_key, value, files_for(shared_key));
    if (!written) return written;
    for (const App* app : apps_with_shared(shared_key)) {
        // Only running overlays that do not watch their settings are restarted so they read the
        // new value; watching ones are left running.
        if (!app->watches_settings && launcher_->state(app->id).running) restart_app(app->id);
    }
    on_shared_changed();
    return written;
}

void Shell::restart_app(std::string_view app_id) {
    const App* app = find_app(app_id);
    if (app == nullptr) return;
    launcher_->restart(command_for(*app, options_.folders));
    if (window_) window_->refresh();
}

void Shell::reload_app_tabs() {
    if (window_) window_->reload_app_tabs();
}

void Shell::on_shared_changed() {
    cog_.set_character(text_of(shared_value(SHARED_CHARACTER)));
    if (window_) window_->on_shared_changed();
}

void Shell::open_settings() {
    if (quitting_) return;
    // The window is made again when it never existed or its handle was destroyed, and a new one is
    // handed the last update outcome so it shows it.
    const bool fresh = !window_ || window_->hwnd() == nullptr || !IsWindow(window_->hwnd());
    if (fresh) {
        window_.reset();
        window_ = std::make_unique<SettingsWindow>(*this);
        if (update_outcome_) window_->show_update(update_outcome_, false);
    }
    window_->present();
}

void Shell::show_section(std::string_view key) {
    open_settings();
    if (window_) window_->show(key);
}

void Shell::remember_window_position() {
    if (!window_) return;
    const HWND hwnd = window_->hwnd();
    RECT rect{};
    // A minimised window's rectangle is its parking place off screen: its last place stays.
    if (hwnd == nullptr || !IsWindow(hwnd) || IsIconic(hwnd) || !GetWindowRect(hwnd, &rect)) return;
    // Only the in-memory settings change; hide_settings and end_session save them afterwards.
    const std::lock_guard lock(settings_lock());
    settings().window_x = rect.left;
    settings().window_y = rect.top;
}

void Shell::hide_settings() {
    if (!window_) return;
    remember_window_position();
    (void)save_settings();
    window_->hide();
}

void Shell::character_menu(HWND, int x_screen, int y_screen) {
    // menu_open_ drops a second request while a menu is up; it is cleared before the choice is
    // applied.
    if (menu_open_ || quitting_) return;
    menu_open_ = true;
    const std::string current = text_of(shared_value(SHARED_CHARACTER));
    const fs::path log_dir = win32::to_wide(text_of(shared_value(SHARED_LOG_DIR)));
    const auto items = character_menu_items_in(log_dir, current);
    const std::optional<std::string> chosen = run_character_menu(items, x_screen, y_screen);
    menu_open_ = false;
    // quitting_ is checked again because a quit may have come while the menu was open.
    if (!chosen || quitting_) return;
    if (auto applied = apply_shared(SHARED_CHARACTER, Json(*chosen)); !applied) {
        shell_log().error("character switch failed: " + applied.error());
    }
}

void Shell::start_update_check() {
    if (options_.update_page.empty() || quitting_) return;
    // The lambda copies the shared_ptr, fetch and path so the thread keeps its own handles; a
    // nullopt from run_if_due pushes nothing.
    std::shared_ptr<Shared> shared = shared_;
    std::function<Outcome()> fetch = options_.fetch;
    fs::path file = settings_file_;
    update_checks_.start([shared, fetch, file, this] {
        name_this_thread(L"update-check");
        const std::optional<Outcome> outcome = run_if_due(shared->settings, shared->settings_lock, file, fetch);
        if (outcome) shared->queue.push([this, outcome] { deliver_update(outcome, false); });
    });
}

void Shell::check_updates_now() {
    if (options_.update_page.empty() || quitting_) return;
    std::shared_ptr<Shared> shared = shared_;
    std::function<Outcome()> fetch = options_.fetch;
    fs::path file = settings_file_;
    update_checks_.start([shared, fetch, file, this] {
        name_this_thread(L"update-check-now");
        const Outcome outcome = fetch();
        // Only a successful fetch stamps and saves the check time, but the outcome is delivered
        // either way so a manual check shows its failure.
        if (outcome.ok()) {
            const std::lock_guard lock(shared->settings_lock);
            shared->settings.last_update_check = format_check_stamp(local_now());
            (void)shared->settings.save(file);
        }
        // `this` is used only by the action, which runs on the GUI thread's drain while the
        // shell exists.
        shared->queue.push([this, outcome] { deliver_update(outcome, true); });
    });
}

void Shell::deliver_update(const std::optional<Outcome>& outcome, bool manual) {
    // Kept so a settings window made later by open_settings still shows the last outcome.
    update_outcome_ = outcome;
    if (window_ && window_->hwnd() != nullptr && IsWindow(window_->hwnd())) window_->show_update(outcome, manual);
}

void Shell::end_session() {
    shell_log().info("the Windows session is ending: saving the pack settings, then stopping every overlay");
    remember_window_position();
    (void)save_settings();  // a failure is logged by the save
    quit();
}

void Shell::quit() {
    // A second quit does nothing, so WM_CLOSE, the tray and end_session can all call it.
    if (quitting_) return;
    quitting_ = true;
    KillTimer(root_.handle(), POLL_TIMER);
    KillTimer(root_.handle(), DRAIN_TIMER);
    KillTimer(root_.handle(), UPDATE_TIMER);
    KillTimer(root_.handle(), RESTART_TIMER);
    shell_log().info("quitting: stopping every overlay");
    launcher_->stop_all();
    if (tray_) tray_->remove();
    // The root is destroyed only after QUIT_DESTROY_DELAY_MS, when DESTROY_TIMER fires.
    SetTimer(root_.handle(), DESTROY_TIMER, QUIT_DESTROY_DELAY_MS, nullptr);
}

}  // namespace vessik::pack
