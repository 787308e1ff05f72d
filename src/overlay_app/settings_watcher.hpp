#pragma once
// The settings watch of a program, over its settings file: takes in what another writer
// (the pack) changed and tells the program through named hooks:
//
//   reloaded            the file moved on (its values were taken in, or a save that had
//                       failed landed)
//   character changed   the character key names someone else now (from, to)
//   mode ended          a mode key the program shows (Set up) was cleared by another writer
//
// The watcher remembers the values it last told the program about, not what the file held
// before one particular reload, so a change taken in by any path fires its hook once. The
// program's own edits go through edit(): a change on disk is taken in (and its hooks fire)
// before the edit is applied and saved, so a pack edit made a moment before is never
// overwritten, and what the program changed itself never fires a hook.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "overlay_common/settings_file.hpp"

namespace vessik {

template <class Record>
class SettingsWatcher {
public:
    explicit SettingsWatcher(SettingsFile<Record>& file) : file_(file) {}
    SettingsWatcher(const SettingsWatcher&) = delete;
    SettingsWatcher& operator=(const SettingsWatcher&) = delete;

    SettingsWatcher& on_reloaded(std::function<void()> hook) {
        reloaded_ = std::move(hook);
        return *this;
    }
    SettingsWatcher& on_character_changed(std::string Record::*key,
                                          std::function<void(const std::string& from, const std::string& to)> hook) {
        character_key_ = key;
        character_seen_ = file_.values().*key;
        character_changed_ = std::move(hook);
        return *this;
    }
    SettingsWatcher& on_mode_ended(bool Record::*key, std::function<void()> hook) {
        modes_.push_back({key, file_.values().*key, std::move(hook)});
        return *this;
    }

    // One watch: a save that failed before is tried again, a change on disk is taken in,
    // and the hooks of what changed fire. Returns true when a mode ended.
    bool take_in_changes() {
        const auto before = file_.watcher().remembered();
        file_.reload_if_changed();
        if (reloaded_ && file_.last_error().empty() && file_.watcher().remembered() != before) reloaded_();
        return fire_hooks();
    }

    // The program's own change: take in the file first (its hooks fire), then apply and
    // save. A failed save is logged by the settings file, which keeps the edit and tries
    // again at every watch until it lands.
    void edit(const std::function<void(Record&)>& change) {
        take_in_changes();
        (void)file_.edit(change);
        remember_values();
    }

    // Values the program set without saving (a placement kept on screen) are its own too.
    void remember_values() {
        if (character_key_ != nullptr) character_seen_ = file_.values().*character_key_;
        for (Mode& mode : modes_) mode.seen = file_.values().*mode.key;
    }

private:
    struct Mode {
        bool Record::*key;
        bool seen;
        std::function<void()> ended;
    };

    bool fire_hooks() {
        const Record& values = file_.values();
        if (character_key_ != nullptr && values.*character_key_ != character_seen_) {
            const std::string from = std::exchange(character_seen_, values.*character_key_);
            if (character_changed_) character_changed_(from, character_seen_);
        }
        bool ended = false;
        for (Mode& mode : modes_) {
            const bool now = file_.values().*mode.key;
            if (mode.seen && !now) {
                ended = true;
                mode.seen = now;
                if (mode.ended) mode.ended();
            }
            mode.seen = file_.values().*mode.key;
        }
        return ended;
    }

    SettingsFile<Record>& file_;
    std::function<void()> reloaded_;
    std::string Record::*character_key_ = nullptr;
    std::string character_seen_;
    std::function<void(const std::string&, const std::string&)> character_changed_;
    std::vector<Mode> modes_;
};

}  // namespace vessik
