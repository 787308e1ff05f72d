#pragma once
// vessik-tool subcommands register themselves here; main() only dispatches.
// Conventions: one JSON document on stdout; exit 0 on success, 1 for unreadable input,
// 2 for usage errors (message on stderr).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vessik::tool {

using Args = std::vector<std::string>;
using Json = nlohmann::ordered_json;

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_UNREADABLE = 1;
inline constexpr int EXIT_USAGE = 2;

struct ToolCommand {
    std::string_view name;
    std::string_view usage;  // argument synopsis shown by "vessik-tool help"
    int (*run)(const Args& args);
};

// Registers a command at static-initialisation time; returns true so it can seed a global.
bool register_command(ToolCommand command);
const std::vector<ToolCommand>& commands();

// Prints the message to stderr and returns EXIT_USAGE / EXIT_UNREADABLE.
int usage_error(std::string_view command, std::string_view message);
int unreadable(std::string_view message);

// Prints the document and a newline on stdout.
void print_json(const Json& document);

// Small argument helpers: "--name VALUE" options and positional arguments.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // in order given
    std::vector<std::string> flags;                            // options without a value
    const std::string* option(std::string_view name) const;
    bool flag(std::string_view name) const;
};
// value_options: options that take a value; flag_options: options that do not.
// Returns an error text for an unknown option or a missing value.
std::string parse_args(const Args& args, const std::vector<std::string_view>& value_options,
                       const std::vector<std::string_view>& flag_options, ParsedArgs& out);

// Values of arguments, shared by every command so they all accept and refuse the same text.
bool parse_int(std::string_view text, int& out);  // the whole text, one whole number
// Comma-separated whole numbers ("" is an empty list); none when any part is not one.
std::optional<std::vector<int>> parse_int_list(std::string_view text);
// An optional whole-number option; false when given but not a whole number.
bool int_option(const ParsedArgs& parsed, std::string_view option, std::optional<int>& out);
// --scale: the game's own range, 0.5 to 2.0; 1.4 (the reference scale) when not given.
inline constexpr std::string_view SCALE_USAGE = "--scale must be a number from 0.5 to 2.0";
bool scale_option(const ParsedArgs& parsed, double& scale);
// --band TOP,BOTTOM, the rows of a Set up box inside its search crop; required.
inline constexpr std::string_view BAND_USAGE =
    "--band TOP,BOTTOM is required (two whole numbers, TOP not below BOTTOM)";
bool band_option(const ParsedArgs& parsed, int& top, int& bottom);

// The source tree's data/ folder: the shipped pictures the readers use by default.
std::filesystem::path shipped_data_dir();

}  // namespace vessik::tool

#define VESSIK_TOOL_CONCAT_(a, b) a##b
#define VESSIK_TOOL_CONCAT(a, b) VESSIK_TOOL_CONCAT_(a, b)
#define VESSIK_TOOL_COMMAND(NAME, USAGE, FN)                                          \
    static const bool VESSIK_TOOL_CONCAT(vessik_tool_registered_, __LINE__) =         \
        ::vessik::tool::register_command({NAME, USAGE, FN})
