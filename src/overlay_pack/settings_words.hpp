#pragma once
// What the settings window says: every sentence and status it shows, and the style each is
// shown in, worked out from plain values so the window only puts them on screen.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "overlay_pack/launcher.hpp"
#include "overlay_pack/update_check.hpp"

namespace vessik::pack {

enum class TextStyle { normal, note, good, error };

// "v<version>", or "v?" when the version file could not be read.
std::string version_text(const Result<std::string>& version);

// "reaches: <names>" of the overlays that carry the shared key ("reaches: none"); for the
// unlock key followed by the words that the others move by themselves.
std::string reach_note(std::string_view shared_key);

// The character note when the log folder holds no hotkeys dump; asks for the folder when
// none is set.
std::string no_characters_note(bool folder_empty);

// An overlay's line on the Pack tab.
enum class RowKind { running, stopped, off };
struct RowState {
    RowKind kind = RowKind::off;
    std::string text;
    TextStyle style = TextStyle::note;
    bool dimmed = true;
};
// A start that failed or a process that ended without the pack stopping it is "stopped",
// never grey. One the pack started again after a crash says so after its version, with the
// time: "running · v1.2 · 14:03 <overlay> stopped unexpectedly and was restarted".
RowState row_state(const ChildState& state, std::string_view version_text);

// The running overlays outside the kill-guard job; empty when there are none.
std::string guard_note(const std::vector<std::string>& unguarded_names, std::string_view job_error);

// "<version label>  ·  <n> of <m> overlays running"
std::string header_subtitle(std::string_view version_label, int running, int total);

// The header pill's text: the character, or "pick character", then "    switch".
std::string pill_text(std::string_view character);

// After a shared value was written: "<label up to ' ('> saved for: <names> — restarted ...".
std::string shared_saved_words(std::string_view label, const std::vector<std::string>& names);
std::string autostart_failed_words(std::string_view error);

// An overlay tab's title and its note.
std::string tab_title(std::string_view app_name, const Result<std::string>& version);
std::string tab_note(bool watches_settings);
// The heading over an overlay tab's per-character fields: "Layout for <character>", or
// "Layout for (no character chosen)" while the file names none.
std::string layout_heading(std::string_view character);

// The status line after Save: "Saved <n> change(s)." (" Restart to apply." when the overlay
// reads its file only at start), "Set up ended — ..." when a mode was ended, both joined by a
// blank, or "Nothing changed.".
std::string save_summary(std::size_t written, bool watches_settings, bool mode_ended);

inline constexpr std::string_view ACTION_DONE_WORDS = "Done.";
inline constexpr std::string_view MODE_ON_WORDS = "Placing — look for the Done button beside the overlay.";
inline constexpr std::string_view MODES_FALLBACK_HINT = "A Done button appears next to the overlay while you place things.";

// The app status line: the status file's text trimmed, or what its absence means.
std::string app_status_text(std::string_view status_text, bool running);

// A field hint's style: good news only when the row was found.
TextStyle hint_style(std::string_view words);

std::string report_saved_words(std::string_view path, std::size_t not_collected);
std::string report_failed_words(std::string_view error);

// What the update row shows for an outcome.
struct UpdateView {
    std::string words;
    TextStyle style = TextStyle::normal;
    bool show_links = false;
    std::string notes_link;
    std::string download_link;
};
// No outcome, or an automatic one that is not "newer": nothing shown.
UpdateView update_view(const std::optional<Outcome>& outcome, bool manual, std::string_view local_version);

// Whether a link may be opened: only addresses on the update page's own base.
bool link_allowed(std::string_view address, std::string_view page_base);

}  // namespace vessik::pack
