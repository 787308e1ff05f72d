// The day-log grammar every reader shares: file names, the line split, the stamped line,
// the ASCII decoding and the character comparison, over arbitrary bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "overlay_common/day_log.hpp"
#include "overlay_common/local_time.hpp"

using namespace vessik;

namespace {

// Counts only LF and CR as line ends, the same two breaks the split lines are checked against
// below.
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

void check_name(std::string_view name) {
    const auto parsed = parse_day_log_name(name);
    if (!parsed) return;
    FUZZ_CHECK(parsed->date.size() == 10);
    FUZZ_CHECK(!parsed->character.empty());
    // A name is a 4-byte head, the 10-byte date, a 3-byte separator, the character and a 4-byte
    // tail, so a six-letter character gives 27 bytes, with the date at offset 4 and the character
    // at 17.
    FUZZ_CHECK(name.size() == 4 + 10 + 3 + parsed->character.size() + 4);
    FUZZ_CHECK(name.substr(4, 10) == parsed->date);
    FUZZ_CHECK(name.substr(17, parsed->character.size()) == parsed->character);
}

void check_lines(std::string_view text) {
    const auto lines = split_lines(text);
    std::size_t ends = 0;
    // A CR directly followed by LF counts as one end, so "a\r\nb\rc" has two ends and must split
    // into three lines.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_line_end(text[i])) continue;
        ++ends;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    // A trailing end still yields an empty last line, and empty text yields one empty line.
    FUZZ_CHECK(lines.size() == ends + 1);
    for (std::string_view line : lines) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
        FUZZ_CHECK(line.data() >= text.data() && line.data() + line.size() <= text.data() + text.size());
        const auto parsed = parse_day_log_line(line);
        if (!parsed) continue;
        const std::string_view trimmed = trim(line);
        // The stamp fills the 19 bytes after the first character of the trimmed line and must
        // format back to exactly those bytes.
        FUZZ_CHECK(trimmed.substr(1, 19) == format_date_time(parsed->stamp));
        FUZZ_CHECK(parsed->message.data() >= line.data() &&
                   parsed->message.data() + parsed->message.size() <= line.data() + line.size());
        FUZZ_CHECK(trim(parsed->message) == parsed->message);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    check_name(input);
    check_lines(input);

    const std::string decoded = decode_ascii(input);
    FUZZ_CHECK(fuzz::valid_utf8(decoded));
    std::size_t high = 0;
    for (char c : input) high += static_cast<unsigned char>(c) > 0x7F;
    // Each byte above 0x7F decodes to three bytes, so 5 input bytes with one such byte decode to
    // 7.
    FUZZ_CHECK(decoded.size() == input.size() + 2 * high);
    check_lines(decoded);

    FUZZ_CHECK(trim(trim(input)) == trim(input));
    FUZZ_CHECK(trim_right(input).size() >= trim(input).size());

    // Only text already in the formatted form may parse.
    if (const auto t = parse_date_time(input)) FUZZ_CHECK(format_date_time(*t) == input);
    if (const auto d = parse_date(input)) FUZZ_CHECK(format_date(*d) == input);

    const std::string_view a = input.substr(0, size / 2);
    const std::string_view b = input.substr(size / 2);
    // Character comparison must be symmetric and reflexive.
    FUZZ_CHECK(same_character(a, b) == same_character(b, a));
    FUZZ_CHECK(same_character(a, a));
    return 0;
}
