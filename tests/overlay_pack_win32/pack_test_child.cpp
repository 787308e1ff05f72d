// A stand-in overlay for the launcher tests. The launcher starts programs with no arguments,
// so this one takes its script from "child_script.txt" in its working folder, one command a
// line:
//   out TEXT    a line on standard output        err TEXT   a line on standard error
//   sleep MS    waits                            wait       waits until it is killed
//   exit CODE   exits with that code (the end of the script exits with 0)
//   console     "console=none" when the process has no console window, else "console=window"
//   stdin       "stdin=eof" when standard input ends at once, else "stdin=data"
//   probe HEX   writes "inherited" through the handle of that value (hexadecimal), which works
//               only when the child inherited a writable file handle there; then
//               "probe=written" or "probe=refused"
//   crash HOW   installs the crash-dump writer for its working folder (dumps in crashes/
//               there), then dies: HOW "access" by an access violation, "terminate" by
//               std::terminate
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "win32/crash_dumps.hpp"
#include "win32/program_logger.hpp"

int main() {
    std::ifstream script("child_script.txt");
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t blank = line.find(' ');
        const std::string verb = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (verb == "out") {
            std::fprintf(stdout, "%s\n", rest.c_str());
            std::fflush(stdout);
        } else if (verb == "err") {
            std::fprintf(stderr, "%s\n", rest.c_str());
            std::fflush(stderr);
        } else if (verb == "sleep") {
            Sleep(static_cast<DWORD>(std::stoul(rest)));
        } else if (verb == "wait") {
            for (;;) Sleep(1000);
        } else if (verb == "console") {
            std::fprintf(stdout, "console=%s\n", GetConsoleWindow() == nullptr ? "none" : "window");
            std::fflush(stdout);
        } else if (verb == "stdin") {
            std::string got;
            std::fprintf(stdout, "stdin=%s\n", std::getline(std::cin, got) ? "data" : "eof");
            std::fflush(stdout);
        } else if (verb == "probe") {
            const auto value = static_cast<std::uintptr_t>(std::stoull(rest, nullptr, 16));
            const char text[] = "inherited\n";
            DWORD written = 0;
            const bool ok = WriteFile(reinterpret_cast<HANDLE>(value), text, sizeof text - 1, &written, nullptr) != FALSE;
            std::fprintf(stdout, "probe=%s\n", ok ? "written" : "refused");
            std::fflush(stdout);
        } else if (verb == "crash") {
            vessik::win32::set_program_folder_id("pack_test_child");
            if (!vessik::win32::install_crash_dumps(std::filesystem::current_path(), "pack_test_child")) return 2;
            if (rest == "terminate") std::terminate();
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        } else if (verb == "exit") {
            return std::stoi(rest);
        }
    }
    return 0;
}
