#pragma once
// Environment variables as the folder rules read them: by name, values in UTF-8. The rules
// take the variables as a value, so tests give them any environment they like.
#include <initializer_list>
#include <map>
#include <string>

namespace vessik {

using Environment = std::map<std::string, std::string>;

// The named variables of this process that are set. On Windows the wide form is read, so a
// user name outside the ANSI code page survives.
Environment read_environment(std::initializer_list<const char*> names);

}  // namespace vessik
