// "vessik-tool clip-region X,Y,W,H --window W,H": a user's box on a window of that size, as
// the capture reads it ([x, y, w, h], or null when it would not be read).
// "vessik-tool decide WINDOW_FRACTION SCREEN_FRACTION": the fast-capture self-test's verdict
// for two probe shares (either may be "nan", a capture that never happened).
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "screen_reading/capture_check.hpp"
#include "screen_reading/capture_view.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

// Comma-separated whole numbers, exactly `count` of them.
std::optional<std::vector<int>> parse_ints(const std::string& text, std::size_t count) {
    auto values = parse_int_list(text);
    if (!values || values->size() != count) return std::nullopt;
    return values;
}

int run_clip_region(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {"--window"}, {}, parsed); !err.empty())
        return usage_error("clip-region", err);
    if (parsed.positional.size() != 1) return usage_error("clip-region", "expected one box X,Y,W,H");
    const auto box = parse_ints(parsed.positional[0], 4);
    if (!box) return usage_error("clip-region", "the box must be four whole numbers X,Y,W,H");
    const std::string* window_text = parsed.option("--window");
    if (window_text == nullptr) return usage_error("clip-region", "--window W,H is required");
    const auto window = parse_ints(*window_text, 2);
    if (!window || (*window)[0] < 0 || (*window)[1] < 0)
        return usage_error("clip-region", "--window must be two whole numbers W,H, not negative");

    const auto r = screen::clip_region({(*box)[0], (*box)[1], (*box)[2], (*box)[3]}, (*window)[0], (*window)[1]);
    print_json(r ? Json::array({r->x, r->y, r->w, r->h}) : Json(nullptr));
    return EXIT_OK;
}

std::optional<double> parse_fraction(const std::string& text) {
    if (text == "nan" || text == "NaN" || text == "NAN") return std::nan("");
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(v)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json fraction_json(double v) { return std::isnan(v) ? Json(nullptr) : Json(v); }

int run_decide(const Args& args) {
    ParsedArgs parsed;
    if (std::string err = parse_args(args, {}, {}, parsed); !err.empty()) return usage_error("decide", err);
    if (parsed.positional.size() != 2)
        return usage_error("decide", "expected WINDOW_FRACTION SCREEN_FRACTION");
    const auto window = parse_fraction(parsed.positional[0]);
    const auto screen_share = parse_fraction(parsed.positional[1]);
    if (!window || !screen_share) return usage_error("decide", "each fraction must be a number or \"nan\"");

    const screen::CheckResult r = screen::decide(*window, *screen_share);
    print_json(Json{{"passed", r.passed},
                    {"reason", r.reason},
                    {"window_dc_fraction", fraction_json(r.window_dc_fraction)},
                    {"screen_fraction", fraction_json(r.screen_fraction)}});
    return EXIT_OK;
}

VESSIK_TOOL_COMMAND("clip-region", "X,Y,W,H --window W,H", run_clip_region);
VESSIK_TOOL_COMMAND("decide", "WINDOW_FRACTION SCREEN_FRACTION", run_decide);

}  // namespace
}  // namespace vessik::tool
