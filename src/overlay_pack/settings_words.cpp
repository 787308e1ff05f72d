/*
 * Builds the settings window's words from plain values: each function takes states, versions or
 * names and gives back the text or style to show, touching no window or file. The local helpers
 * join and trimmed do the string work several of them share. row_state and update_view each choose
 * one case and fill a struct whose fields the window reads. Nothing is kept between calls, so they
 * may be called in any order.
 */
#include "overlay_pack/settings_words.hpp"

#include "overlay_pack/app_table.hpp"

namespace vessik::pack {

namespace {

// Puts sep only between parts: {"a", "b"} with ", " gives "a, b", one part gives it alone, and no
// parts give "".
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Gives a view into s, so s must outlive the result; an all-blank or empty s gives an empty view,
// and " Bob\n" gives "Bob".
std::string_view trimmed(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

}  // namespace

// A version of "1.2" gives "v1.2"; any failed read gives "v?" with no reason.
std::string version_text(const Result<std::string>& version) {
    return version ? "v" + *version : std::string("v?");
}

// The names keep the order apps_with_shared gives them; the unlock key's extra words are added
// even when no overlay is named.
std::string reach_note(std::string_view shared_key) {
    std::vector<std::string> names;
    for (const App* app : apps_with_shared(shared_key)) names.push_back(app->name);
    std::string out = "reaches: " + (names.empty() ? std::string("none") : join(names, ", "));
    if (shared_key == SHARED_UNLOCKED) out += " — the others are always draggable, or moved from their own cog";
    return out;
}

// The folder request goes before the closing full stop, so the sentence ends in "." either way.
std::string no_characters_note(bool folder_empty) {
    std::string out =
        "No characters found yet. In the game, type  /display hotkeys  once on each character — that "
        "writes the file this list is built from. Then come back here";
    if (folder_empty) out += " and pick the game's log folder above";
    return out + ".";
}

// Cases are tried in order: running wins even when a stop or start error is also recorded.
RowState row_state(const ChildState& state, std::string_view version) {
    RowState row;
    if (state.running) {
        row.kind = RowKind::running;
        row.text = "running · " + std::string(version);
        // Started again after a crash: the row says so, with the time, until the player's own start.
        if (!state.notice.empty()) row.text += " · " + state.notice_time + " " + state.notice;
        row.style = TextStyle::good;
        row.dimmed = false;
    } else if (!state.stopped_by_pack && (state.has_process || !state.start_error.empty())) {
        const std::string why = reason(state);
        row.kind = RowKind::stopped;
        row.text = "stopped · " + (why.empty() ? std::string(version) : why);
        row.style = TextStyle::error;
        row.dimmed = false;
    } else {
        row.kind = RowKind::off;
        row.text = "off · " + std::string(version);
        row.style = TextStyle::note;
        row.dimmed = true;
    }
    return row;
}

// An empty list gives an empty text whatever job_error holds, so the window can hide the note.
std::string guard_note(const std::vector<std::string>& unguarded_names, std::string_view job_error) {
    if (unguarded_names.empty()) return {};
    return "Not under the pack's kill-guard: " + join(unguarded_names, ", ") +
           " — they would stay open if the pack were killed hard. (" + std::string(job_error) + ")";
}

std::string header_subtitle(std::string_view version_label, int running, int total) {
    return std::string(version_label) + "  ·  " + std::to_string(running) + " of " + std::to_string(total) +
           " overlays running";
}

// The name is trimmed first, so a name of only blanks gives "pick character    switch".
std::string pill_text(std::string_view character) {
    const std::string_view name = trimmed(character);
    return (name.empty() ? std::string("pick character") : std::string(name)) + "    switch";
}

// find gives npos when the label has no " (", and substr(0, npos) keeps the whole label: "Scale
// (all)" becomes "Scale", "Scale" stays "Scale".
std::string shared_saved_words(std::string_view label, const std::vector<std::string>& names) {
    const auto cut = label.find(" (");
    return std::string(label.substr(0, cut)) + " saved for: " + join(names, ", ") +
           " — restarted the ones that were running.";
}

std::string autostart_failed_words(std::string_view error) {
    return "Could not change the Windows startup entry: " + std::string(error);
}

// A failed version read shows "v? (<error>)" in place of the number.
std::string tab_title(std::string_view app_name, const Result<std::string>& version) {
    return std::string(app_name) + "  ·  v" + (version ? *version : "? (" + version.error() + ")");
}

std::string layout_heading(std::string_view character) {
    return "Layout for " + (character.empty() ? std::string("(no character chosen)") : std::string(character));
}

std::string tab_note(bool watches_settings) {
    return watches_settings ? "Changes are picked up within a second — no restart needed."
                            : "This overlay reads its settings when it starts — press Restart to apply after saving.";
}

// For example, written 2, not watching and a mode ended give "Saved 2 change(s). Restart to apply.
// Set up ended — ..."; 0 and no mode give "Nothing changed.".
std::string save_summary(std::size_t written, bool watches_settings, bool mode_ended) {
    std::string out;
    if (written > 0) {
        out = "Saved " + std::to_string(written) + " change(s).";
        if (!watches_settings) out += " Restart to apply.";
    }
    if (mode_ended) {
        if (!out.empty()) out += " ";
        out += "Set up ended — the overlay is learning your rows.";
    }
    return out.empty() ? std::string("Nothing changed.") : out;
}

std::string app_status_text(std::string_view status_text, bool running) {
    const std::string_view text = trimmed(status_text);
    if (!text.empty()) return std::string(text);
    return running ? "(no status yet)" : "(no status yet — is it running?)";
}

// The prefix match is case-sensitive; any other words, empty ones included, get the error style.
TextStyle hint_style(std::string_view words) {
    return words.starts_with("row found") ? TextStyle::good : TextStyle::error;
}

std::string report_saved_words(std::string_view path, std::size_t not_collected) {
    std::string out = "Saved: " + std::string(path);
    if (not_collected > 0)
        out += " (" + std::to_string(not_collected) + " thing(s) could not be collected — listed inside)";
    return out;
}

std::string report_failed_words(std::string_view error) {
    return "Could not save the report: " + std::string(error);
}

UpdateView update_view(const std::optional<Outcome>& outcome, bool manual, std::string_view local_version) {
    UpdateView view;
    if (!outcome) return view;
    const bool newer = outcome->kind == OutcomeKind::newer;
    // An automatic check that found nothing newer, even a failed one, leaves the default view: no
    // words, normal style, no links.
    if (!manual && !newer) return view;
    view.words = outcome->words(local_version);
    if (newer) {
        // The trailing dash leads into the links shown after the words.
        view.words += " —";
        view.style = TextStyle::good;
        view.show_links = true;
        view.notes_link = outcome->latest.notes;
        view.download_link = outcome->latest.download;
    } else {
        view.style = outcome->ok() ? TextStyle::good : TextStyle::error;
    }
    return view;
}

bool link_allowed(std::string_view address, std::string_view page_base) {
    if (page_base.empty() || !address.starts_with(page_base)) return false;
    // "https://host.evil" must not pass for "https://host".
    return address.size() == page_base.size() || address[page_base.size()] == '/';
}

}  // namespace vessik::pack
