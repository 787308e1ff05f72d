// An overlay's tab (see app_section.hpp): the grid of its fields, read from and written to the
// overlay's own settings file in its own schema.
#include "overlay_pack/win32/app_section.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "overlay_pack/launcher.hpp"
#include "overlay_pack/status_hints.hpp"
#include "overlay_pack/win32/child_launcher.hpp"
#include "overlay_pack/win32/pack_section.hpp"
#include "win32/text.hpp"

namespace vessik::pack::settings_ui {

namespace ids = settings_ids;

// Builds only the bottom bar; the page's fields are made by reload. Without "Restart to apply" the
// Reload button simply moves left in place().
AppSection::AppSection(SectionHost& host, int app_index) : Section(host, APPS[static_cast<std::size_t>(app_index)].id),
                                                           index_(app_index) {
    Controls& c = ctl();
    // Every control id in this tab is this base plus a fixed offset, so command() can tell its own
    // ids apart from other tabs' ids by the range base to base + APP_STRIDE.
    const int base = ids::app_id_base(index_);
    // The bottom bar first: it keeps its room whatever the page holds.
    c.button(container_, "Save", base + ids::APP_SAVE, 0, 0);
    if (!app().watches_settings) c.button(container_, "Restart to apply", base + ids::APP_RESTART, 0, 0);
    c.button(container_, "Reload from file", base + ids::APP_RELOAD, 0, 0);
    status_ = c.label(container_, "", base + ids::APP_STATUS, 0, 0, c.px(LAYOUT_W), c.fonts.text, theme::INK_HEX);
    bar_rule_ = c.rule(container_, 0, 0, 10);
}

// The page above, the button bar below it with the status line under the buttons.
void AppSection::place(int cw, int ch) {
    Controls& c = ctl();
    const int bar = c.px(APP_BAR_H);
    // The bar's height comes off the bottom; the page gets the rest, clamped at zero when the
    // window is shorter than the bar.
    MoveWindow(page_.page, 0, 0, cw, std::max(0, ch - bar), TRUE);
    const int base = ids::app_id_base(index_);
    int bx = c.px(PAD);
    const int by = ch - bar + c.px(8);
    // Each button keeps the size it was created with and sits to the right of the previous one; a
    // button that was never made is skipped, leaving no gap.
    for (int id : {base + ids::APP_SAVE, base + ids::APP_RESTART, base + ids::APP_RELOAD}) {
        HWND b = GetDlgItem(container_, id);
        if (!b) continue;
        RECT r{};
        GetWindowRect(b, &r);
        MoveWindow(b, bx, by, r.right - r.left, r.bottom - r.top, TRUE);
        bx += (r.right - r.left) + c.px(8);
    }
    MoveWindow(status_, c.px(PAD), by + c.px(CONTROL_H + 6), cw - 2 * c.px(PAD), c.px(20), TRUE);
    MoveWindow(bar_rule_, 0, ch - bar, cw, std::max(1, c.px(1)), TRUE);
    page_.fit();
}

void AppSection::add_field(const Field& f, const AppFiles& files, const Json& data, int field_index, int& y) {
    Controls& c = ctl();
    const Fonts& fonts = c.fonts;
    HWND p = page_.content;
    const int base = ids::app_id_base(index_);
    const int x = c.px(PAD);
    const int w = c.px(LAYOUT_W) - 2 * c.px(PAD);
    const int char_w = c.measure(fonts.text, L"n").cx;
    const int in_x = x + c.px(GRID_LABEL_W);
    const int in_w = w - c.px(GRID_LABEL_W);
    FieldWidget fw;
    fw.field = &f;
    // If the value cannot be read it becomes a null Json; if it cannot be converted to the field's
    // type, the raw value is kept, so `loaded` is always set.
    const Result<Json> raw = get_value(files, f, data);
    Json value = raw ? *raw : Json();
    const Result<Json> as_type = coerce(f, value);
    fw.loaded = as_type ? *as_type : value;
    // The field's index also offsets its Choose button and hint, so command() maps any of them
    // back to fields_[index].
    const int id = base + ids::APP_FIELD + field_index;
    int lh = 0;
    c.label(p, f.label, -1, x, y + c.px(4), c.px(GRID_LABEL_W) - c.px(8), fonts.text, theme::INK_HEX, &lh);
    int row_h = c.px(CONTROL_H);
    switch (f.kind) {
        case FieldKind::boolean: {
            // The box starts ticked only for a stored true boolean; any other stored value shows
            // unticked.
            fw.input = c.check(p, "", id, in_x, y + c.px(3), fw.loaded.is_boolean() && fw.loaded.get<bool>());
            break;
        }
        case FieldKind::choice: {
            fw.input = c.make(p, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, id, in_x, y,
                              22 * char_w + c.px(30), c.px(200), fonts.text);
            const std::string cur = json_text(fw.loaded);
            // If the stored value is not one of the choices, `sel` stays -1 and the list shows no
            // selection; widget_value then returns `loaded`, so the unknown value survives a save.
            int sel = -1;
            for (std::size_t k = 0; k < f.choices.size(); ++k) {
                SendMessageW(fw.input, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(f.choices[k]).c_str()));
                if (f.choices[k] == cur) sel = static_cast<int>(k);
            }
            SendMessageW(fw.input, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
            break;
        }
        case FieldKind::path: {
            // The smaller of 40 characters or the room left after 90 px for the Choose button.
            const int ew = std::min(40 * char_w + c.px(8), in_w - c.px(90));
            fw.input = c.make(p, L"EDIT", W(json_text(fw.loaded)), ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, id, in_x,
                              y, ew, c.px(CONTROL_H), fonts.text);
            c.button(p, "Choose…", base + ids::APP_FIELD_CHOOSE + field_index, in_x + ew + c.px(8), y - c.px(1));
            break;
        }
        default:
            fw.input = c.make(p, L"EDIT", W(json_text(fw.loaded)), ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, id, in_x,
                              y, 12 * char_w + c.px(8), c.px(CONTROL_H), fonts.text);
            break;
    }
    // A label that wraps to several lines makes the row taller than one control.
    row_h = std::max(row_h, lh + c.px(4));
    y += row_h + c.px(2);
    // The hint (for a field with a status segment) and the note, under the input.
    if (!f.status_segment.empty()) {
        int hh = 0;
        // Created empty; refresh_status fills it from the status line.
        fw.hint = c.label(p, "", base + ids::APP_FIELD_HINT + field_index, in_x, y, in_w, fonts.note, theme::INK_SOFT,
                          &hh);
        y += hh;
    }
    if (!f.note.empty()) {
        int nh = 0;
        c.label(p, f.note, -1, in_x, y, in_w, fonts.note, theme::INK_SOFT, &nh);
        y += nh;
    }
    y += c.px(LINE_GAP);
    fields_.push_back(std::move(fw));
}

void AppSection::reload() {
    Controls& c = ctl();
    const Fonts& fonts = c.fonts;
    const int base = ids::app_id_base(index_);
    c.building = true;
    // Remove the old widgets.
    std::vector<HWND> kids;
    // Children are collected first and destroyed afterwards, because destroying one while walking
    // GW_HWNDNEXT would lose the link to the next sibling.
    for (HWND k = GetWindow(page_.content, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) kids.push_back(k);
    for (HWND k : kids) {
        c.forget(k);
        DestroyWindow(k);
    }
    fields_.clear();
    // The old status label was among the children just destroyed; it is recreated below only when
    // the overlay has a status path.
    app_status_ = nullptr;
    HWND p = page_.content;
    const int x = c.px(PAD);
    const int w = c.px(LAYOUT_W) - 2 * c.px(PAD);
    int y = c.px(PAD) - c.px(4);
    int h = 0;
    c.label(p, tab_title(app().name, read_version(app(), shell().folders())), base + ids::APP_TITLE, x, y, w,
            fonts.heading, theme::INK_HEX, &h);
    y += h + c.px(2);
    c.label(p, tab_note(app().watches_settings), -1, x, y, w, fonts.note, theme::INK_SOFT, &h);
    y += h + c.px(SECTION_GAP);

    const AppFiles files = app_files(app(), shell().folders());
    const Result<Json> data = read_raw(files);
    // On a read failure the page keeps its title and note but gets no fields, and the error goes
    // to the status line.
    if (!data) {
        c.set_label(status_, data.error(), theme::RED);
    } else {
        c.set_label(status_, "", theme::INK_HEX);
        std::vector<const Field*> plain, per_char;
        // Plain fields come first, then per-character ones, each in their original order;
        // `field_index` runs across both groups, so it always equals the widget's position in
        // fields_.
        for (const Field* f : tab_fields(app())) (f->per_character ? per_char : plain).push_back(f);
        int field_index = 0;
        for (const Field* f : plain) add_field(*f, files, *data, field_index++, y);
        if (!per_char.empty()) {
            // The heading's name comes from a top-level "character" entry; otherwise it gets an
            // empty name.
            const Json* stored = data->is_object() && data->contains("character") ? &(*data)["character"] : nullptr;
            const std::string who = stored ? json_text(*stored) : std::string();
            y += c.px(LINE_GAP);
            c.label(p, layout_heading(who), -1, x, y, w, fonts.bold, theme::INK_HEX, &h);
            y += h + c.px(LINE_GAP);
            for (const Field* f : per_char) add_field(*f, files, *data, field_index++, y);
        }
        y += c.px(LINE_GAP);
        if (!app().modes.empty()) {
            int bx = x;
            int bh = 0;
            for (std::size_t k = 0; k < app().modes.size(); ++k) {
                HWND b = c.button(p, app().modes[k].label, base + ids::APP_MODE + static_cast<int>(k), bx, y);
                RECT r{};
                GetWindowRect(b, &r);
                bx += (r.right - r.left) + c.px(8);
                bh = r.bottom - r.top;
            }
            // The hint fills the width left to the right of the last mode button.
            c.label(p, app().modes_hint.empty() ? std::string(MODES_FALLBACK_HINT) : app().modes_hint, -1,
                    bx + c.px(4), y, x + w - bx - c.px(4), fonts.note, theme::INK_SOFT, &h);
            y += std::max(bh, h) + c.px(LINE_GAP);
        }
        if (!app().actions.empty()) {
            int bx = x;
            int bh = 0;
            for (std::size_t k = 0; k < app().actions.size(); ++k) {
                HWND b = c.button(p, app().actions[k].label, base + ids::APP_ACTION + static_cast<int>(k), bx, y);
                RECT r{};
                GetWindowRect(b, &r);
                bx += (r.right - r.left) + c.px(8);
                bh = r.bottom - r.top;
            }
            y += bh + c.px(LINE_GAP);
        }
        if (status_path(app(), shell().folders())) {
            app_status_ = c.label(p, "", base + ids::APP_APP_STATUS, x, y, w, fonts.note, theme::INK_SOFT, &h, 2);
            y += h;
        }
    }
    y += c.px(PAD);
    page_.content_w = c.px(LAYOUT_W);
    page_.content_h = y;
    // A rebuilt page starts scrolled to the top left.
    page_.scroll_x = page_.scroll_y = 0;
    c.building = false;
    page_.fit();
    // Called right away so new hints and the status label show without waiting for the next
    // refresh.
    refresh_status();
    InvalidateRect(page_.content, nullptr, TRUE);
}

Json AppSection::widget_value(const FieldWidget& fw) {
    switch (fw.field->kind) {
        case FieldKind::boolean: return Json(ctl().check_value(fw.input));
        case FieldKind::choice: {
            const LRESULT sel = SendMessageW(fw.input, CB_GETCURSEL, 0, 0);
            // No selection returns the loaded value unchanged; see the choice case in add_field.
            if (sel < 0) return fw.loaded;
            const LRESULT n = SendMessageW(fw.input, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
            // One extra slot for the terminator the control writes; the resize drops it again.
            std::wstring t(static_cast<std::size_t>(std::max<LRESULT>(n, 0)) + 1, L'\0');
            SendMessageW(fw.input, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(t.data()));
            t.resize(static_cast<std::size_t>(std::max<LRESULT>(n, 0)));
            return Json(win32::to_utf8(t));
        }
        default: return Json(win32::to_utf8(text_of(fw.input)));
    }
}

bool AppSection::save() {
    Controls& c = ctl();
    Json loaded = Json::object();
    Json current = Json::object();
    for (const FieldWidget& fw : fields_) {
        // Every field is converted before anything is written, so one bad entry stops the save
        // with nothing written.
        const Result<Json> value = coerce(*fw.field, widget_value(fw));
        if (!value) {
            c.set_label(status_, value.error(), theme::RED);
            return false;
        }
        loaded[fw.field->key] = fw.loaded;
        current[fw.field->key] = *value;
    }
    const AppFiles files = app_files(app(), shell().folders());
    const auto written = save_edits(files, loaded, current);
    if (!written) {
        c.set_label(status_, written.error(), theme::RED);
        return false;
    }
    // Only the keys save_edits reports as written take their new value as `loaded`, so the next
    // save compares against what is now stored.
    for (FieldWidget& fw : fields_)
        if (std::find(written->begin(), written->end(), fw.field->key) != written->end())
            fw.loaded = current[fw.field->key];
    // Runs only after the edits were saved; if it fails, the edits stay saved even though save()
    // returns false.
    const auto ended = end_modes(files);
    if (!ended) {
        c.set_label(status_, ended.error(), theme::RED);
        return false;
    }
    c.set_label(status_, save_summary(written->size(), app().watches_settings, !ended->empty()), theme::GREEN);
    return true;
}

void AppSection::refresh_status() {
    if (!app_status_) return;
    std::string text;
    if (const auto path = status_path(app(), shell().folders())) {
        // A missing or unreadable status file leaves `text` empty, which row_hint turns into empty
        // hints.
        std::ifstream in(*path, std::ios::binary);
        if (in) {
            std::ostringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
    }
    const bool running = shell().launcher().state(app().id).running;
    const std::string shown = app_status_text(text, running);
    // Each label is set only when its text would change.
    if (win32::to_utf8(text_of(app_status_)) != shown) ctl().set_label(app_status_, shown, theme::INK_SOFT);
    for (FieldWidget& fw : fields_) {
        if (!fw.hint) continue;
        const std::string words = row_hint(text, fw.field->status_segment);
        if (win32::to_utf8(text_of(fw.hint)) != words) ctl().set_label(fw.hint, words, style_colour(hint_style(words)));
    }
}

void AppSection::switch_key(const std::string& key, bool mode) {
    const Status st = switch_on(app_files(app(), shell().folders()), key);
    if (!st) ctl().set_label(status_, st.error(), theme::RED);
    else ctl().set_label(status_, std::string(mode ? MODE_ON_WORDS : ACTION_DONE_WORDS), theme::GREEN);
}

bool AppSection::command(int id, int /*code*/, HWND /*from*/) {
    const int base = ids::app_id_base(index_);
    // Ids outside this tab's range return false, so other sections can handle them; any id inside
    // the range is treated as handled, even one that matches nothing below.
    if (id < base || id >= base + ids::APP_STRIDE) return false;
    const int part = id - base;
    if (part == ids::APP_SAVE) save();
    else if (part == ids::APP_RESTART) {
        // Restarts only after a successful save, so a field that fails to convert blocks the
        // restart.
        if (save()) shell().restart_app(app().id);
    } else if (part == ids::APP_RELOAD) reload();
    else if (part >= ids::APP_MODE && part < ids::APP_MODE + static_cast<int>(app().modes.size()))
        switch_key(app().modes[static_cast<std::size_t>(part - ids::APP_MODE)].key, true);
    else if (part >= ids::APP_ACTION && part < ids::APP_ACTION + static_cast<int>(app().actions.size()))
        switch_key(app().actions[static_cast<std::size_t>(part - ids::APP_ACTION)].key, false);
    else if (part >= ids::APP_FIELD_CHOOSE && part < ids::APP_FIELD_HINT) {
        // `k` is the field's index from add_field, which is its position in fields_; the bounds
        // check covers an id with no matching field.
        const std::size_t k = static_cast<std::size_t>(part - ids::APP_FIELD_CHOOSE);
        if (k < fields_.size()) choose_folder(ctl().owner, fields_[k].input, "Choose: " + fields_[k].field->label);
    }
    return true;
}

// Enter in an overlay tab saves it.
void AppSection::enter(HWND /*focus*/) { save(); }

}  // namespace vessik::pack::settings_ui
