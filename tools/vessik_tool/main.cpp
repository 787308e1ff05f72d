// vessik-tool: diagnostics for the pack's portable cores, one JSON document per run.
#include <algorithm>
#include <cstdio>
#include <iostream>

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
