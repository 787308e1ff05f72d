#include "screen_reading/capture_view.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>

namespace vessik::screen {
namespace {

// Set once on the GUI thread before any poll thread starts; atomic so a late reader on
// another thread is still well defined.
std::atomic<bool> fast_backend{false};

// The part of (x, y, w, h) on a width x height window, in 64-bit so that a box read from a
// damaged settings file cannot overflow.
struct Clamped {
    std::int64_t x0, y0, x1, y1;
    std::int64_t w() const { return std::max<std::int64_t>(0, x1 - x0); }
    std::int64_t h() const { return std::max<std::int64_t>(0, y1 - y0); }
};

Clamped clamp_to_window(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, int width, int height) {
    return {std::max<std::int64_t>(0, x), std::max<std::int64_t>(0, y), std::min<std::int64_t>(width, x + w),
            std::min<std::int64_t>(height, y + h)};
}

Region to_region(const Clamped& c) {
    return {static_cast<int>(c.x0), static_cast<int>(c.y0), static_cast<int>(c.w()), static_cast<int>(c.h())};
}

}  // namespace

std::string_view backend() { return fast_backend.load() ? BACKEND_WINDOW_DC : BACKEND_PRINT_WINDOW; }

void set_backend(std::string_view name) {
    if (name == BACKEND_PRINT_WINDOW) {
        fast_backend.store(false);
    } else if (name == BACKEND_WINDOW_DC) {
        fast_backend.store(true);
    } else {
        throw std::invalid_argument("unknown capture backend " + std::string(name));
    }
}

std::optional<Region> clip_region(const Region& box, int width, int height) {
    if (box.w <= 0 || box.h <= 0) return std::nullopt;
    const Clamped c = clamp_to_window(box.x, box.y, box.w, box.h, width, height);
    if (c.w() < 2 || c.h() < 2) return std::nullopt;
    const double on_window = static_cast<double>(c.w()) * static_cast<double>(c.h());
    const double whole = static_cast<double>(box.w) * static_cast<double>(box.h);
    if (on_window < MIN_REGION_ON_WINDOW * whole) return std::nullopt;
    return to_region(c);
}

std::optional<imaging::RgbImage> crop_region(const imaging::RgbImage& frame, const Region& box) {
    const std::optional<Region> r = clip_region(box, frame.width(), frame.height());
    if (!r) return std::nullopt;
    return imaging::crop(frame, imaging::Rect::from_size(r->x, r->y, r->w, r->h));
}

ClientView::ClientView(CapturePort& port, WindowHandle hwnd, int width, int height, std::string_view backend,
                       std::optional<imaging::RgbImage> frame)
    : port_(&port),
      hwnd_(hwnd),
      width_(width),
      height_(height),
      backend_(backend == BACKEND_WINDOW_DC ? BACKEND_WINDOW_DC : BACKEND_PRINT_WINDOW),
      frame_(std::move(frame)) {}

bool ClientView::ok() const {
    // A window_dc view is only handed out once the window was found and not minimised.
    if (backend_ == BACKEND_WINDOW_DC) return true;
    return frame_.has_value();
}

std::optional<imaging::RgbImage> ClientView::rect(int x, int y, int w, int h) const {
    // Clamped again here because BitBlt asked for pixels past the window's edge succeeds
    // and returns them black, and a black fragment would read as a clean result.
    const Clamped c = clamp_to_window(x, y, w, h, width_, height_);
    if (c.w() < 2 || c.h() < 2) return std::nullopt;
    const Region r = to_region(c);
    if (backend_ == BACKEND_WINDOW_DC) {
        std::optional<imaging::RgbImage> image = port_->blit_window_rect(hwnd_, r.x, r.y, r.w, r.h);
        if (!image || image->width() != r.w || image->height() != r.h) return std::nullopt;
        return image;
    }
    if (!frame_) return std::nullopt;
    const imaging::Rect area = imaging::intersect(imaging::Rect::from_size(r.x, r.y, r.w, r.h), frame_->bounds());
    if (area.width() < 2 || area.height() < 2) return std::nullopt;
    return imaging::crop(*frame_, area);
}

std::optional<imaging::RgbImage> ClientView::region(const Region& box) const {
    const std::optional<Region> r = clip_region(box, width_, height_);
    if (!r) return std::nullopt;
    return rect(r->x, r->y, r->w, r->h);
}

bool ClientView::region_fits(const Region& box) const { return clip_region(box, width_, height_).has_value(); }

std::optional<ClientView> open_client_view(CapturePort& port) {
    const std::optional<ClientWindow> client = port.find_client();
    if (!client || client->width <= 0 || client->height <= 0) return std::nullopt;
    const std::string_view in_force = backend();
    if (in_force == BACKEND_WINDOW_DC)
        return ClientView(port, client->hwnd, client->width, client->height, in_force, std::nullopt);
    std::optional<imaging::RgbImage> frame = port.print_window(client->hwnd, client->width, client->height);
    if (!frame || frame->empty()) return std::nullopt;
    return ClientView(port, client->hwnd, client->width, client->height, in_force, std::move(frame));
}

std::optional<imaging::RgbImage> capture_client(CapturePort& port) {
    const std::optional<ClientWindow> client = port.find_client();
    if (!client || client->width <= 0 || client->height <= 0) return std::nullopt;
    std::optional<imaging::RgbImage> frame = port.print_window(client->hwnd, client->width, client->height);
    if (!frame || frame->empty()) return std::nullopt;
    return frame;
}

}  // namespace vessik::screen
