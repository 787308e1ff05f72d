#pragma once
// Where Windows keeps its fonts (Segoe UI, Arial, Tahoma) for the programs that draw text
// with the imaging library.
#include <filesystem>

namespace vessik::win32 {

// "<Windows folder>\Fonts"; "C:\Windows\Fonts" when the system does not say.
std::filesystem::path system_fonts_dir();

}  // namespace vessik::win32
