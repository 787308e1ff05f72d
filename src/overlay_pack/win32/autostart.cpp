#include "overlay_pack/win32/autostart.hpp"

#include <windows.h>

#include <optional>
#include <vector>

#include "win32/errors.hpp"
#include "win32/text.hpp"

namespace vessik::pack::autostart {

namespace {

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

std::wstring z(std::wstring_view text) { return std::wstring(text); }

// The bytes of a value, or none when it (or its key) is missing or unreadable.
std::optional<std::vector<std::uint8_t>> read_value(std::wstring_view key_path, std::wstring_view name) {
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, z(key_path).c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring value_name = z(name);
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<std::uint8_t> data(size);
    if (size > 0 &&
        RegQueryValueExW(key.get(), value_name.c_str(), nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return data;
}

std::string registry_error(std::string_view what, LONG code) {
    return std::string(what) + ": " + win32::system_error_text(static_cast<std::uint32_t>(code));
}

}  // namespace

bool approved_allows(std::span<const std::uint8_t> data) noexcept {
    return data.empty() || (data[0] & 1u) == 0;
}

std::wstring command_line() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Quoted: the pack's folder usually has a blank in its name ("Vessik Vazurodo").
    return L"\"" + path + L"\"";
}

bool is_enabled(std::wstring_view value_name) {
    if (!read_value(RUN_KEY, value_name)) return false;
    const auto approved = read_value(APPROVED_KEY, value_name);
    return !approved || approved_allows(*approved);
}

Status set_enabled(bool on, std::wstring_view value_name, std::wstring_view command) {
    RegKey run;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, z(RUN_KEY).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              run.out(), nullptr);
    if (rc != ERROR_SUCCESS) return Status::failure(registry_error("opening the Run key", rc));
    const std::wstring name = z(value_name);
    if (!on) {
        rc = RegDeleteValueW(run.get(), name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return Status::failure(registry_error("deleting the Run value", rc));
        return {};
    }
    const std::wstring data = command.empty() ? command_line() : z(command);
    rc = RegSetValueExW(run.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) return Status::failure(registry_error("writing the Run value", rc));

    // The user's own "disabled" switch would keep Windows from running what we just wrote.
    const auto approved = read_value(APPROVED_KEY, value_name);
    if (approved && !approved_allows(*approved)) {
        RegKey key;
        rc = RegOpenKeyExW(HKEY_CURRENT_USER, z(APPROVED_KEY).c_str(), 0, KEY_SET_VALUE, key.out());
        if (rc == ERROR_SUCCESS) rc = RegDeleteValueW(key.get(), name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return Status::failure(registry_error("clearing Windows' startup switch", rc));
    }
    return {};
}

}  // namespace vessik::pack::autostart
