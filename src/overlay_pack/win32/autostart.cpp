/*
 * Reads and writes the current user's Run value and its StartupApproved twin through the Win32
 * registry calls. RegKey closes an opened key when it leaves scope. read_value and read_text fetch
 * raw bytes or a string. program_in, trimmed and with_backslashes reduce a Run value to a path
 * that can be compared. is_enabled needs both a Run value that names this executable and an
 * approved value that does not disable it; set_enabled writes or deletes the Run value, then
 * clears a disabling approved value so the two agree.
 */
#include "overlay_pack/win32/autostart.hpp"

#include <windows.h>

#include <optional>
#include <vector>

#include "win32/errors.hpp"
#include "win32/text.hpp"

namespace vessik::pack::autostart {

namespace {

// Owns one registry handle. out() hands its address to an open or create call, and the destructor
// closes it only if a call filled it in; copying is removed so the handle is never closed twice.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Copies a view into an owned string so that c_str() gives the null-terminated text the registry
// calls need; a string_view need not end in a null.
std::wstring z(std::wstring_view text) { return std::wstring(text); }

// The bytes of a value, or none when it (or its key) is missing or unreadable.
std::optional<std::vector<std::uint8_t>> read_value(std::wstring_view key_path, std::wstring_view name) {
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, z(key_path).c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring value_name = z(name);
    // The first query passes no buffer and only learns the size in bytes; a zero-byte value skips
    // the second read and comes back as an empty vector, which approved_allows reads as allowing.
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<std::uint8_t> data(size);
    if (size > 0 &&
        RegQueryValueExW(key.get(), value_name.c_str(), nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second read reports the bytes it actually wrote, which may be fewer than the first size.
    data.resize(size);
    return data;
}

// A text value (REG_SZ, or REG_EXPAND_SZ expanded), or none when missing or of another type.
std::optional<std::wstring> read_text(std::wstring_view key_path, std::wstring_view name) {
    const std::wstring key = z(key_path), value_name = z(name);
    for (int attempt = 0; attempt < 3; ++attempt) {  // the value may grow between the calls
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value_name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                         &size) != ERROR_SUCCESS)
            return std::nullopt;
        // The byte count becomes characters with one spare, so there is always room for a
        // terminator: 20 bytes give 11 wide characters.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LONG rc =
            RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value_name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &got);
        // ERROR_MORE_DATA means the value grew after the size query; the loop asks again, and
        // after three such tries the result is none.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return std::nullopt;
        // Cuts at the first null, dropping the terminator and any spare space in the buffer.
        text.resize(wcsnlen(text.c_str(), text.size()));
        return text;
    }
    return std::nullopt;
}

// Strips only blanks and tabs from both ends; other white space stays.
std::wstring_view trimmed(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
    return text;
}

// The program a Run value starts: the text in its leading double quotes, else all of it.
std::wstring_view program_in(std::wstring_view run_value) {
    std::wstring_view named = trimmed(run_value);
    // With a leading quote, the program is the text up to the next quote, or the rest when none
    // follows; "C:\Pack\v.exe" --x gives C:\Pack\v.exe. Without a quote the whole trimmed value,
    // arguments included, counts as the program.
    if (!named.empty() && named.front() == L'"') {
        named.remove_prefix(1);
        named = named.substr(0, named.find(L'"'));
    }
    return trimmed(named);
}

// Lets C:/Pack/v.exe and C:\Pack\v.exe compare equal.
std::wstring with_backslashes(std::wstring_view path) {
    std::wstring out(path);
    for (wchar_t& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

std::string registry_error(std::string_view what, LONG code) {
    return std::string(what) + ": " + win32::system_error_text(static_cast<std::uint32_t>(code));
}

}  // namespace

// Only bit 0 of the first byte is tested; the remaining bytes are not read.
bool approved_allows(std::span<const std::uint8_t> data) noexcept {
    return data.empty() || (data[0] & 1u) == 0;
}

std::wstring program_path() {
    // Starts at MAX_PATH characters and doubles while GetModuleFileNameW fills the whole buffer,
    // since a full buffer may hold a cut path; a count below the size is the whole path.
    std::wstring path(MAX_PATH, L'\0');
    // Long paths are allowed to 32767 characters; beyond that something is wrong.
    while (path.size() <= 32768) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A zero return is a failure; the empty result makes is_enabled false and set_enabled
        // refuse to switch on.
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
    return {};
}

std::wstring command_line() {
    const std::wstring path = program_path();
    if (path.empty()) return {};
    // Quoted: the pack's folder usually has a blank in its name ("Vessik Vazurodo").
    return L"\"" + path + L"\"";
}

// Both sides are trimmed, and an empty side never matches, so an empty Run value or an unknown own
// path counts as another program.
bool starts_program(std::wstring_view run_value, std::wstring_view program) {
    const std::wstring_view named = program_in(run_value);
    program = trimmed(program);
    if (named.empty() || program.empty()) return false;
    const std::wstring a = with_backslashes(named), b = with_backslashes(program);
    // The final TRUE makes the ordinal comparison ignore letter case, with no locale rules.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The own path is read again on every call.
bool is_enabled(std::wstring_view value_name) { return is_enabled(value_name, program_path()); }

bool is_enabled(std::wstring_view value_name, std::wstring_view program) {
    const std::optional<std::wstring> run = read_text(RUN_KEY, value_name);
    // A missing Run value, or one that starts another program, means off whatever the approved
    // value says.
    if (!run || !starts_program(*run, program)) return false;
    const auto approved = read_value(APPROVED_KEY, value_name);
    // A missing approved value means Windows has not disabled the entry.
    return !approved || approved_allows(*approved);
}

Status set_enabled(bool on, std::wstring_view value_name, std::wstring_view command) {
    const std::wstring data = command.empty() ? command_line() : z(command);
    // An empty entry would start nothing at logon while the box claimed otherwise.
    if (on && program_in(data).empty()) return Status::failure("the pack's own path could not be read");
    // RegCreateKeyExW opens the Run key, or creates it when the user has none, with set-value
    // access only.
    RegKey run;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, z(RUN_KEY).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              run.out(), nullptr);
    if (rc != ERROR_SUCCESS) return Status::failure(registry_error("opening the Run key", rc));
    const std::wstring name = z(value_name);
    // Switching off removes only the Run value; a leftover approved value is not touched, and
    // is_enabled reads off without the Run value anyway.
    if (!on) {
        rc = RegDeleteValueW(run.get(), name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return Status::failure(registry_error("deleting the Run value", rc));
        return {};
    }
    // The size counts the terminating null, in bytes: a 20-character command is written as 42
    // bytes.
    rc = RegSetValueExW(run.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) return Status::failure(registry_error("writing the Run value", rc));

    // The user's own "disabled" switch would keep Windows from running what we just wrote.
    const auto approved = read_value(APPROVED_KEY, value_name);
    // Only a present value that disables the entry is removed; an absent or enabling one is left
    // alone.
    if (approved && !approved_allows(*approved)) {
        RegKey key;
        rc = RegOpenKeyExW(HKEY_CURRENT_USER, z(APPROVED_KEY).c_str(), 0, KEY_SET_VALUE, key.out());
        if (rc == ERROR_SUCCESS) rc = RegDeleteValueW(key.get(), name.c_str());
        // A value already gone by the time of the delete counts as done; a failed open also ends
        // here with its own code.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return Status::failure(registry_error("clearing Windows' startup switch", rc));
    }
    return {};
}

}  // namespace vessik::pack::autostart
