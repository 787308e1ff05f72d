#include "win32/single_instance.hpp"

#include <windows.h>

#include "win32/errors.hpp"

namespace vessik::win32 {

SingleInstance SingleInstance::acquire(std::wstring_view name) {
    SingleInstance result;
    const std::wstring text(name);
    result.mutex_.reset(CreateMutexW(nullptr, FALSE, text.c_str()));
    const DWORD error = GetLastError();
    if (result.mutex_) {
        result.outcome_ =
            error == ERROR_ALREADY_EXISTS ? Outcome::already_running : Outcome::first;
        return result;
    }
    // A copy running elevated (or as another user in this session) owns a mutex this
    // process may not open: that is another instance too.
    if (error == ERROR_ACCESS_DENIED) {
        result.outcome_ = Outcome::already_running;
        return result;
    }
    result.outcome_ = Outcome::unguarded;
    result.failure_ = describe_failure("CreateMutexW", error);
    return result;
}

}  // namespace vessik::win32
