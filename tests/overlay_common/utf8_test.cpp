/*
 * Checks the UTF-8 helpers. next_code_point decodes one code point and advances the position,
 * giving REPLACEMENT_CHARACTER for what it cannot use. append_utf8 encodes code points, and the
 * path conversions are expected to round-trip.
 */
#include "base/utf8.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vessik {
namespace {

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    // The loop relies on next_code_point always moving pos forward, even over a broken byte;
    // otherwise it would never end.
    for (std::size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
    return out;
}

TEST(Utf8, DecodesValidSequencesAndReplacesBrokenOnes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<char32_t> expected;
    };
    constexpr char32_t R = REPLACEMENT_CHARACTER;
    // A broken sequence gives one replacement per byte, and a lead byte cut short by an ASCII byte
    // still lets that byte decode on its own.
    const Case cases[] = {
        {"ascii", "aZ", {'a', 'Z'}},
        {"two to four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {0xE9, 0x20AC, 0x1F600}},
        {"lone continuation byte", "\x80" "a", {R, 'a'}},
        {"truncated at the end", "a\xe2\x82", {'a', R, R}},
        {"overlong slash", "\xc0\xaf", {R, R}},
        {"overlong three-byte", "\xe0\x80\xaf", {R, R, R}},
        {"encoded surrogate", "\xed\xa0\x80", {R, R, R}},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", {R, R, R, R}},
        {"interrupted sequence", "\xe2" "ab", {R, 'a', 'b'}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.text), c.expected) << c.name;
}

TEST(Utf8, EncodesAndRoundTrips) {
    std::string out;
    // A surrogate cannot be encoded, so 0xD800 comes out as the replacement character.
    for (char32_t cp : {U'a', char32_t(0xE9), char32_t(0x20AC), char32_t(0x1F600), char32_t(0xD800)}) append_utf8(out, cp);
    EXPECT_EQ(out, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd");
    EXPECT_EQ(path_to_utf8(path_from_utf8("Zo\xc3\xab/settings.json")), "Zo\xc3\xab/settings.json");
}

}  // namespace
}  // namespace vessik
