/*
 * Gathers what the pack report takes from the system. The first part is a picture of the game
 * window, found by its exact title; three capture routes are tried in turn and the result is
 * encoded as PNG. The second part is a machine description: the Windows version read through
 * ntdll, the toolchain's version strings, each monitor's rectangle and DPI, and the game window's
 * rectangle. The per-monitor DPI lookup is resolved once and cached. Monitors are collected by a
 * callback that appends to a vector passed through the enumeration's LPARAM.
 */
#include "overlay_pack/win32/report_sources.hpp"

#include <algorithm>
#include <utility>

#include "imaging/png_io.hpp"
#include "screen_reading/win32/capture.hpp"
#include "win32/handles.hpp"

namespace vessik::pack {
namespace {

constexpr wchar_t CLIENT_TITLE[] = L"Vessik Client";

// True only when every pixel is zero in all three channels; an empty image also passes, which is
// why usable checks emptiness first.
bool all_black(const imaging::RgbImage& picture) {
    return std::all_of(picture.pixels().begin(), picture.pixels().end(),
                       [](const imaging::Rgb& p) { return p.r == 0 && p.g == 0 && p.b == 0; });
}

// A capture counts only if it exists, has pixels and is not all black; anything else falls through
// to the next capture route.
bool usable(const std::optional<imaging::RgbImage>& picture) {
    return picture && !picture->empty() && !all_black(*picture);
}

// GetDpiForMonitor lives in shcore.dll (Windows 8.1 and later), looked up rather than
// imported so the pack still starts where it is missing.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

GetDpiForMonitorFn dpi_for_monitor() {
    // The lambda runs on the first call only, so the library is loaded and searched once; the
    // module handle is not released here, and the cached pointer keeps being returned.
    static const GetDpiForMonitorFn fn = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    return fn;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT rect, LPARAM list) {
    MonitorInfo info;
    info.rect = {rect->left, rect->top, rect->right, rect->bottom};
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    const GetDpiForMonitorFn fn = dpi_for_monitor();
    // A zero DPI counts as failure. In the fallback every monitor gets the screen DC's horizontal
    // DPI, so all monitors then report the same value.
    if (fn && SUCCEEDED(fn(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dpi_x, &dpi_y)) && dpi_x > 0) {
        info.dpi = static_cast<int>(dpi_x);
    } else if (const win32::WindowDc screen = win32::WindowDc::screen()) {
        info.dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
    }
    // The LPARAM is the address of the vector passed by describe_machine; returning TRUE keeps the
    // enumeration going.
    reinterpret_cast<std::vector<MonitorInfo>*>(list)->push_back(info);
    return TRUE;
}

}  // namespace

std::optional<imaging::RgbImage> grab_window_picture(HWND window) {
    RECT r{};
    if (!window || !GetWindowRect(window, &r)) return std::nullopt;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return std::nullopt;
    // The PrintWindow render wins when usable, then the window DC copy; the screen copy is
    // returned unchecked as the last resort and may show whatever covers the window.
    if (auto render = screen::print_window(window, w, h); usable(render)) return render;
    if (auto copy = screen::blit_window_rect(window, 0, 0, w, h); usable(copy)) return copy;
    return screen::blit_screen_rect(r.left, r.top, w, h);
}

Result<std::optional<std::string>> grab_client_png() {
    using R = Result<std::optional<std::string>>;
    const auto picture = grab_window_picture(FindWindowW(nullptr, CLIENT_TITLE));
    // No window, or no picture at all, is a success with no value; only a PNG encoding error
    // becomes a failure.
    if (!picture) return R(std::optional<std::string>{});
    auto png = imaging::encode_png(*picture);
    if (!png) return R::failure(png.error());
    return R(std::optional<std::string>(std::string(png->begin(), png->end())));
}

std::string windows_description() {
    // RtlGetVersion tells the truth where GetVersionEx answers for the manifest it reads.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    using WineVersionFn = const char*(CDECL*)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    std::string text = "Windows";
    if (!ntdll) return text;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (auto rtl = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        rtl && rtl(&version) == 0) {
        // For example, major 10, minor 0, build 22631 gives "Windows 10.0.22631"; without ntdll or
        // on a nonzero status the text stays "Windows".
        text += " " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) + "." +
                std::to_string(version.dwBuildNumber);
    }
    // The export is looked up in ntdll, and the suffix is added only when it is found and returns
    // a non-null string.
    if (auto wine = reinterpret_cast<WineVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))) {
        if (const char* v = wine()) text += std::string(" (Wine ") + v + ")";
    }
    return text;
}

MachineInfo describe_machine() {
    MachineInfo info;
    info.windows = windows_description();
    info.runtime = std::string("mingw-w64 ") + __MINGW64_VERSION_STR + ", GCC " + __VERSION__;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&info.monitors));
    if (HWND client = FindWindowW(nullptr, CLIENT_TITLE)) {
        RECT r{};
        // client_rect stays unset when the window is missing or its rectangle cannot be read.
        if (GetWindowRect(client, &r)) info.client_rect = Rect{r.left, r.top, r.right, r.bottom};
    }
    return info;
}

}  // namespace vessik::pack
