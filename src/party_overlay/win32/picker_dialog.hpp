#pragma once
// The "Manage members..." window: every member the identity store knows, each with a
// checkbox (shown in the panel or not), a status dot and the name drawn from its cached
// crop, plus Hide offline, Tick / Untick everyone, the name size and the ways to clear stale
// members. Every change is saved to settings.json at once and the app told to redraw.
//
// An ordinary window that takes focus (opening it is a settings action the user chose),
// topmost, resizable in height only. Its controls take the keyboard the way a dialog's do
// only when the program's message loop hands messages to pre_translate() first:
//
//   while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
//       if (picker && picker->pre_translate(msg)) continue;
//       TranslateMessage(&msg);
//       DispatchMessageW(&msg);
//   }
//
// Sizes are pixels as they stand, not scaled by the window's DPI: the names are pictures
// cut from the game's own pixels and are shown at a size of the user's choosing (A+ / A−);
// the texts use the system's message font, which Windows already gives at the system's
// scale, and the controls' heights follow that font.
//
// GUI thread only.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "party_overlay/member_identity.hpp"
#include "party_overlay/picker_model.hpp"
#include "party_overlay/settings.hpp"

namespace vessik::party {

// The child controls' ids (GetDlgItem on handle()). Close is IDCANCEL, so Escape closes.
inline constexpr int PICKER_ID_HEADLINE = 100;
inline constexpr int PICKER_ID_SMALLER = 101;
inline constexpr int PICKER_ID_BIGGER = 102;
inline constexpr int PICKER_ID_HIDE_OFFLINE = 103;
inline constexpr int PICKER_ID_TICK_ALL = 104;
inline constexpr int PICKER_ID_UNTICK_ALL = 105;
inline constexpr int PICKER_ID_LIST = 106;
inline constexpr int PICKER_ID_FORGET_NOT_SEEN = 107;
inline constexpr int PICKER_ID_RESCRAPE = 108;
inline constexpr int PICKER_ID_CLOSE = IDCANCEL;

class PickerWindow;

class PartyPickerDialog {
public:
    using OnlineProvider = std::function<std::map<std::string, bool>()>;

    // Opens the window at once, shown and active. `online_provider()` gives a copy of the
    // app's member id -> online map of the last visible reading; `on_change()` tells the
    // app the panel must be drawn again. Both are called on the GUI thread, and an
    // exception from either is logged, never raised here. When the window cannot be
    // made, open() is false and failure() says why.
    PartyPickerDialog(HWND parent, SettingsStore& settings, PartyIdentityStore& identity_store,
                      OnlineProvider online_provider, std::function<void()> on_change);
    ~PartyPickerDialog();
    PartyPickerDialog(const PartyPickerDialog&) = delete;
    PartyPickerDialog& operator=(const PartyPickerDialog&) = delete;

    // Stops the refresh, then destroys the window. The Close button, Escape and the close
    // box come here too. Safe to call again.
    void close() noexcept;
    // Brings the open window to the front (restoring it when minimised) and gives it focus.
    void raise() noexcept;
    bool open() const noexcept;
    // Tab, Escape and Space for the window's controls: true when the message was taken
    // (it must then be neither translated nor dispatched). False for any other window.
    bool pre_translate(MSG& message) noexcept;

    HWND handle() const noexcept;
    // The member list, a child window drawn here: one row per listed member.
    HWND list_handle() const noexcept;
    std::size_t row_count() const noexcept;
    int row_height_px() const noexcept;
    const std::string& failure() const noexcept { return failure_; }

private:
    std::unique_ptr<PickerWindow> window_;
    std::string failure_;
};

// One picker at a time: raises the one in `slot` when it is open, else opens a new one
// there. False (with the reason logged) when the window could not be made.
bool open_or_raise(std::unique_ptr<PartyPickerDialog>& slot, HWND parent, SettingsStore& settings,
                   PartyIdentityStore& identity_store, PartyPickerDialog::OnlineProvider online_provider,
                   std::function<void()> on_change);

}  // namespace vessik::party
