#pragma once
// Declaring per-monitor DPI awareness before the first window, reading it back, and the
// system's measures (scroll bar width, message font, frame) at a window's own DPI.
//
// Every entry point is looked up when called, so the programs run on every Windows 10 and
// 11 build (and older) and the decisions can be exercised with stand-in calls.
#include <windows.h>

#include <optional>
#include <string>

namespace vessik::win32 {

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, as the value the API takes.
inline const HANDLE PER_MONITOR_AWARE_V2_CONTEXT = reinterpret_cast<HANDLE>(-4);
inline constexpr int PROCESS_PER_MONITOR_DPI_AWARE_LEVEL = 2;
inline constexpr HRESULT ACCESS_DENIED_RESULT = static_cast<HRESULT>(0x80070005L);

// The DPI calls, each null when this Windows does not have it. Context handles are plain
// HANDLEs here so the table does not depend on the SDK's declarations.
struct DpiEntryPoints {
    BOOL(WINAPI* set_process_dpi_awareness_context)(HANDLE context) = nullptr;  // user32, 10 1703+
    HRESULT(WINAPI* set_process_dpi_awareness)(int level) = nullptr;           // shcore, 8.1+
    BOOL(WINAPI* set_process_dpi_aware)() = nullptr;                           // user32, Vista+
    HANDLE(WINAPI* get_thread_dpi_awareness_context)() = nullptr;              // user32, 10 1607+
    int(WINAPI* get_awareness_from_dpi_awareness_context)(HANDLE context) = nullptr;
    UINT(WINAPI* get_dpi_for_window)(HWND window) = nullptr;  // user32, 10 1607+
    UINT(WINAPI* get_dpi_for_system)() = nullptr;             // user32, 10 1607+
    int(WINAPI* get_system_metrics_for_dpi)(int index, UINT dpi) = nullptr;  // user32, 10 1607+
    BOOL(WINAPI* system_parameters_info_for_dpi)(UINT action, UINT param, void* data, UINT ini,
                                                 UINT dpi) = nullptr;  // user32, 10 1607+
    BOOL(WINAPI* adjust_window_rect_ex_for_dpi)(RECT* rect, DWORD style, BOOL menu, DWORD ex_style,
                                                UINT dpi) = nullptr;  // user32, 10 1607+
};

// The calls this Windows has (shcore.dll is loaded only when present).
const DpiEntryPoints& system_dpi_entry_points();

// Declares per-monitor awareness, newest call first, and returns one line for the log:
// "per-monitor v2", "per-monitor", "system", "already set (<level>)" or the "unavailable"
// sentence. Never fails: a process that cannot declare runs unaware and says so.
std::string declare_dpi_awareness(const DpiEntryPoints& calls);
std::string declare_dpi_awareness();

// What Windows says this thread's awareness is: 0 unaware, 1 system, 2 per-monitor; none
// when the read-back calls are missing or fail.
std::optional<int> dpi_awareness(const DpiEntryPoints& calls);
std::optional<int> dpi_awareness();

// The DPI a window is drawn at: its own where Windows can say, else the screen's, else 96.
UINT window_dpi(HWND window, const DpiEntryPoints& calls) noexcept;
UINT window_dpi(HWND window) noexcept;

// The DPI the plain GetSystemMetrics and SystemParametersInfo answer at: the system's,
// else the screen's, else 96.
UINT system_dpi(const DpiEntryPoints& calls) noexcept;
UINT system_dpi() noexcept;

// The system's measures at a given DPI (a window's: window_dpi()). In a per-monitor aware
// process the plain calls answer at the system DPI, which on a second monitor of another
// scale is not the one Windows draws that window's scroll bars, frame and fonts at. Each
// uses the ...ForDpi call where this Windows has it, else the plain one scaled from the
// system DPI.
//
// A size-like GetSystemMetrics index (SM_CXVSCROLL, SM_CYCAPTION, SM_CXSMICON...), at dpi.
int system_metric(int index, UINT dpi, const DpiEntryPoints& calls) noexcept;
int system_metric(int index, UINT dpi) noexcept;
// SPI_GETNONCLIENTMETRICS at dpi (the message font, the scroll bar sizes...); none when the
// system cannot say.
std::optional<NONCLIENTMETRICSW> nonclient_metrics(UINT dpi, const DpiEntryPoints& calls) noexcept;
std::optional<NONCLIENTMETRICSW> nonclient_metrics(UINT dpi) noexcept;
// AdjustWindowRectEx (no menu) at dpi: grows the client rectangle `rect` by the frame a
// window of these styles has at that DPI. False when the system refuses.
bool adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style, UINT dpi, const DpiEntryPoints& calls) noexcept;
bool adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style, UINT dpi) noexcept;

// Windows' display scale for the system (DPI / 96); none on a Windows that cannot say.
std::optional<double> system_display_scale(const DpiEntryPoints& calls) noexcept;
std::optional<double> system_display_scale() noexcept;

// "DPI awareness: <declaration> (reads back: <name>)"; declares, so call it once, before
// the first window of the process.
std::string declare_dpi_awareness_log_line();

}  // namespace vessik::win32
