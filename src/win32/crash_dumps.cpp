/*
 * Turns an unhandled SEH exception or a std::terminate call into a minidump, one log line and a
 * process exit. install_crash_dumps fills the single g_setup and only then registers both
 * handlers, so neither can run against a half-filled setup. Both handlers go through dump_and_end,
 * which builds every string in fixed stack buffers from g_setup and never returns.
 */
#include "win32/crash_dumps.hpp"

#include <dbghelp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <string>
#include <system_error>

#include "base/utf8.hpp"
#include "overlay_common/crash_files.hpp"
#include "win32/errors.hpp"
#include "win32/handles.hpp"
#include "win32/program_logger.hpp"

namespace vessik::win32 {
namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Everything the handlers need, made at install time: a crashing process may have a broken
// heap, so the handlers allocate nothing.
struct CrashSetup {
    MiniDumpWriteDumpFn write_dump = nullptr;
    std::array<wchar_t, 1024> folder{};    // ...\crashes, wide, with no trailing separator
    std::array<char, 1024> folder_utf8{};  // the same, for the log line
    std::array<char, 64> program{};
    std::array<char, 96> logger{};
    // Set by the first handler to reach dump_and_end; any later entry, from another thread or from
    // a fault inside the dump writer, sees true and terminates without writing.
    std::atomic<bool> writing{false};
};

CrashSetup g_setup;

// "<program>-YYYYMMDD-HHMMSS.dmp" for now, as crash_dump_name gives it (ASCII).
void dump_name_now(char (&name)[160]) {
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    // With program capped at 63 characters by install_crash_dumps, the longest name is 63 plus 20
    // for the stamp and extension, so 160 always holds it.
    std::snprintf(name, sizeof name, "%s-%04u%02u%02u-%02u%02u%02u.dmp", g_setup.program.data(), utc.wYear,
                  utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
}

// One log line on standard error, in the log's own form, written with no allocation.
void log_line(const char* message) {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    char line[2048];
    const int n = std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u,%03u %s ERROR %s\n", local.wYear,
                                local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                                local.wMilliseconds, g_setup.logger.data(), message);
    if (n <= 0) return;
    DWORD written = 0;
    // snprintf returns the length the line would have had; for an overlong message the min keeps
    // the write to the 2047 bytes actually in the buffer.
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(std::min<int>(n, sizeof line - 1)), &written,
              nullptr);
}

// Writes the dump and ends the process with `exit_code`. Runs once: a second fault while
// writing ends the process at once.
[[noreturn]] void dump_and_end(EXCEPTION_POINTERS* exception, const char* what, UINT exit_code) {
    if (g_setup.writing.exchange(true)) TerminateProcess(GetCurrentProcess(), exit_code);
    char name[160];
    dump_name_now(name);
    wchar_t path[1200];
    // The folder is at most 1023 characters and the name at most 83, so the joined 1107 characters
    // plus terminator fit in 1200.
    std::swprintf(path, 1200, L"%ls\\%hs", g_setup.folder.data(), name);
    char message[1600];
    CreateDirectoryW(g_setup.folder.data(), nullptr);
    UniqueHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    bool written = false;
    if (file) {
        // The exception pointers live in this process, hence FALSE for client pointers;
        // std::terminate has no record, so it passes no exception information at all.
        MINIDUMP_EXCEPTION_INFORMATION info{GetCurrentThreadId(), exception, FALSE};
        written = g_setup.write_dump(GetCurrentProcess(), GetCurrentProcessId(), file.get(), MiniDumpNormal,
                                     exception ? &info : nullptr, nullptr, nullptr) != FALSE;
        FlushFileBuffers(file.get());
        // Closed before DeleteFileW, since the file was opened with no sharing; a dump that failed
        // to write is removed rather than left half-written.
        file.reset();
        if (!written) DeleteFileW(path);
    }
    if (written)
        std::snprintf(message, sizeof message, "%s — crash dump written to %s\\%s", what, g_setup.folder_utf8.data(),
                      name);
    else
        std::snprintf(message, sizeof message, "%s — no crash dump (error %lu)", what, GetLastError());
    log_line(message);
    TerminateProcess(GetCurrentProcess(), exit_code);
    // Keeps the [[noreturn]] promise should TerminateProcess on this process ever return.
    for (;;) Sleep(INFINITE);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
    char what[96];
    // A missing record gives code 0, which becomes exit code 1 below so the exit stays non-zero;
    // otherwise the exception code is the exit code.
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    std::snprintf(what, sizeof what, "crashed with exception 0x%08lX", code);
    dump_and_end(exception, what, code != 0 ? code : 1);
}

[[noreturn]] void on_terminate() { dump_and_end(nullptr, "ended by std::terminate", TERMINATE_EXIT_CODE); }

template <std::size_t N>
bool copy_into(std::array<char, N>& out, std::string_view text) {
    if (text.size() >= N) return false;
    std::copy(text.begin(), text.end(), out.begin());
    out[text.size()] = '\0';
    return true;
}

}  // namespace

bool install_crash_dumps(const std::filesystem::path& state_dir, std::string_view program) {
    const Logger log = program_logger("app");
    const std::filesystem::path folder = state_dir / path_from_utf8(CRASH_FOLDER);
    const std::wstring& wide = folder.native();
    const std::string folder_text = path_to_utf8(folder);
    const std::string logger = std::string(program) + ".app";
    // A value that does not fit turns dumps off rather than being truncated; the wide folder, not
    // covered by copy_into, is measured here and copied only after all four checks pass.
    if (wide.size() >= g_setup.folder.size() || !copy_into(g_setup.folder_utf8, folder_text) ||
        !copy_into(g_setup.program, program) || !copy_into(g_setup.logger, logger)) {
        log.warning("crash dumps off: the state folder's path is too long");
        return false;
    }
    std::copy(wide.begin(), wide.end(), g_setup.folder.begin());
    g_setup.folder[wide.size()] = L'\0';

    // Loaded now from System32 only and never freed, so a handler never has to load anything.
    const HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dbghelp == nullptr) {
        log.warning("crash dumps off: " + describe_failure("LoadLibraryExW(dbghelp.dll)"));
        return false;
    }
    g_setup.write_dump = reinterpret_cast<MiniDumpWriteDumpFn>(GetProcAddress(dbghelp, "MiniDumpWriteDump"));
    if (g_setup.write_dump == nullptr) {
        log.warning("crash dumps off: dbghelp.dll has no MiniDumpWriteDump");
        return false;
    }
    // The newest few stay; one more is written at the next crash.
    keep_newest_crash_dumps(folder, program, CRASH_DUMPS_KEPT - 1);
    SetUnhandledExceptionFilter(&on_unhandled_exception);
    std::set_terminate(&on_terminate);
    return true;
}

}  // namespace vessik::win32
