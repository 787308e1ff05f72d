#pragma once
// The settings window's Pack tab: one tick per overlay (its running state, status and style),
// the three values shared by the overlays (applied as they change), Start with Windows, the
// update switch and row, and the report button.
#include <filesystem>
#include <optional>
#include <string>

#include "overlay_pack/update_check.hpp"
#include "overlay_pack/win32/settings_section.hpp"
#include "win32/folder_picker.hpp"

namespace vessik::pack::settings_ui {

class PackSection final : public Section {
public:
    explicit PackSection(SectionHost& host);

    void shown() override;
    bool command(int id, int code, HWND from) override;
    void enter(HWND focus) override;

    // The log folder, character and unlock as the files have them now.
    void reload_shared();
    // Each overlay's tick, status and dimming from the launcher; the guard note.
    void refresh();
    void show_update(const std::optional<Outcome>& outcome, bool manual);

private:
    void build();
    void build_update_rows(int x, int& y, int w);
    void shared_status(const std::string& text, TextStyle style);
    void apply_shared_text(std::string_view key, const std::string& value, const std::string& on_disk);
    void write_shared_value(std::string_view key, const Json& value);
    void on_run_tick(int index, HWND box);
    void on_autostart(HWND box);
    void open_link(const std::string& address);
    void save_report();
    void write_report_to(const std::filesystem::path& out);

    std::string log_dir_on_disk_;
    std::string character_on_disk_;
    std::string notes_link_, download_link_;
};

// The system's folder picker titled `title`, starting at the edit's text; a chosen folder
// goes into the edit. A failure is logged by the picker and shown by the caller.
win32::FolderPick choose_folder(HWND owner, HWND edit, const std::string& title);

}  // namespace vessik::pack::settings_ui
