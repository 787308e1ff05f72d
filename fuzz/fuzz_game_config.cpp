// The game's config.cfg grammar and the values read from it, over arbitrary bytes: the map is
// valid UTF-8, keys and values are single trimmed lines, parsing the map written back gives
// the same map, and every value the overlays use is in range.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "overlay_common/game_config.hpp"

using namespace vessik;

namespace {

bool is_config_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

bool has_line_break(std::string_view s) {
    if (s.find_first_of("\n\r\v\f\x1c\x1d\x1e") != std::string_view::npos) return true;
    return s.find("\xC2\x85") != std::string_view::npos || s.find("\xE2\x80\xA8") != std::string_view::npos ||
           s.find("\xE2\x80\xA9") != std::string_view::npos;
}

bool trimmed(std::string_view s) {
    return s.empty() || (!is_config_space(s.front()) && !is_config_space(s.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);

    const std::string decoded = decode_utf8_lossy(input);
    FUZZ_CHECK(fuzz::valid_utf8(decoded));
    FUZZ_CHECK(decode_utf8_lossy(decoded) == decoded);

    const GameConfig cfg = parse_config(input);
    std::string written = "\n";  // a key must not start the text, where a byte-order mark is dropped
    for (const auto& [key, value] : cfg) {
        FUZZ_CHECK(fuzz::valid_utf8(key) && fuzz::valid_utf8(value));
        FUZZ_CHECK(!has_line_break(key) && !has_line_break(value));
        FUZZ_CHECK(trimmed(key) && trimmed(value));
        FUZZ_CHECK(key.find('=') == std::string::npos);
        FUZZ_CHECK(key.empty() || (key.front() != '#' && key.front() != ';'));
        is_truthy(value);
        written += key + "=" + value + "\n";
    }
    FUZZ_CHECK(parse_config(written) == cfg);

    const double scale = ui_scale(cfg);
    FUZZ_CHECK(std::isfinite(scale) && scale > 0);
    party_window_open(cfg);
    party_window_position(cfg);
    return 0;
}
