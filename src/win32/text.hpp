#pragma once
// UTF-8 <-> UTF-16 for the W entry points. Invalid input never fails: bad sequences become
// U+FFFD, so a stray byte in a file name or a title cannot stop a log line.
#include <string>
#include <string_view>

namespace vessik::win32 {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace vessik::win32
