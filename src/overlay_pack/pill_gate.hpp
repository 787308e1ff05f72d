#pragma once
// Whether the cog pill should be on screen: exactly while the game's window exists. The gate
// answers only on a change (and always on its first call), because each show re-applies the
// pill's window styles and a pill re-shown every poll would flicker and steal z-order work.
#include <optional>

namespace vessik::pack {

enum class PillAction { none, show, hide };

class PillGate {
public:
    // Stores the wanted state; says "show" or "hide" when it differs from the stored one.
    PillAction tick(bool client_present) noexcept {
        const bool changed = !shown_ || *shown_ != client_present;
        shown_ = client_present;
        if (!changed) return PillAction::none;
        return client_present ? PillAction::show : PillAction::hide;
    }

    // Unset until the first tick.
    std::optional<bool> shown() const noexcept { return shown_; }

private:
    std::optional<bool> shown_;
};

}  // namespace vessik::pack
