/*
 * Starts child programs for tests and talks to them. start builds a quoted command line and either
 * pipes or redirects each standard stream, using handles the child inherits, and keeps only the
 * parent's pipe ends. write_line and read_line use those ends; read_line buffers partial output
 * between calls. The remaining helpers find the test binary's folder, make a per-process temporary
 * folder, read files, detect Wine and drain the window message queue.
 */
#include "child_process.hpp"

#include <fstream>
#include <sstream>

#include "win32/errors.hpp"

namespace vessik::test {
namespace {

win32::UniqueHandle open_inheritable(const std::filesystem::path& path, DWORD access,
                                     DWORD disposition) {
    // bInheritHandle is TRUE so CreateProcessW can pass the handle as one of the child's standard
    // streams; the share modes let the test read or delete the file while the child has it open.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return win32::UniqueHandle(CreateFileW(path.c_str(), access,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           &sa, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The child's environment block: this process's variables with the overrides applied.
std::wstring environment_block(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
    std::vector<std::wstring> entries;
    // A block that cannot be read leaves only the overrides in the child's environment.
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a run of NUL-terminated entries ending with an empty one, so the walk stops
        // at the first empty string.
        for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) entries.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        const std::wstring prefix = name + L"=";
        std::erase_if(entries, [&](const std::wstring& e) {
            // Matches NAME= without regard to case, as Windows treats variable names, so an
            // override of PATH also removes an existing Path entry; the size check keeps the
            // compare inside the entry.
            return e.size() >= prefix.size() &&
                   CompareStringOrdinal(e.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                        static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
        });
        // An empty value only removes the variable.
        if (!value.empty()) entries.push_back(prefix + value);
    }
    std::wstring block;
    for (const auto& e : entries) {
        block += e;
        block.push_back(L'\0');
    }
    // The extra NUL closes the block after the last entry's own terminator.
    block.push_back(L'\0');
    return block;
}

}  // namespace

std::wstring quote_argument(const std::wstring& argument) {
    // An argument with no whitespace or quote needs no quoting; an empty one falls through and
    // becomes a pair of quotes.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        // Backslashes before a quote are doubled and one more escapes the quote. For example a\"b
        // becomes "a\\\"b".
        if (*it == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            // Backslashes not before a quote are literal and are copied unchanged.
            out.append(backslashes, L'\\');
        }
        out.push_back(*it);
    }
    out.push_back(L'"');
    return out;
}

ChildProcess ChildProcess::start(const std::filesystem::path& program, const ChildOptions& options) {
    ChildProcess child;
    // The program is quoted as the first argument, as the child's argument parser expects.
    std::wstring command_line = quote_argument(program.native());
    for (const auto& a : options.arguments) command_line += L" " + quote_argument(a);

    // Pipes are created inheritable; the parent's end of each is then made non-inheritable, so the
    // child holds only its own end and the pipe can close when either side lets go.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    win32::UniqueHandle child_in, child_out, child_err;
    if (options.pipe_stdin) {
        HANDLE read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, &sa, 0)) {
            child.failure_ = win32::describe_failure("CreatePipe");
            return child;
        }
        child_in.reset(read);
        child.stdin_write_.reset(write);
        SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    } else {
        child_in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    }
    // A stdout file takes priority over pipe_stdout.
    if (options.stdout_file) {
        child_out = open_inheritable(*options.stdout_file, GENERIC_WRITE, CREATE_ALWAYS);
    } else if (options.pipe_stdout) {
        HANDLE read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, &sa, 0)) {
            child.failure_ = win32::describe_failure("CreatePipe");
            return child;
        }
        child.stdout_read_.reset(read);
        child_out.reset(write);
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    } else {
        child_out = open_inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
    }
    child_err = options.stderr_file
                    ? open_inheritable(*options.stderr_file, GENERIC_WRITE, CREATE_ALWAYS)
                    : open_inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
    // Any stream that could not be opened fails the start; the handles opened so far close as this
    // function returns.
    if (!child_in || !child_out || !child_err) {
        child.failure_ = win32::describe_failure("CreateFileW");
        return child;
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in.get();
    si.hStdOutput = child_out.get();
    si.hStdError = child_err.get();
    PROCESS_INFORMATION pi{};
    std::wstring environment;
    // An empty override list passes a null environment, so the child inherits this process's
    // environment unchanged.
    if (!options.environment.empty()) environment = environment_block(options.environment);
    const std::wstring working_dir = options.working_dir ? options.working_dir->native() : L"";
    // The command line is passed as a writable buffer because CreateProcessW may change it. Handle
    // inheritance must be on for the standard handles to reach the child. The parent's copies of
    // the child-side handles close when this function returns, so a pipe ends once the child
    // exits.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : environment.data(),
                        working_dir.empty() ? nullptr : working_dir.c_str(), &si, &pi)) {
        child.failure_ = win32::describe_failure("CreateProcessW");
        return child;
    }
    // Only the process handle is kept; the thread handle is not needed.
    CloseHandle(pi.hThread);
    child.process_.reset(pi.hProcess);
    child.pid_ = pi.dwProcessId;
    return child;
}

ChildProcess::~ChildProcess() { terminate(); }

bool ChildProcess::running() const {
    // A zero-length wait that times out means the process has not ended; a child that never
    // started counts as not running.
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::wait(std::chrono::milliseconds timeout) const {
    if (!process_) return std::nullopt;
    // Both a timeout and a failed wait give no result.
    if (WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
    return code;
}

void ChildProcess::terminate() {
    if (running()) {
        // Ends the child with exit code 1, then waits up to 5 seconds for it to go.
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
}

bool ChildProcess::write_line(const std::string& line) {
    if (!stdin_write_) return false;
    const std::string text = line + "\n";
    DWORD written = 0;
    // Fails on a short write as well as on a failed one.
    return WriteFile(stdin_write_.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                     nullptr) &&
           written == text.size();
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Whole lines already buffered are returned first, even after the pipe has closed; a
        // trailing carriage return is dropped, so "ok\r\nnext" gives "ok" and keeps "next".
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (!stdout_read_) return std::nullopt;
        DWORD available = 0;
        // Peeking first means ReadFile never blocks, because it asks only for the bytes already
        // waiting.
        if (!PeekNamedPipe(stdout_read_.get(), nullptr, 0, nullptr, &available, nullptr)) {
            return std::nullopt;  // the child closed its end
        }
        if (available > 0) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            if (!ReadFile(stdout_read_.get(), chunk.data(), available, &got, nullptr)) {
                return std::nullopt;
            }
            pending_.append(chunk.data(), got);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // Pumping while waiting keeps this thread's windows answering messages the child may
        // depend on.
        pump_messages();
        Sleep(10);
    }
}

std::filesystem::path own_folder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A length equal to the buffer size means the path was cut short, so the buffer doubles
        // (260, 520, ...) and the call is repeated.
        if (len < buffer.size()) {
            buffer.resize(len);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(std::wstring_view(buffer)).parent_path();
}

std::filesystem::path fresh_temp_dir(const std::wstring& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     (L"vessik-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read_text_file(const std::filesystem::path& path) {
    // Binary mode keeps line endings as bytes, with no translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version, and Windows' ntdll does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void pump_messages() {
    MSG msg;
    // Dispatches only what is already queued and returns as soon as the queue is empty.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace vessik::test
