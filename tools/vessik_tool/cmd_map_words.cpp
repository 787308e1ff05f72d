// "vessik-tool map-words age SECONDS | reason TEXT | forecast --now TIME [--last-write TIME]":
// the world map's words for an age, a reason and the next log write, as the window shows them.
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>

#include "map_overlay/marker_words.hpp"
#include "tool_command.hpp"

namespace vessik::tool {
namespace {

constexpr std::string_view USAGE = "age SECONDS | reason TEXT | forecast --now TIME [--last-write TIME]";
constexpr std::string_view TIME_FORM = "YYYY-MM-DD HH:MM:SS with an optional fraction .ffffff";

// The whole text must be a number. from_chars rejects leading spaces and '+', and ptr != end
// rejects trailing text such as "90s". isfinite rejects "inf" and "nan", which from_chars would
// otherwise accept.
std::optional<double> parse_real(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "2026-12-05 10:04:18" or "2026-12-05 10:04:18.250000" (one to six fraction digits).
std::optional<map::LocalMoment> parse_moment(std::string_view text) {
    // 19 is the length of "YYYY-MM-DD HH:MM:SS".
    constexpr std::size_t WHOLE = 19;
    const auto whole = parse_date_time(text.substr(0, WHOLE));
    // substr does not throw on shorter text, but the size check still refuses text shorter than 19
    // characters.
    if (!whole || text.size() < WHOLE) return std::nullopt;
    std::string_view fraction = text.substr(WHOLE);
    if (fraction.empty()) return map::LocalMoment(*whole);
    // The fraction must be '.' followed by one to six characters, which gives a size of 2 to 7.
    // The loop below then requires each of those characters to be a digit.
    if (fraction[0] != '.' || fraction.size() < 2 || fraction.size() > 7) return std::nullopt;
    std::int64_t us = 0;
    int digits = 0;
    for (const char c : fraction.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        us = us * 10 + (c - '0');
        ++digits;
    }
    // The digits are scaled up to microseconds. For example, ".25" gives us = 25 with digits = 2;
    // three more factors of ten turn that into 250000 µs.
    for (; digits < 6; ++digits) us *= 10;
    return map::LocalMoment(*whole) + std::chrono::microseconds(us);
}

// The age and reason words get the raw remaining words without parse_args, so text beginning with
// "--" is passed through as it stands.
int run_age(const std::vector<std::string>& rest) {
    if (rest.size() != 1) return usage_error("map-words", "age wants one SECONDS");
    const auto seconds = parse_real(rest[0]);
    if (!seconds) return usage_error("map-words", "SECONDS must be a real number, for example 90 or 5369.5");
    print_json(map::humanise_age(*seconds));
    return EXIT_OK;
}

int run_reason(const std::vector<std::string>& rest) {
    if (rest.size() != 1) return usage_error("map-words", "reason wants one TEXT");
    print_json(map::humanise_reason(rest[0]));
    return EXIT_OK;
}

int run_forecast(const ParsedArgs& parsed) {
    // parse_args was given the full argument list, including the word "forecast". That word is the
    // single positional allowed here.
    if (parsed.positional.size() != 1) return usage_error("map-words", "forecast takes only --now and --last-write");
    const std::string* now_text = parsed.option("--now");
    if (!now_text) return usage_error("map-words", "forecast needs --now TIME");
    const auto now = parse_moment(*now_text);
    if (!now) return usage_error("map-words", "--now wants " + std::string(TIME_FORM));
    std::optional<map::LocalMoment> last_write;
    if (const std::string* t = parsed.option("--last-write")) {
        last_write = parse_moment(*t);
        if (!last_write) return usage_error("map-words", "--last-write wants " + std::string(TIME_FORM));
    }
    // flush_forecast gets the last write, if any, the current moment and map::FLUSH_PERIOD_S. If
    // it returns no line, the output is JSON null.
    const auto line = map::flush_forecast(last_write, *now, map::FLUSH_PERIOD_S);
    print_json(line ? Json(*line) : Json(nullptr));
    return EXIT_OK;
}

int run_map_words(const Args& args) {
    if (args.empty()) return usage_error("map-words", "expected age, reason or forecast");
    const std::string& what = args[0];
    // Holds the words after the sub-command name, for age and reason.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (what == "age") return run_age(rest);
    if (what == "reason") return run_reason(rest);
    if (what == "forecast") {
        ParsedArgs parsed;
        if (std::string err = parse_args(args, {"--now", "--last-write"}, {}, parsed); !err.empty())
            return usage_error("map-words", err);
        return run_forecast(parsed);
    }
    // Any first word other than age, reason or forecast is a usage error that quotes the word.
    return usage_error("map-words", "unknown words '" + what + "': expected age, reason or forecast");
}

VESSIK_TOOL_COMMAND("map-words", USAGE, run_map_words);

}  // namespace
}  // namespace vessik::tool
