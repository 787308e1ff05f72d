#pragma once
// The built vessik-tool run as a user runs it from a shell: its one JSON document on stdout,
// its message on stderr and its exit code (0 done, 1 unreadable input, 2 usage; -1 when it
// did not exit on its own, a crash).
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vessik::testing {

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
    // Throws when stdout is not one JSON document: the test then fails on it.
    nlohmann::json json() const { return nlohmann::json::parse(out); }
};

inline std::string shell_quoted(const std::string& arg) {
    std::string q = "'";
    for (const char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline ToolRun run_tool(const std::vector<std::string>& args) {
    static std::atomic<int> runs{0};
    const std::filesystem::path err_file = std::filesystem::temp_directory_path() /
        ("vessik-tool-stderr-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
    std::string command = shell_quoted(VESSIK_TOOL);
    for (const std::string& a : args) command += " " + shell_quoted(a);
    command += " 2>" + shell_quoted(err_file.string());
    ToolRun run;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
        const int status = pclose(pipe);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ostringstream err;
    err << std::ifstream(err_file, std::ios::binary).rdbuf();
    run.err = err.str();
    std::error_code ignored;
    std::filesystem::remove(err_file, ignored);
    return run;
}

}  // namespace vessik::testing
