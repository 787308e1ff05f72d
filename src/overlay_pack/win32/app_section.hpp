#pragma once
// An overlay's tab in the settings window: its field grid built from the app table, its mode
// and action buttons, its own status line, and the Save / Restart / Reload bar under the page.
// The tab reads the overlay's settings file each time it is shown and writes back only what
// the player changed.
#include <vector>

#include "overlay_common/json_text.hpp"
#include "overlay_pack/app_table.hpp"
#include "overlay_pack/settings_editor.hpp"
#include "overlay_pack/win32/settings_section.hpp"

namespace vessik::pack::settings_ui {

// One row of the grid: the field, its value as loaded (in the field's type) and its input.
struct FieldWidget {
    const Field* field = nullptr;
    Json loaded;
    HWND input = nullptr;
    HWND hint = nullptr;  // only for a field with a status segment
};

class AppSection final : public Section {
public:
    AppSection(SectionHost& host, int app_index);

    void place(int w, int h) override;
    void shown() override { reload(); }
    bool command(int id, int code, HWND from) override;
    void enter(HWND focus) override;
    void refresh_status() override;

    // Lays out the page again from the overlay's file.
    void reload();
    // Writes the keys whose value the player changed; false on a settings error.
    bool save();

private:
    const App& app() const { return APPS[static_cast<std::size_t>(index_)]; }
    void add_field(const Field& f, const AppFiles& files, const Json& data, int field_index, int& y);
    Json widget_value(const FieldWidget& fw);
    void switch_key(const std::string& key, bool mode);

    int index_;
    std::vector<FieldWidget> fields_;
    HWND status_ = nullptr;      // the bottom status line
    HWND app_status_ = nullptr;  // the overlay's own status line (only with a status file)
    HWND bar_rule_ = nullptr;
};

}  // namespace vessik::pack::settings_ui
