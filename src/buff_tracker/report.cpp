/*
 * Collects diagnostic material into a zip named from a local timestamp. take_report_frame grabs
 * one picture of the game client, preferring the print-window render and falling back to a
 * window-DC blit only when that backend is in force. write_report stores the frame, the settings
 * file, a status line and the learned row pictures. It records in an info.json manifest which
 * pieces were absent or unreadable, and writes that manifest last. The save_report overloads fill
 * a ReportInfo from Settings and forward through save_with, deriving every path from the state
 * folder.
 */
#include "buff_tracker/report.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "buff_tracker/version.hpp"
#include "imaging/file_bytes.hpp"
#include "imaging/png_io.hpp"
#include "imaging/zip_writer.hpp"
#include "overlay_common/json_text.hpp"

namespace fs = std::filesystem;

namespace vessik::buff_tracker {
namespace {

using vessik::Result;

struct StampParts {
    int year, month, day, hour, minute, second;
};

StampParts parts_of(LocalTime t) {
    using namespace std::chrono;
    // The time is split at its day start: the date comes from the floored day and the clock time
    // from what remains.
    const auto day_start = floor<days>(t);
    const year_month_day ymd{day_start};
    const hh_mm_ss<seconds> hms{t - day_start};
    return {int(ymd.year()),
            int(unsigned(ymd.month())),
            int(unsigned(ymd.day())),
            int(hms.hours().count()),
            int(hms.minutes().count()),
            int(hms.seconds().count())};
}

// The zip's own entry times follow the report's stamp, so every entry says when it was taken.
imaging::ZipTime zip_time_of(LocalTime t) {
    const StampParts p = parts_of(t);
    return {p.year, p.month, p.day, p.hour, p.minute, p.second};
}

// The bytes of a file we are about to store, or why not. A file that is not there is
// told apart from one that is there but cannot be read: the first is ordinary (never
// learned), the second is worth saying in the manifest.
struct Piece {
    // present separates "not there" from "there but unreadable"; error is set only in the second
    // case.
    bool present = false;
    std::vector<std::uint8_t> bytes;
    std::string error;
};

Piece read_piece(const fs::path& path) {
    Piece piece;
    std::error_code ec;
    // Any status other than not_found counts as present, including a failed status query, and the
    // read then decides.
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return piece;
    piece.present = true;
    auto bytes = imaging::read_file_bytes(path);
    if (bytes.ok())
        piece.bytes = std::move(bytes.value());
    else
        piece.error = bytes.error();
    return piece;
}

Result<fs::path> fail(const fs::path& zip, const std::string& error) {
    // Every failure message names the zip being written, followed by the underlying reason.
    return Result<fs::path>::failure(fmt::format("could not write {}: {}", imaging::path_text(zip), error));
}

}  // namespace

bool render_usable(const std::optional<imaging::RgbImage>& render) {
    // An absent, empty or all-black render counts as unusable, which sends take_report_frame to
    // its fallback.
    if (!render || render->empty()) return false;
    const auto& pixels = render->pixels();
    return std::any_of(pixels.begin(), pixels.end(), [](imaging::Rgb p) { return p != imaging::Rgb{0, 0, 0}; });
}

ReportFrame take_report_frame(screen::CapturePort& port, std::string_view backend_in_force) {
    ReportFrame out;
    const std::optional<screen::ClientWindow> client = port.find_client();
    // No client window, or one with no area, gives an empty ReportFrame, which write_report
    // records as a missing frame.
    if (!client || client->width <= 0 || client->height <= 0) return out;
    std::optional<imaging::RgbImage> render = port.print_window(client->hwnd, client->width, client->height);
    if (render_usable(render)) {
        out.image = std::move(render);
        out.source = std::string(screen::BACKEND_PRINT_WINDOW);
        return out;
    }
    // On the print_window backend there is no other path: the reads saw this same render.
    if (backend_in_force != screen::BACKEND_WINDOW_DC) return out;
    std::optional<imaging::RgbImage> whole = port.blit_window_rect(client->hwnd, 0, 0, client->width, client->height);
    // The blit is used only when it matches the client size exactly.
    if (!whole || whole->width() != client->width || whole->height() != client->height) return out;
    out.image = std::move(whole);
    out.source = std::string(screen::BACKEND_WINDOW_DC);
    return out;
}

std::string report_stamp(LocalTime t) {
    const StampParts p = parts_of(t);
    // Fields are zero-padded, four digits for the year and two for the rest, with date and time
    // joined by an underscore. The same text names the zip and fills the manifest's written field.
    return fmt::format("{:04d}-{:02d}-{:02d}_{:02d}{:02d}{:02d}", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

std::string report_file_name(LocalTime t) { return "report_" + report_stamp(t) + ".zip"; }

std::vector<ReportPicture> learned_pictures(const fs::path& state_dir, std::string_view character) {
    std::vector<ReportPicture> pictures;
    // There is one entry per kind, in the order own row, mana row, healing row. Each is listed
    // whether or not its cache file exists, and write_report sorts out which were never learned.
    for (const PictureKind* kind : {&OWN_ROW_PICTURES, &MANA_ROW_PICTURES, &HEAL_ROW_PICTURES}) {
        const fs::path source = cache_path(state_dir, *kind, character);
        // The file name is plain ASCII by construction, so the entry name is too.
        pictures.push_back({std::string(kind->folder), picture_file_name(character, kind->unnamed_file), source});
    }
    return pictures;
}

Result<fs::path> write_report(const fs::path& destination, const imaging::RgbImage* frame,
                              const fs::path& settings_file, std::string_view status_line,
                              const std::vector<ReportPicture>& pictures, const ReportInfo& info, LocalTime written) {
    const std::string stamp = report_stamp(written);
    const fs::path zip_path = destination / report_file_name(written);
    const imaging::ZipTime when = zip_time_of(written);

    std::error_code ec;
    // Directories are made before the zip is opened; an existing folder is not an error.
    fs::create_directories(destination, ec);
    if (ec) return fail(zip_path, ec.message());

    auto created = imaging::ZipWriter::create(zip_path);
    if (!created.ok()) return fail(zip_path, created.error());
    imaging::ZipWriter zip = std::move(created.value());

    // missing collects a note for each piece left out and goes into the manifest at the end.
    Json missing = Json::array();
    std::optional<std::array<int, 2>> frame_size;

    // A missing or empty frame is noted rather than failing the report, but any encoding or zip
    // error aborts the whole write.
    if (frame && !frame->empty()) {
        auto png = imaging::encode_png(*frame);
        if (!png.ok()) return fail(zip_path, png.error());
        if (auto s = zip.add("frame.png", png.value(), when); !s.ok()) return fail(zip_path, s.error());
        frame_size = std::array<int, 2>{frame->width(), frame->height()};
    } else {
        missing.push_back("frame.png (couldn't see the Vessik window)");
    }

    const Piece settings = read_piece(settings_file);
    // There are three outcomes: the file is stored, noted with its read error, or noted as absent.
    if (settings.present && settings.error.empty()) {
        if (auto s = zip.add("settings.json", settings.bytes, when); !s.ok()) return fail(zip_path, s.error());
    } else if (settings.present) {
        missing.push_back("settings.json (" + settings.error + ")");
    } else {
        missing.push_back("settings.json");
    }

    if (auto s = zip.add("status.txt", std::string(status_line) + "\n", when); !s.ok())
        return fail(zip_path, s.error());

    for (const ReportPicture& picture : pictures) {
        const std::string name = picture.folder + "/" + picture.file;
        const Piece piece = read_piece(picture.source);
        if (!piece.present) {
            missing.push_back(name + " (not learned)");
        } else if (!piece.error.empty()) {
            missing.push_back(name + " (" + piece.error + ")");
        } else if (auto s = zip.add(name, piece.bytes, when); !s.ok()) {
            return fail(zip_path, s.error());
        }
    }

    // The manifest comes after every other entry so that its missing list is complete.
    Json manifest = Json::object();
    manifest["app"] = fmt::format("Buff Tracker v{}", PROGRAM_VERSION);
    manifest["character"] = info.character;
    manifest["stored_ui_scale"] = info.stored_ui_scale;
    manifest["client_rect"] = info.client_rect ? Json(*info.client_rect) : Json(nullptr);
    manifest["capture_backend"] = info.capture_backend;
    manifest["written"] = stamp;
    manifest["windows_display_scale"] =
        info.windows_display_scale ? Json(*info.windows_display_scale) : Json(nullptr);
    if (frame_size) {
        manifest["frame_size"] = *frame_size;
        // frame_source falls back to the print-window name when none was given.
        manifest["frame_source"] =
            info.frame_source.empty() ? std::string(screen::BACKEND_PRINT_WINDOW) : info.frame_source;
    }
    manifest["missing"] = std::move(missing);
    if (auto s = zip.add("info.json", to_json_text(manifest), when); !s.ok()) return fail(zip_path, s.error());

    // finish must succeed before the path is returned as the report.
    if (auto s = zip.finish(); !s.ok()) return fail(zip_path, s.error());
    return zip_path;
}

namespace {

// Builds the ReportInfo from the settings and capture details and puts the zip in the state
// folder's REPORTS_FOLDER, reading the settings file and learned pictures from that same folder.
Result<fs::path> save_with(const fs::path& state_dir, const Settings& settings, const imaging::RgbImage* frame,
                           std::string_view frame_source, std::optional<std::array<int, 4>> client_rect,
                           std::string_view capture_backend, std::optional<double> windows_display_scale,
                           std::string_view status_line, LocalTime written) {
    ReportInfo info;
    info.character = settings.character;
    info.stored_ui_scale = settings.ui_scale;
    info.client_rect = client_rect;
    info.capture_backend = std::string(capture_backend);
    info.frame_source = std::string(frame_source);
    info.windows_display_scale = windows_display_scale;
    return write_report(state_dir / REPORTS_FOLDER, frame, state_dir / SETTINGS_FILE_NAME, status_line,
                        learned_pictures(state_dir, settings.character), info, written);
}

}  // namespace

Result<fs::path> save_report(const fs::path& state_dir, const Settings& settings, const imaging::RgbImage* frame,
                             std::optional<std::array<int, 4>> client_rect, std::string_view capture_backend,
                             std::optional<double> windows_display_scale, std::string_view status_line,
                             LocalTime written) {
    // This overload takes a bare image and records its source as the print-window backend.
    return save_with(state_dir, settings, frame, screen::BACKEND_PRINT_WINDOW, client_rect, capture_backend,
                     windows_display_scale, status_line, written);
}

Result<fs::path> save_report(const fs::path& state_dir, const Settings& settings, const ReportFrame& frame,
                             std::optional<std::array<int, 4>> client_rect, std::string_view capture_backend,
                             std::optional<double> windows_display_scale, std::string_view status_line,
                             LocalTime written) {
    // An empty ReportFrame passes a null frame, which write_report notes as missing.
    return save_with(state_dir, settings, frame.image ? &*frame.image : nullptr, frame.source, client_rect,
                     capture_backend, windows_display_scale, status_line, written);
}

}  // namespace vessik::buff_tracker
