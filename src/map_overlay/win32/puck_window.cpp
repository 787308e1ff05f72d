/*
 * Builds and drives the puck window. The icon is loaded once from the data folder, and refresh
 * redraws the puck's picture only when the marker's key changes. show places that picture through
 * the callbacks and hands it to a PictureWindow. A FrameDrag bound in create turns every press
 * into a move-mode drag: each step adds the pointer offset to the position read at the press, the
 * drag saves once at commit, and a plain click restores the map. show and hide do nothing until
 * create has succeeded.
 */
#include "map_overlay/win32/puck_window.hpp"

#include <any>
#include <utility>

#include "base/utf8.hpp"
#include "imaging/png_io.hpp"
#include "overlay_common/frame_drag.hpp"
#include "win32/errors.hpp"
#include "win32/text.hpp"
#include "win32/work_area.hpp"

namespace vessik::map {
namespace {

const Logger& puck_log() {
    static const Logger log("map_overlay.app");
    return log;
}

}  // namespace

std::optional<imaging::RgbaImage> load_puck_icon(const std::filesystem::path& data_dir) {
    const std::filesystem::path path = data_dir / path_from_utf8(PUCK_ICON_PATH);
    auto icon = imaging::read_image_rgba(path);
    // A missing or unreadable icon is logged as a warning, and the puck is drawn without one.
    if (!icon.ok()) {
        puck_log().warning("the puck's icon could not be read (" + icon.error() + "); drawing it without");
        return std::nullopt;
    }
    return std::move(icon).value();
}

PuckWindow::PuckWindow(std::optional<imaging::RgbaImage> icon, imaging::Font font, PuckCallbacks callbacks)
    : icon_(std::move(icon)), font_(std::move(font)), callbacks_(std::move(callbacks)) {}

PuckWindow::~PuckWindow() = default;

std::string PuckWindow::create(HWND main_window) {
    auto window = std::make_unique<win32::PictureWindow<PuckClass>>();
    // Opaque: the whole square is the puck, and a click anywhere on it counts.
    if (std::string failure = window->create(win32::to_wide(PUCK_TITLE), main_window,
                                             win32::LayeredLook{LWA_ALPHA, 0, 255}, IDC_HAND);
        !failure.empty())
        return failure;
    // hit_test always answers MODE_MOVE, so a press anywhere on the puck can start a drag.
    // read_origin keeps the position at the press, and each step sets that start plus the total
    // offset: dragging 10 right and 4 up from (500, 300) sets (510, 296).
    window->drag.emplace(FrameDrag(MapDragCallbacks{
        .hit_test = [](int, int) { return std::string(MODE_MOVE); },
        .read_origin = [this](const std::string&) -> DragOrigin {
            return callbacks_.position ? callbacks_.position() : PuckPosition{};
        },
        .apply =
            [this](const std::string&, const DragOrigin& origin, int dx, int dy) {
                const auto start = std::any_cast<PuckPosition>(origin);
                if (callbacks_.set_position) callbacks_.set_position(PuckPosition{start.x + dx, start.y + dy});
                show();
            },
        .moved = [](const std::string&) {},
        .commit =
            [this](const std::string&) {
                if (callbacks_.save) callbacks_.save();
            },
        .on_click =
            [this](int, int, const std::string&) {
                if (callbacks_.on_restore) callbacks_.on_restore();
            },
    }));
    // The window is kept only once its drag is bound, so a failed create leaves window_ empty.
    window_ = std::move(window);
    return {};
}

void PuckWindow::refresh(const std::optional<MarkerState>& marker) {
    std::optional<PuckKey> key = puck_key(marker);
    // key_ without a value means nothing has been drawn yet. Once a picture is drawn, the same key
    // reuses it, and so does no marker twice in a row.
    if (key_ && *key_ == key && picture_) return;
    picture_ = share(render_puck(icon_, marker, font_));
    key_ = std::move(key);
}

void PuckWindow::show() noexcept {
    if (!window_) return;
    win32::run_guarded(puck_log(), "showing the puck", [&] {
        // Showing before any refresh draws the puck without a marker.
        if (!picture_) refresh(std::nullopt);
        const int w = picture_->width();
        const int h = picture_->height();
        PuckPosition at;
        // The place callback wins. Without it, the saved position is kept inside the nearest work
        // area for the picture's size.
        if (callbacks_.place) {
            at = callbacks_.place(w, h);
        } else {
            const PuckPosition saved = callbacks_.position ? callbacks_.position() : PuckPosition{};
            at = place_puck(saved.x, saved.y, w, h, win32::nearest_work_area(saved.x, saved.y, w, h));
        }
        // Grabbable: a tool window that never activates and is not click-through.
        window_->show(ShownPicture{at.x, at.y, picture_, true});
    });
}

void PuckWindow::hide() noexcept {
    // Skipped when the window was never created or is already hidden.
    if (window_ && window_->handle() != nullptr && IsWindowVisible(window_->handle()))
        ShowWindow(window_->handle(), SW_HIDE);
}

bool PuckWindow::shown() const noexcept { return window_ && window_->shown(); }

HWND PuckWindow::handle() const noexcept { return window_ ? window_->handle() : nullptr; }

}  // namespace vessik::map
