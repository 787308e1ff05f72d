#pragma once
// The report zip a player sends when the tracker does not read for him: the game window
// exactly as the tracker captures it, the settings file, the status line of the moment,
// the learned pictures and a small manifest. Written whole into <state>/reports; nothing
// is sent anywhere. A missing piece is listed in the manifest rather than failing the
// report: a report that says "no frame" is still a report. Opening the folder afterwards
// is the shell's business.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buff_tracker/learned_rows.hpp"
#include "buff_tracker/settings.hpp"
#include "imaging/image.hpp"
#include "base/result.hpp"
#include "overlay_common/local_time.hpp"
#include "screen_reading/capture_view.hpp"

namespace vessik::buff_tracker {

inline constexpr std::string_view REPORTS_FOLDER = "reports";

// One learned picture: stored in the zip as "<folder>/<file>".
struct ReportPicture {
    std::string folder;
    std::string file;
    std::filesystem::path source;
};

struct ReportInfo {
    std::string character;
    double stored_ui_scale = 0.0;
    std::optional<std::array<int, 4>> client_rect;  // left, top, width, height on screen
    std::string capture_backend;                    // "print_window" or "window_dc"
    // Where frame.png came from: "print_window" (the reference render) or the backend in
    // force when that render was unusable; empty reads as "print_window".
    std::string frame_source;
    std::optional<double> windows_display_scale;
};

// The frame a report carries and which capture it came from.
struct ReportFrame {
    std::optional<imaging::RgbImage> image;  // none: the game could not be seen
    std::string source;                      // "print_window" or "window_dc"; empty without image
};

// Whether a PrintWindow render shows the game: none (the port refuses a render that left its
// bitmap untouched, as Wine's across processes), an empty picture or an all-black one (some
// games draw nothing into PrintWindow on Windows) does not.
bool render_usable(const std::optional<imaging::RgbImage>& render);

// The report's frame: the reference render when it is usable, else the whole window from
// the backend in force when that is window_dc (the path the reads really use), else none.
ReportFrame take_report_frame(screen::CapturePort& port, std::string_view backend_in_force);

// "YYYY-MM-DD_HHMMSS"
std::string report_stamp(LocalTime t);
// "report_<stamp>.zip"
std::string report_file_name(LocalTime t);


// The character's own-row, mana-row and healing-row pictures, in that order (the unnamed
// files when no character is named), whether learned or not.
std::vector<ReportPicture> learned_pictures(const std::filesystem::path& state_dir, std::string_view character);

// Writes <destination>/report_<stamp>.zip (a report of the same second replaces the
// earlier one) and returns its path. `frame` is the reference capture of the whole game
// window, or none when the game could not be seen. Fails only when the folder or the
// zip cannot be written.
Result<std::filesystem::path> write_report(const std::filesystem::path& destination,
                                                    const imaging::RgbImage* frame,
                                                    const std::filesystem::path& settings_file,
                                                    std::string_view status_line,
                                                    const std::vector<ReportPicture>& pictures,
                                                    const ReportInfo& info, LocalTime written);

// The report of a running tracker: into <state_dir>/reports, with its settings file, the
// current character's pictures and the manifest values taken from `settings`.
Result<std::filesystem::path> save_report(const std::filesystem::path& state_dir, const Settings& settings,
                                                   const imaging::RgbImage* frame,
                                                   std::optional<std::array<int, 4>> client_rect,
                                                   std::string_view capture_backend,
                                                   std::optional<double> windows_display_scale,
                                                   std::string_view status_line, LocalTime written);
// The same with a frame that says where it came from.
Result<std::filesystem::path> save_report(const std::filesystem::path& state_dir, const Settings& settings,
                                                   const ReportFrame& frame,
                                                   std::optional<std::array<int, 4>> client_rect,
                                                   std::string_view capture_backend,
                                                   std::optional<double> windows_display_scale,
                                                   std::string_view status_line, LocalTime written);

}  // namespace vessik::buff_tracker
