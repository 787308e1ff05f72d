// The Pack tab (see pack_section.hpp). It reads the shared values and the launcher's states
// each time it is shown or refreshed and writes a shared value only when the player changed it.
#include "overlay_pack/win32/pack_section.hpp"

#include <commdlg.h>
#include <shlobj.h>
#include <shellapi.h>

#include <algorithm>

#include "overlay_common/display.hpp"
#include "overlay_common/local_time.hpp"
#include "overlay_pack/app_table.hpp"
#include "overlay_pack/character_discovery.hpp"
#include "overlay_pack/launcher.hpp"
#include "overlay_pack/pack_report.hpp"
#include "overlay_pack/pack_version.hpp"
#include "overlay_pack/settings_editor.hpp"
#include "overlay_pack/win32/autostart.hpp"
#include "overlay_pack/win32/child_launcher.hpp"
#include "overlay_pack/win32/report_sources.hpp"
#include "win32/display_scaling.hpp"
#include "win32/text.hpp"

namespace vessik::pack::settings_ui {

namespace fs = std::filesystem;
namespace ids = settings_ids;

// Opens the folder picker at whatever the edit holds now and, only when a folder is chosen, writes
// it back into the edit; the whole pick is returned so the caller can tell a choice from a failure
// and react to each.
win32::FolderPick choose_folder(HWND owner, HWND edit, const std::string& title) {
    win32::FolderPick pick = win32::pick_folder(owner, title, win32::to_utf8(text_of(edit)));
    if (pick.kind == win32::FolderPick::Kind::chosen) SetWindowTextW(edit, W(pick.folder).c_str());
    return pick;
}

// The page's controls exist as soon as the section does; shown() and refresh() later fill them in.
PackSection::PackSection(SectionHost& host) : Section(host, "pack") { build(); }

// Lays the page out top to bottom with one running y: each label reports its drawn height through
// &h, and y moves past it plus a gap. The final y becomes the page's content height, so every row
// added must advance y or it will overlap the next.
void PackSection::build() {
    Controls& c = ctl();
    const Fonts& fonts = c.fonts;
    HWND p = page_.content;
    const int x = c.px(PAD);
    const int w = c.px(LAYOUT_W) - 2 * c.px(PAD);
    int y = c.px(PAD) - c.px(4);
    int h = 0;
    c.label(p, "Vazurodo", -1, x, y, w, fonts.heading, theme::INK_HEX, &h);
    y += h + c.px(2);
    c.label(p, "Ticked = running now. Also starts when the pack starts.", -1, x, y, w, fonts.note, theme::INK_SOFT,
            &h);
    y += h + c.px(LINE_GAP);
    // One checkbox per entry of APPS, with id RUN_BASE + i; command() recognises a run tick by
    // that same range and refresh() fills the status label RUN_STATUS_BASE + i, which starts
    // empty.
    for (std::size_t i = 0; i < APPS.size(); ++i) {
        HWND box = c.check(p, APPS[i].name, ids::RUN_BASE + static_cast<int>(i), x, y, false);
        RECT r{};
        GetWindowRect(box, &r);
        c.label(p, "", ids::RUN_STATUS_BASE + static_cast<int>(i), x + c.px(200), y + c.px(3), w - c.px(200),
                fonts.text, theme::INK_SOFT);
        // The row height comes from the checkbox's real window rectangle rather than a constant,
        // so rows follow the control's scaled size.
        y += (r.bottom - r.top) + c.px(2);
    }
    y += c.px(LINE_GAP);
    c.rule(p, x, y, w);
    y += c.px(SECTION_GAP);
    c.label(p, "Shared by all four", -1, x, y, w, fonts.heading, theme::INK_HEX, &h);
    y += h + c.px(2);
    c.label(p, "Applies at once — an overlay that uses the setting restarts to pick it up.", -1, x, y, w, fonts.note,
            theme::INK_SOFT, &h);
    y += h + c.px(SECTION_GAP);

    // The two field labels are looked up by key; if a key is absent from SHARED_FIELDS the pointer
    // stays null and a fixed label is used instead.
    const SharedField* log_field = nullptr;
    const SharedField* char_field = nullptr;
    for (const SharedField& f : SHARED_FIELDS) {
        if (f.key == SHARED_LOG_DIR) log_field = &f;
        if (f.key == SHARED_CHARACTER) char_field = &f;
    }
    // The width of "n" serves as a character width: the entry is 44 of them plus 8 px, but never
    // wider than the page less 100 px, which leaves room for the Choose button beside it.
    const int char_w = c.measure(fonts.text, L"n").cx;
    c.label(p, log_field ? log_field->label : "Game log folder", -1, x, y, w, fonts.text, theme::INK_HEX, &h);
    y += h + c.px(3);
    const int entry_w = std::min(44 * char_w + c.px(8), w - c.px(100));
    c.make(p, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, ids::LOG_DIR_EDIT, x, y, entry_w,
           c.px(CONTROL_H), fonts.text);
    c.button(p, "Choose…", ids::LOG_DIR_CHOOSE, x + entry_w + c.px(8), y - c.px(1));
    y += c.px(CONTROL_H) + c.px(4);
    c.label(p, reach_note(SHARED_LOG_DIR), -1, x, y, w, fonts.note, theme::INK_SOFT, &h);
    y += h + c.px(SECTION_GAP);

    c.label(p, char_field ? char_field->label : "Character", -1, x, y, w, fonts.text, theme::INK_HEX, &h);
    y += h + c.px(3);
    // For a drop-down combo box the height given includes the dropped list, so 200 px here sizes
    // the list, not the closed box.
    c.make(p, L"COMBOBOX", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, ids::CHARACTER_COMBO, x, y,
           24 * char_w + c.px(30), c.px(200), fonts.text);
    y += c.px(CONTROL_H) + c.px(6);
    // This note has an id because reload_shared() replaces its text and colour depending on
    // whether any characters were found.
    c.label(p, reach_note(SHARED_CHARACTER), ids::CHARACTER_NOTE, x, y, w, fonts.note, theme::INK_SOFT, &h, 3);
    y += h + c.px(SECTION_GAP);

    HWND unlock = c.check(p, "Unlock to move things — drag the overlays, then turn this off again", ids::UNLOCK, x,
                          y, false);
    // The unlock box's rectangle is kept: its height also advances y past the autostart box
    // further down.
    RECT r{};
    GetWindowRect(unlock, &r);
    const int indent = c.px(theme::CHECK_PX + theme::CHECK_TEXT_GAP);
    y += (r.bottom - r.top) + c.px(1);
    c.label(p, reach_note(SHARED_UNLOCKED), -1, x + indent, y, w - indent, fonts.note, theme::INK_SOFT, &h);
    y += h + c.px(LINE_GAP + 2);
    // The autostart box starts from what the system reports, not from the pack settings.
    c.check(p, "Start with Windows", ids::AUTOSTART, x, y, autostart::is_enabled());
    y += (r.bottom - r.top) + c.px(LINE_GAP);
    // A pack built without a publisher's page has nothing to ask: no switch, no button.
    if (!shell().update_page().empty()) build_update_rows(x, y, w);

    // The report button's note sits to its right and takes the rest of the width; y then moves
    // past whichever of the two is taller.
    HWND b = c.button(p, "Save a report…", ids::REPORT_BUTTON, x, y);
    GetWindowRect(b, &r);
    const int bx = x + (r.right - r.left) + c.px(10);
    c.label(p,
            "Something not working? This makes one file for you to send to the pack's maker: the overlays' logs "
            "and settings and a picture of the game window as they see it. It sends nothing by itself.",
            -1, bx, y, x + w - bx, fonts.note, theme::INK_SOFT, &h);
    y += std::max<int>(h, r.bottom - r.top) + c.px(LINE_GAP);
    // Three empty labels that later calls fill: the report's outcome, the last shared-value write,
    // and the red note about overlays running outside the job.
    c.label(p, "", ids::REPORT_WORDS, x, y, w, fonts.text, theme::INK_HEX, &h, 2);
    y += h;
    c.label(p, "", ids::SHARED_STATUS, x, y, w, fonts.text, theme::INK_HEX, &h, 2);
    y += h;
    c.label(p, "", ids::GUARD_NOTE, x, y, w, fonts.note, theme::RED, &h, 2);
    y += h + c.px(PAD);
    // These sizes let the page host scroll over the whole content.
    page_.content_w = c.px(LAYOUT_W);
    page_.content_h = y;
}

// The weekly switch with its note, then the button with its words and links.
void PackSection::build_update_rows(int x, int& y, int w) {
    // `y` is taken by reference so build() carries on below these rows.
    Controls& c = ctl();
    const Fonts& fonts = c.fonts;
    HWND p = page_.content;
    const int indent = c.px(theme::CHECK_PX + theme::CHECK_TEXT_GAP);
    int h = 0;
    bool weekly = true;
    {
        // The settings are read under the shell's lock, held only for this one read and released
        // before any control is made.
        const std::lock_guard lock(shell().settings_lock());
        weekly = shell().settings().check_updates_weekly;
    }
    HWND box = c.check(p, "Check for new versions", ids::CHECK_UPDATES, x, y, weekly);
    RECT r{};
    GetWindowRect(box, &r);
    y += (r.bottom - r.top) + c.px(1);
    c.label(p,
            "Now and then, when the pack starts, it asks the download page for the latest version number — "
            "nothing else leaves your PC, nothing installs by itself.",
            -1, x + indent, y, w - indent, fonts.note, theme::INK_SOFT, &h);
    y += h + c.px(LINE_GAP + 2);

    HWND b = c.button(p, "Check for updates", ids::UPDATE_BUTTON, x, y);
    GetWindowRect(b, &r);
    const int bx = x + (r.right - r.left) + c.px(10);
    // The update words start empty and both links hidden; show_update() fills the words and shows
    // the links only when its view asks for them.
    c.label(p, "", ids::UPDATE_WORDS, bx, y + c.px(5), c.px(200), fonts.text, theme::INK_HEX);
    c.label(p, "what's new", ids::LINK_NOTES, bx + c.px(205), y + c.px(5), c.px(75), fonts.link, theme::LINK);
    c.label(p, "download", ids::LINK_DOWNLOAD, bx + c.px(285), y + c.px(5), c.px(70), fonts.link, theme::LINK);
    ShowWindow(GetDlgItem(p, ids::LINK_NOTES), SW_HIDE);
    ShowWindow(GetDlgItem(p, ids::LINK_DOWNLOAD), SW_HIDE);
    y += (r.bottom - r.top) + c.px(LINE_GAP + 4);
}

// Values on disk are reloaded first, then the launcher states, so a reopened tab shows both as
// they are now.
void PackSection::shown() {
    reload_shared();
    refresh();
}

// While `building` is set, apply_shared_text() and the unlock handler ignore the notifications
// these programmatic changes raise, so loading the page never writes a shared value back.
void PackSection::reload_shared() {
    Controls& c = ctl();
    c.building = true;
    const Json dir = shell().shared_value(SHARED_LOG_DIR);
    const Json ch = shell().shared_value(SHARED_CHARACTER);
    // A value that is missing or not a string reads as empty, and an empty value is never written
    // back by apply_shared_text().
    log_dir_on_disk_ = dir.is_string() ? dir.get<std::string>() : std::string();
    character_on_disk_ = ch.is_string() ? ch.get<std::string>() : std::string();
    SetWindowTextW(item(ids::LOG_DIR_EDIT), W(log_dir_on_disk_).c_str());
    HWND combo = item(ids::CHARACTER_COMBO);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const std::vector<std::string> names = discover_characters(fs::path(W(log_dir_on_disk_)));
    std::vector<std::string> listed = names;
    // The saved character is listed even when discovery in the log folder does not find it, so the
    // combo can still show and keep it.
    if (!character_on_disk_.empty() && std::find(listed.begin(), listed.end(), character_on_disk_) == listed.end())
        listed.push_back(character_on_disk_);
    for (const std::string& n : listed) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(n).c_str()));
    SetWindowTextW(combo, W(character_on_disk_).c_str());
    // With no characters found the note turns red, and no_characters_note() is told whether the
    // log folder is empty at all.
    if (names.empty())
        c.set_label(item(ids::CHARACTER_NOTE), no_characters_note(log_dir_on_disk_.empty()), theme::RED);
    else
        c.set_label(item(ids::CHARACTER_NOTE), reach_note(SHARED_CHARACTER), theme::INK_SOFT);
    const Json unlocked = shell().shared_value(SHARED_UNLOCKED, true);
    // Anything but a boolean true leaves the unlock box unticked.
    c.set_check(item(ids::UNLOCK), unlocked.is_boolean() && unlocked.get<bool>());
    c.set_check(item(ids::AUTOSTART), autostart::is_enabled());
    c.building = false;
}

// Re-reads every app's row from the launcher and builds the red guard note listing apps that run
// outside the job.
void PackSection::refresh() {
    Controls& c = ctl();
    Launcher& launcher = shell().launcher();
    std::vector<std::string> unguarded;
    for (std::size_t i = 0; i < APPS.size(); ++i) {
        const App& app = APPS[i];
        (void)launcher.state(command_for(app, shell().folders()));
        // The poll records an exit that happened since the last look; such an end may also queue a
        // restart or leave a notice in the launcher.
        const ChildState& st = launcher.poll(app.id);
        const RowState row = row_state(st, version_text(read_version(app, shell().folders())));
        c.set_check(item(ids::RUN_BASE + static_cast<int>(i)), st.running, row.dimmed);
        c.set_label(item(ids::RUN_STATUS_BASE + static_cast<int>(i)), row.text, style_colour(row.style));
        host_.set_rail_dim(app.id, row.dimmed);
        // A running child with job_ok false was started without the job, so it could outlive the
        // pack; it is named in the guard note.
        if (st.running && !st.job_ok) unguarded.push_back(app.name);
    }
    HWND guard = item(ids::GUARD_NOTE);
    const std::string note = guard_note(unguarded, launcher.job().error());
    // The note is set only when its text changes, so an unchanged note is not set again on every
    // refresh.
    if (win32::to_utf8(text_of(guard)) != note) c.set_label(guard, note, theme::RED);
}

void PackSection::shared_status(const std::string& text, TextStyle style) {
    ctl().set_label(item(ids::SHARED_STATUS), text, style_colour(style));
}

// Writes a shared value only when it is not empty and differs from the file's.
void PackSection::apply_shared_text(std::string_view key, const std::string& value, const std::string& on_disk) {
    // Example: with "C:\Logs" on disk, typing "C:\Logs" again or clearing the field writes
    // nothing; only a different, non-empty text is written.
    if (ctl().building || value.empty() || value == on_disk) return;
    write_shared_value(key, Json(value));
}

// The status line names the field by its label, falling back to the raw key when no field has that
// key.
void PackSection::write_shared_value(std::string_view key, const Json& value) {
    std::string label_text(key);
    for (const SharedField& f : SHARED_FIELDS)
        if (f.key == key) label_text = f.label;
    const auto written = shell().apply_shared(key, value);
    if (written) shared_status(shared_saved_words(label_text, *written), TextStyle::good);
    else shared_status(written.error(), TextStyle::error);
}

// The tick is stored as the app's start-on-launch choice, under the settings lock, and saved; the
// child is then started or stopped at once. A failed save is not reported here.
void PackSection::on_run_tick(int index, HWND box) {
    const App& app = APPS[static_cast<std::size_t>(index)];
    const bool on = ctl().check_value(box);
    {
        const std::lock_guard lock(shell().settings_lock());
        shell().settings().start_on_launch[app.id] = on;
    }
    (void)shell().save_settings();
    // start() also lifts a give-up and ends any back-off, and stop() drops a pending restart, so a
    // tick always overrides the restart policy.
    if (on) shell().launcher().start(command_for(app, shell().folders()));
    else shell().launcher().stop(app.id);
    refresh();
    host_.refresh_header();
}

// After trying the change, the box is set from what the system now reports, so a refused change
// flips the tick back.
void PackSection::on_autostart(HWND box) {
    const Status st = autostart::set_enabled(ctl().check_value(box));
    if (!st) shared_status(autostart_failed_words(st.error()), TextStyle::error);
    ctl().set_check(box, autostart::is_enabled());
}

// Called with the outcome of an update check; re-enables the button that the click disabled and
// hides both links before laying out the new words.
void PackSection::show_update(const std::optional<Outcome>& outcome, bool manual) {
    Controls& c = ctl();
    HWND btn = item(ids::UPDATE_BUTTON);
    if (btn == nullptr) return;  // no update row: the pack has no page to ask
    EnableWindow(btn, TRUE);
    InvalidateRect(btn, nullptr, FALSE);
    HWND notes = item(ids::LINK_NOTES), download = item(ids::LINK_DOWNLOAD);
    ShowWindow(notes, SW_HIDE);
    ShowWindow(download, SW_HIDE);
    const UpdateView view = update_view(outcome, manual, VERSION);
    HWND words = item(ids::UPDATE_WORDS);
    c.set_label(words, view.words, style_colour(view.style));
    // The words take the room they need up to the page's margin (less the links' room when
    // they are shown), wrapping onto a second line rather than being cut off.
    RECT wr{};
    GetWindowRect(words, &wr);
    // The words' rectangle is turned from screen into parent-client coordinates so MoveWindow
    // keeps it in place.
    MapWindowPoints(nullptr, GetParent(words), reinterpret_cast<POINT*>(&wr), 2);
    const SIZE a = c.measure(c.fonts.link, L"what's new"), b = c.measure(c.fonts.link, L"download");
    const int links_w = view.show_links ? a.cx + b.cx + c.px(20) : 0;
    // Example: if the words start 300 px from the page's left edge on a page 600 px wide with 20
    // px padding and no links, the room is 280 px; it is never less than 40 px.
    const int room = std::max<int>(c.px(40), c.px(LAYOUT_W) - c.px(PAD) - wr.left - links_w);
    const SIZE one_line = c.measure(c.fonts.text, W(view.words));
    // Text that measures 350 px on one line is given the 280 px room and wraps; its height is
    // capped at two lines, so a third line would be cut off.
    const int words_w = std::min<int>(one_line.cx + c.px(4), room);
    const int words_h = std::min<int>(c.measure(c.fonts.text, W(view.words), words_w).cy, 2 * one_line.cy);
    MoveWindow(words, wr.left, wr.top, words_w, words_h, TRUE);
    if (view.show_links) {
        notes_link_ = view.notes_link;
        download_link_ = view.download_link;
        // The links go right after the words.
        const int x = wr.left + words_w + c.px(2);
        // "what's new" goes right after the words and "download" 10 px past its end.
        MoveWindow(notes, x, wr.top, a.cx + c.px(2), a.cy, TRUE);
        MoveWindow(download, x + a.cx + c.px(12), wr.top, b.cx + c.px(2), b.cy, TRUE);
        ShowWindow(notes, SW_SHOW);
        ShowWindow(download, SW_SHOW);
    }
}

// Only an address that link_allowed() accepts for the pack's update page is opened; any other is
// silently dropped.
void PackSection::open_link(const std::string& address) {
    if (!link_allowed(address, shell().update_page())) return;
    ShellExecuteW(ctl().owner, L"open", W(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The save dialog's function is looked up in comdlg32.dll at run time; when the library or the
// function is missing, the report words say so and nothing is written.
void PackSection::save_report() {
    using GetSaveName = BOOL(WINAPI*)(LPOPENFILENAMEW);
    HMODULE comdlg = LoadLibraryW(L"comdlg32.dll");
    auto get_save =
        comdlg ? reinterpret_cast<GetSaveName>(reinterpret_cast<void*>(GetProcAddress(comdlg, "GetSaveFileNameW")))
               : nullptr;
    if (!get_save) {
        ctl().set_label(item(ids::REPORT_WORDS), report_failed_words("no save dialog on this system"), theme::RED);
        if (comdlg) FreeLibrary(comdlg);
        return;
    }
    wchar_t desktop[MAX_PATH] = {};
    // If the desktop folder cannot be found the buffer stays empty and the dialog picks its own
    // starting folder.
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    std::wstring file = W(default_name(local_now()));
    // The dialog writes the chosen path into this buffer, so it is padded with nulls to 2 ×
    // MAX_PATH, the size given as nMaxFile.
    file.resize(MAX_PATH * 2, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = ctl().owner;
    // The filter is pairs of null-terminated strings ended by an extra null.
    ofn.lpstrFilter = L"Zip file\0*.zip\0\0";
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = desktop;
    ofn.lpstrTitle = L"Save a report";
    ofn.lpstrDefExt = L"zip";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    const BOOL chosen = get_save(&ofn);
    FreeLibrary(comdlg);
    if (!chosen) return;
    // Cuts the buffer back to the path before its first null.
    file.resize(wcslen(file.c_str()));
    write_report_to(fs::path(std::wstring_view(file)));
}

// Gathers each app's version, file paths and run state, with a stop reason only for apps not
// running, and hands them to write_report().
void PackSection::write_report_to(const fs::path& out) {
    ReportInput in;
    for (const App& app : APPS) {
        AppInput a;
        a.app_id = app.id;
        a.name = app.name;
        a.version = version_text(read_version(app, shell().folders()));
        a.settings_file = settings_path(app, shell().folders());
        a.status_file = status_path(app, shell().folders());
        // The const state() reads an app that was never used as empty, so the report needs no
        // launcher work.
        const ChildState& st = shell().launcher().state(app.id);
        a.running = st.running;
        if (!st.running) a.reason = reason(st);
        in.apps.push_back(std::move(a));
    }
    in.pack_version = std::string(VERSION);
    in.log_dir = shell().launcher().log_dir();
    in.pack_settings_file = pack_settings_path(shell().folders());
    // The frame grab and the machine description are passed as callables, so write_report()
    // decides when to run them.
    in.grab_frame = [] { return grab_client_png(); };
    in.describe_machine = [] { return describe_machine(); };
    // Named as the start-up log line names the read-back, so the two can be compared.
    in.extra_info["dpi_awareness"] = std::string(awareness_name(win32::dpi_awareness()));
    const auto written = write_report(in, out);
    if (written) {
        // The saved words also count what could not be collected, so a partial report still says
        // so.
        ctl().set_label(item(ids::REPORT_WORDS),
                        report_saved_words(win32::to_utf8(written->path.wstring()), written->could_not_collect.size()),
                        theme::INK_HEX);
    } else {
        ctl().set_label(item(ids::REPORT_WORDS), report_failed_words(written.error()), theme::RED);
    }
}

// Returns true for every control this page owns; false lets the host handle the id.
bool PackSection::command(int id, int code, HWND from) {
    if (id >= ids::RUN_BASE && id < ids::RUN_BASE + static_cast<int>(APPS.size())) {
        on_run_tick(id - ids::RUN_BASE, from);
        return true;
    }
    switch (id) {
        case ids::LOG_DIR_EDIT:
            // The log folder is applied when the edit loses focus, not on every keystroke.
            if (code == EN_KILLFOCUS) apply_shared_text(SHARED_LOG_DIR, trimmed_utf8(from), log_dir_on_disk_);
            return true;
        case ids::LOG_DIR_CHOOSE: {
            HWND edit = item(ids::LOG_DIR_EDIT);
            const win32::FolderPick pick = choose_folder(ctl().owner, edit, "Choose the game's log folder");
            if (pick.kind == win32::FolderPick::Kind::chosen)
                apply_shared_text(SHARED_LOG_DIR, trimmed_utf8(edit), log_dir_on_disk_);
            else if (pick.kind == win32::FolderPick::Kind::failed)
                shared_status(win32::folder_picker_failed_words(pick.reason), TextStyle::error);
            return true;
        }
        case ids::CHARACTER_COMBO:
            if (code == CBN_SELENDOK) {
                const LRESULT sel = SendMessageW(from, CB_GETCURSEL, 0, 0);
                if (sel >= 0) {
                    wchar_t buf[512] = {};
                    // Reads the item only when its text plus the terminating null fits the
                    // 512-character buffer.
                    if (SendMessageW(from, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < 511) {
                        SendMessageW(from, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
                        apply_shared_text(SHARED_CHARACTER, win32::to_utf8(buf), character_on_disk_);
                    }
                }
            }
            return true;
        case ids::UNLOCK:
            // Also guarded by `building`, since reload_shared() ticks this box itself.
            if (!ctl().building) write_shared_value(SHARED_UNLOCKED, Json(ctl().check_value(from)));
            return true;
        case ids::AUTOSTART: on_autostart(from); return true;
        case ids::CHECK_UPDATES: {
            {
                const std::lock_guard lock(shell().settings_lock());
                shell().settings().check_updates_weekly = ctl().check_value(from);
            }
            (void)shell().save_settings();
            return true;
        }
        case ids::UPDATE_BUTTON:
            // The button stays disabled until show_update() reports the outcome, which prevents
            // overlapping checks.
            EnableWindow(from, FALSE);
            ctl().set_label(item(ids::UPDATE_WORDS), "asking the page…", theme::INK_HEX);
            shell().check_updates_now();
            return true;
        case ids::LINK_NOTES: open_link(notes_link_); return true;
        case ids::LINK_DOWNLOAD: open_link(download_link_); return true;
        case ids::REPORT_BUTTON: save_report(); return true;
        default: return false;
    }
}

// Enter applies the shared field it is typed in; on a checkbox it ticks.
void PackSection::enter(HWND focus) {
    // Focus on the combo's own edit child counts as focus on the combo.
    HWND log_edit = item(ids::LOG_DIR_EDIT);
    HWND combo = item(ids::CHARACTER_COMBO);
    if (focus == log_edit) {
        apply_shared_text(SHARED_LOG_DIR, trimmed_utf8(log_edit), log_dir_on_disk_);
    } else if (focus == combo || IsChild(combo, focus)) {
        apply_shared_text(SHARED_CHARACTER, trimmed_utf8(combo), character_on_disk_);
    } else if (focus && ctl().is_check(focus)) {
        ctl().toggle_check(focus);
    }
}

}  // namespace vessik::pack::settings_ui
