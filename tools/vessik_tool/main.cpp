// vessik-tool: diagnostics for the pack's portable cores, one JSON document per run.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "base/utf8.hpp"
#include "tool_command.hpp"

namespace vessik::tool {

namespace {
std::vector<ToolCommand>& registry() {
    static std::vector<ToolCommand> r;
    return r;
}
}  // namespace

bool register_command(ToolCommand command) {
    registry().push_back(command);
    return true;
}

const std::vector<ToolCommand>& commands() { return registry(); }

int usage_error(std::string_view command, std::string_view message) {
    std::cerr << "vessik-tool " << command << ": " << message << "\n";
    return EXIT_USAGE;
}

int unreadable(std::string_view message) {
    std::cerr << message << "\n";
    return EXIT_UNREADABLE;
}

void print_json(const Json& document) {
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

const std::string* ParsedArgs::option(std::string_view name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

bool ParsedArgs::flag(std::string_view name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::string parse_args(const Args& args, const std::vector<std::string_view>& value_options,
                       const std::vector<std::string_view>& flag_options, ParsedArgs& out) {
    auto contains = [](const std::vector<std::string_view>& list, std::string_view s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            if (contains(value_options, a)) {
                if (i + 1 >= args.size()) return "option " + a + " needs a value";
                out.options.emplace_back(a, args[++i]);
            } else if (contains(flag_options, a)) {
                out.flags.push_back(a);
            } else {
                return "unknown option " + a;
            }
        } else {
            out.positional.push_back(a);
        }
    }
    return {};
}

bool parse_int(std::string_view text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size();
}

std::optional<std::vector<int>> parse_int_list(std::string_view text) {
    std::vector<int> values;
    if (text.empty()) return values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        int v = 0;
        if (!parse_int(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start), v))
            return std::nullopt;
        values.push_back(v);
        if (comma == std::string_view::npos) return values;
        start = comma + 1;
    }
}

bool int_option(const ParsedArgs& parsed, std::string_view option, std::optional<int>& out) {
    out.reset();
    const std::string* text = parsed.option(option);
    if (text == nullptr) return true;
    int v = 0;
    if (!parse_int(*text, v)) return false;
    out = v;
    return true;
}

bool band_option(const ParsedArgs& parsed, int& top, int& bottom) {
    const std::string* text = parsed.option("--band");
    const auto values = text ? parse_int_list(*text) : std::nullopt;
    if (!values || values->size() != 2 || (*values)[0] > (*values)[1]) return false;
    top = (*values)[0];
    bottom = (*values)[1];
    return true;
}

bool scale_option(const ParsedArgs& parsed, double& scale) {
    scale = 1.4;
    const std::string* text = parsed.option("--scale");
    if (text == nullptr) return true;
    std::size_t used = 0;
    try {
        scale = std::stod(*text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text->size() && std::isfinite(scale) && scale >= 0.5 && scale <= 2.0;
}

std::filesystem::path shipped_data_dir() { return path_from_utf8(VESSIK_DATA_DIR); }

}  // namespace vessik::tool

int main(int argc, char** argv) {
    using namespace vessik::tool;
    std::vector<ToolCommand> sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const ToolCommand& a, const ToolCommand& b) { return a.name < b.name; });
    auto print_usage = [&](std::FILE* to) {
        std::fputs("usage: vessik-tool COMMAND [ARGS]\n\ncommands:\n", to);
        for (const auto& c : sorted)
            std::fprintf(to, "  %.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                         static_cast<int>(c.usage.size()), c.usage.data());
    };
    if (argc < 2) {
        print_usage(stderr);
        return EXIT_USAGE;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        print_usage(stdout);
        return EXIT_OK;
    }
    for (const auto& c : sorted) {
        if (c.name == name) return c.run(Args(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "vessik-tool: unknown command \"%s\"\n", name.c_str());
    print_usage(stderr);
    return EXIT_USAGE;
}
