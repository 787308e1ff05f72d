/*
 * Works out DPI awareness and DPI-correct system measures on any Windows version by calling
 * through a table of entry points looked up once from user32 and shcore. Each public function
 * comes in two forms: one takes a DpiEntryPoints, so its decisions can be driven by any table, and
 * one passes the process-wide table from system_dpi_entry_points. Where a ...ForDpi call is
 * missing, the plain call is used and its answer scaled from the system DPI with MulDiv;
 * system_dpi never returns 0, so that scaling never divides by zero.
 */
#include "win32/display_scaling.hpp"

#include <fmt/format.h>

#include "overlay_common/display.hpp"
#include "win32/handles.hpp"

namespace vessik::win32 {
namespace {

template <typename F>
F lookup(HMODULE module, const char* name) {
    // A library that failed to load leaves every entry taken from it null, just as a missing
    // export does.
    if (module == nullptr) return nullptr;
    // GetProcAddress returns a generic function pointer; the table states each real type.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string already_set(const DpiEntryPoints& calls) {
    // Reports what the awareness already is, as read back, since the declaration itself was
    // refused.
    return fmt::format("already set ({})", awareness_name(dpi_awareness(calls)));
}

// The screen's DPI as the oldest call says it; 0 when it cannot.
UINT screen_dpi() noexcept {
    const WindowDc screen = WindowDc::screen();
    if (!screen) return 0;
    const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
    return dpi > 0 ? static_cast<UINT>(dpi) : 0;
}

// MulDiv rounds to nearest: 17 pixels at 144 DPI over a 96 system DPI is 25.5, giving 26.
int scaled_from_system(int value, UINT dpi, UINT system) noexcept {
    return MulDiv(value, static_cast<int>(dpi), static_cast<int>(system));
}

void scale_font(LOGFONTW& font, UINT dpi, UINT system) noexcept {
    font.lfHeight = scaled_from_system(font.lfHeight, dpi, system);
    // lfHeight keeps its sign, so a character height of -12 at 120 over 96 becomes -15; an lfWidth
    // of 0 stays 0.
    font.lfWidth = scaled_from_system(font.lfWidth, dpi, system);
}

}  // namespace

const DpiEntryPoints& system_dpi_entry_points() {
    // Built once on first use; a function-local static is initialised under the language's
    // thread-safe guard, so concurrent first callers share one table.
    static const DpiEntryPoints calls = [] {
        DpiEntryPoints c;
        // Loaded from the system folder only, and kept for the process's life.
        const HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        c.set_process_dpi_awareness_context =
            lookup<decltype(c.set_process_dpi_awareness_context)>(user32,
                                                                  "SetProcessDpiAwarenessContext");
        c.set_process_dpi_awareness =
            lookup<decltype(c.set_process_dpi_awareness)>(shcore, "SetProcessDpiAwareness");
        c.set_process_dpi_aware =
            lookup<decltype(c.set_process_dpi_aware)>(user32, "SetProcessDPIAware");
        c.get_thread_dpi_awareness_context =
            lookup<decltype(c.get_thread_dpi_awareness_context)>(user32,
                                                                 "GetThreadDpiAwarenessContext");
        c.get_awareness_from_dpi_awareness_context =
            lookup<decltype(c.get_awareness_from_dpi_awareness_context)>(
                user32, "GetAwarenessFromDpiAwarenessContext");
        c.get_dpi_for_window = lookup<decltype(c.get_dpi_for_window)>(user32, "GetDpiForWindow");
        c.get_dpi_for_system = lookup<decltype(c.get_dpi_for_system)>(user32, "GetDpiForSystem");
        c.get_system_metrics_for_dpi =
            lookup<decltype(c.get_system_metrics_for_dpi)>(user32, "GetSystemMetricsForDpi");
        c.system_parameters_info_for_dpi =
            lookup<decltype(c.system_parameters_info_for_dpi)>(user32, "SystemParametersInfoForDpi");
        c.adjust_window_rect_ex_for_dpi =
            lookup<decltype(c.adjust_window_rect_ex_for_dpi)>(user32, "AdjustWindowRectExForDpi");
        return c;
    }();
    return calls;
}

std::string declare_dpi_awareness(const DpiEntryPoints& calls) {
    if (calls.set_process_dpi_awareness_context != nullptr) {
        // Cleared first so a stale last error from earlier code is not read as ERROR_ACCESS_DENIED
        // after a failure that sets no error.
        SetLastError(0);
        if (calls.set_process_dpi_awareness_context(PER_MONITOR_AWARE_V2_CONTEXT)) {
            return "per-monitor v2";
        }
        // Access denied: the awareness was fixed already (an earlier declaration, or the
        // first window). Any other failure (an older build that lacks the v2 context) goes on.
        if (GetLastError() == ERROR_ACCESS_DENIED) return already_set(calls);
    }
    if (calls.set_process_dpi_awareness != nullptr) {
        const HRESULT result = calls.set_process_dpi_awareness(PROCESS_PER_MONITOR_DPI_AWARE_LEVEL);
        if (result == S_OK) return "per-monitor";
        if (result == ACCESS_DENIED_RESULT) return already_set(calls);
    }
    if (calls.set_process_dpi_aware != nullptr && calls.set_process_dpi_aware()) return "system";
    return "unavailable — this Windows has none of the DPI-awareness calls; running unaware";
}

std::string declare_dpi_awareness() { return declare_dpi_awareness(system_dpi_entry_points()); }

std::optional<int> dpi_awareness(const DpiEntryPoints& calls) {
    if (calls.get_thread_dpi_awareness_context == nullptr ||
        calls.get_awareness_from_dpi_awareness_context == nullptr) {
        return std::nullopt;
    }
    const HANDLE context = calls.get_thread_dpi_awareness_context();
    if (context == nullptr) return std::nullopt;
    const int level = calls.get_awareness_from_dpi_awareness_context(context);
    if (level < 0) return std::nullopt;  // DPI_AWARENESS_INVALID
    return level;
}

std::optional<int> dpi_awareness() { return dpi_awareness(system_dpi_entry_points()); }

UINT window_dpi(HWND window, const DpiEntryPoints& calls) noexcept {
    if (calls.get_dpi_for_window != nullptr && window != nullptr) {
        // GetDpiForWindow answers 0 for an invalid window, which falls through to the screen's DPI
        // rather than being returned.
        if (const UINT dpi = calls.get_dpi_for_window(window); dpi != 0) return dpi;
    }
    // Before Windows 10 1607 every window is drawn at the screen's DPI.
    if (const UINT dpi = screen_dpi(); dpi != 0) return dpi;
    return USER_DEFAULT_SCREEN_DPI;
}

UINT window_dpi(HWND window) noexcept { return window_dpi(window, system_dpi_entry_points()); }

UINT system_dpi(const DpiEntryPoints& calls) noexcept {
    if (calls.get_dpi_for_system != nullptr) {
        if (const UINT dpi = calls.get_dpi_for_system(); dpi != 0) return dpi;
    }
    if (const UINT dpi = screen_dpi(); dpi != 0) return dpi;
    return USER_DEFAULT_SCREEN_DPI;
}

UINT system_dpi() noexcept { return system_dpi(system_dpi_entry_points()); }

int system_metric(int index, UINT dpi, const DpiEntryPoints& calls) noexcept {
    // A dpi of 0 means the system DPI, so callers without a window can pass 0.
    if (dpi == 0) dpi = system_dpi(calls);
    if (calls.get_system_metrics_for_dpi != nullptr) return calls.get_system_metrics_for_dpi(index, dpi);
    // For example SM_CXVSCROLL of 17 at a 96 system DPI becomes 26 when asked at 144.
    return scaled_from_system(GetSystemMetrics(index), dpi, system_dpi(calls));
}

int system_metric(int index, UINT dpi) noexcept { return system_metric(index, dpi, system_dpi_entry_points()); }

std::optional<NONCLIENTMETRICSW> nonclient_metrics(UINT dpi, const DpiEntryPoints& calls) noexcept {
    if (dpi == 0) dpi = system_dpi(calls);
    NONCLIENTMETRICSW m{};
    // cbSize must be set before either call; it tells the system which size of the structure it is
    // filling.
    m.cbSize = sizeof m;
    if (calls.system_parameters_info_for_dpi != nullptr) {
        if (!calls.system_parameters_info_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0, dpi)) return std::nullopt;
        return m;
    }
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return std::nullopt;
    const UINT system = system_dpi(calls);
    // At the system DPI the plain answer is already right and is returned unscaled.
    if (dpi == system) return m;
    // Every size field of the structure and each of its five fonts is scaled from the system DPI
    // to dpi.
    for (int* size : {&m.iBorderWidth, &m.iScrollWidth, &m.iScrollHeight, &m.iCaptionWidth, &m.iCaptionHeight,
                      &m.iSmCaptionWidth, &m.iSmCaptionHeight, &m.iMenuWidth, &m.iMenuHeight, &m.iPaddedBorderWidth})
        *size = scaled_from_system(*size, dpi, system);
    for (LOGFONTW* font : {&m.lfCaptionFont, &m.lfSmCaptionFont, &m.lfMenuFont, &m.lfStatusFont, &m.lfMessageFont})
        scale_font(*font, dpi, system);
    return m;
}

std::optional<NONCLIENTMETRICSW> nonclient_metrics(UINT dpi) noexcept {
    return nonclient_metrics(dpi, system_dpi_entry_points());
}

bool adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style, UINT dpi, const DpiEntryPoints& calls) noexcept {
    if (dpi == 0) dpi = system_dpi(calls);
    if (calls.adjust_window_rect_ex_for_dpi != nullptr)
        return calls.adjust_window_rect_ex_for_dpi(&rect, style, FALSE, ex_style, dpi) != FALSE;
    RECT grown = rect;
    if (!AdjustWindowRectEx(&grown, style, FALSE, ex_style)) return false;
    // The frame's width on each side, scaled; the client rectangle itself stays.
    const UINT system = system_dpi(calls);
    // Each side's frame is measured at the system DPI and scaled alone: a client rectangle
    // {0,0,800,600} grown to {-8,-31,808,608} at 96 becomes {-12,-47,812,612} at 144, since 31
    // scaled is 46.5, rounded to 47.
    rect.left -= scaled_from_system(rect.left - grown.left, dpi, system);
    rect.top -= scaled_from_system(rect.top - grown.top, dpi, system);
    rect.right += scaled_from_system(grown.right - rect.right, dpi, system);
    rect.bottom += scaled_from_system(grown.bottom - rect.bottom, dpi, system);
    return true;
}

bool adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style, UINT dpi) noexcept {
    return adjust_window_rect(rect, style, ex_style, dpi, system_dpi_entry_points());
}

std::optional<double> system_display_scale(const DpiEntryPoints& calls) noexcept {
    // Unlike system_dpi there is no fallback to the screen's DPI here: without GetDpiForSystem the
    // scale is unknown.
    if (calls.get_dpi_for_system == nullptr) return std::nullopt;
    return display_scale_from_dpi(calls.get_dpi_for_system());
}

std::optional<double> system_display_scale() noexcept { return system_display_scale(system_dpi_entry_points()); }

std::string declare_dpi_awareness_log_line() {
    // The declaration must come before the read-back, so the name logged in parentheses shows the
    // awareness that took effect.
    const std::string declared = declare_dpi_awareness();
    return fmt::format("DPI awareness: {} (reads back: {})", declared,
                       awareness_name(dpi_awareness()));
}

}  // namespace vessik::win32
