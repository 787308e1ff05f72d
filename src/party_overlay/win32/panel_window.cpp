#include "party_overlay/win32/panel_window.hpp"

#include <exception>
#include <utility>

#include "party_overlay/win32/picker_dialog.hpp"
#include "win32/client_window.hpp"
#include "win32/errors.hpp"
#include "win32/handles.hpp"
#include "win32/program_logger.hpp"
#include "win32/text.hpp"

namespace vessik::party {
namespace {

const Logger& shell_log() {
    static const Logger log = win32::program_logger("shell");
    return log;
}

// The panel never draws the key colour, so the whole plate is opaque and grabbable.
constexpr win32::LayeredLook PANEL_LOOK{LWA_COLORKEY, RGB(TRANSPARENT_KEY.r, TRANSPARENT_KEY.g, TRANSPARENT_KEY.b), 0};

constexpr UINT_PTR MENU_COMMAND_BASE = 100;

// The open menu is withdrawn once neither this process nor its parent (the pack) is in
// front. TrackPopupMenu runs its own message loop, which still dispatches thread timers.
UINT_PTR g_menu_watch = 0;

void CALLBACK watch_menu(HWND, UINT, UINT_PTR, DWORD) noexcept {
    const std::uint32_t front = win32::foreground_pid();
    const std::uint32_t parent = win32::parent_process_id();
    if (front != GetCurrentProcessId() && (parent == 0 || front != parent)) EndMenu();
}

}  // namespace

PartyShell::PartyShell(PartyApp& app, HWND main_window) : app_(app), main_window_(main_window) {}

PartyShell::~PartyShell() {
    if (picker_) picker_->close();
}

std::string PartyShell::create() {
    if (std::string failure = panel_.create(win32::to_wide(PANEL_TITLE), main_window_, PANEL_LOOK, IDC_SIZEALL);
        !failure.empty())
        return "the panel: " + failure;
    MoveDragCallbacks callbacks = app_.drag_callbacks();
    // A drag step moves the panel at once, not at the next tick.
    callbacks.moved = [this](const std::string&) { apply(app_.refresh()); };
    panel_.drag.emplace(FrameDrag(std::move(callbacks)));
    panel_.on_right_click = [this](int x, int y) { open_menu(x, y); };
    return {};
}

void PartyShell::apply(const Frame& frame) noexcept {
    if (frame.failed) return;
    panel_.show(frame.panel);
}

void PartyShell::open_menu(int screen_x, int screen_y) {
    const std::vector<MenuEntry> entries = app_.menu();
    win32::UniqueMenu menu(CreatePopupMenu());
    if (!menu) {
        win32::log_failure_once(shell_log(), "CreatePopupMenu");
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& entry = entries[i];
        if (entry.text.empty()) {
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT flags = MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED);
        AppendMenuW(menu.get(), flags, MENU_COMMAND_BASE + i, win32::to_wide(entry.text).c_str());
    }
    // A popup menu closes on a click elsewhere only when its owner is in front.
    SetForegroundWindow(main_window_);
    g_menu_watch = SetTimer(nullptr, 0, MENU_WATCH_MS, &watch_menu);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                         screen_x, screen_y, 0, main_window_, nullptr));
    if (g_menu_watch != 0) KillTimer(nullptr, std::exchange(g_menu_watch, 0));
    PostMessageW(main_window_, WM_NULL, 0, 0);
    if (chosen < MENU_COMMAND_BASE || chosen >= MENU_COMMAND_BASE + entries.size()) return;
    switch (entries[chosen - MENU_COMMAND_BASE].action) {
    case MenuEntry::Action::manage_members:
        open_picker();
        break;
    case MenuEntry::Action::quit:
        // The runner stops the poll, then the windows, then the process.
        PostMessageW(main_window_, WM_CLOSE, 0, 0);
        break;
    case MenuEntry::Action::none:
        break;
    }
}

void PartyShell::open_picker() {
    (void)open_or_raise(picker_, main_window_, app_.settings_store(), app_.identity(),
                        [this] { return app_.online_by_id(); }, [this] { app_.reset_render_key(); });
}

bool PartyShell::picker_open() const noexcept { return picker_ && picker_->open(); }

bool PartyShell::pre_translate(MSG& msg) noexcept { return picker_ && picker_->open() && picker_->pre_translate(msg); }

}  // namespace vessik::party
