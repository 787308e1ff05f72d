/*
 * Reads the named variables of this process into an Environment map and leaves unset ones out. On
 * Windows the value is read wide and turned into UTF-8 through a path; elsewhere the bytes are
 * kept as they are.
 */
#include "overlay_common/environment.hpp"

#include <cstdlib>
#include <filesystem>

#include "base/utf8.hpp"

namespace vessik {

Environment read_environment(std::initializer_list<const char*> names) {
    Environment environment;
    for (const char* name : names) {
#ifdef _WIN32
        const std::string narrow(name);
        const std::wstring wide(narrow.begin(), narrow.end());  // the names are ASCII
        if (const wchar_t* value = _wgetenv(wide.c_str()))
            environment[narrow] = path_to_utf8(std::filesystem::path(std::wstring(value)));
#else
        if (const char* value = std::getenv(name)) environment[name] = value;
#endif
    }
    return environment;
}

}  // namespace vessik
