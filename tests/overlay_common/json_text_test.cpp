/*
 * Checks the JSON text writer and reader used for settings files. Reals print in the shortest form
 * that reads back to the same double, integers print without a point, strings are written as ASCII
 * with escapes, and containers are indented two spaces with their key order kept. Parsing returns
 * failures as text starting with "parse error". Writing parsed text again is expected to give the
 * same bytes, so rewriting an unchanged file changes nothing.
 */
#include "overlay_common/json_text.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vessik {
namespace {

struct RealCase {
    double value;
    const char* text;
};

class RealForm : public ::testing::TestWithParam<RealCase> {};

// The signbit check is needed because -0.0 == 0.0 compares true, so only the sign bit shows that
// negative zero survived the round trip.
TEST_P(RealForm, ShortestRoundTripWithPointOrExponent) {
    const RealCase& c = GetParam();
    EXPECT_EQ(format_real(c.value), c.text);
    EXPECT_EQ(to_json_text(Json(c.value)), c.text);
    const JsonParse back = parse_json_text(c.text);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value.get<double>(), c.value);
    EXPECT_EQ(std::signbit(back.value.get<double>()), std::signbit(c.value));
}

// Whole-valued reals keep ".0" so they stay distinct from integers, which print with no point.
// Exponents carry a sign and at least two digits, as in "1e-05" and "1e+16".
INSTANTIATE_TEST_SUITE_P(
    Reals, RealForm,
    ::testing::Values(RealCase{1.0, "1.0"}, RealCase{0.5, "0.5"}, RealCase{1.4, "1.4"}, RealCase{0.1, "0.1"},
                      RealCase{123.456, "123.456"}, RealCase{-0.0, "-0.0"}, RealCase{0.0, "0.0"},
                      RealCase{2643.0, "2643.0"}, RealCase{1.0 / 3.0, "0.3333333333333333"},
                      RealCase{0.1 + 0.2, "0.30000000000000004"},
                      // exponent form below 1e-4 and from 1e16
                      RealCase{0.0001, "0.0001"}, RealCase{0.00001, "1e-05"}, RealCase{1e-07, "1e-07"},
                      RealCase{-1.25e-10, "-1.25e-10"}, RealCase{1e15, "1000000000000000.0"},
                      RealCase{1234567890123456.0, "1234567890123456.0"},
                      RealCase{9999999999999998.0, "9999999999999998.0"}, RealCase{1e16, "1e+16"},
                      RealCase{1.5e300, "1.5e+300"}, RealCase{5e-324, "5e-324"},
                      RealCase{1.7976931348623157e308, "1.7976931348623157e+308"}));

TEST(JsonText, NonFiniteRealsBecomeNullSoTheFileStaysJson) {
    // Negative infinity is covered as well as NaN; all non-finite values share the one literal.
    EXPECT_EQ(format_real(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(format_real(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonText, WholeNumbersHaveNoPoint) {
    EXPECT_EQ(to_json_text(Json(0)), "0");
    EXPECT_EQ(to_json_text(Json(-5)), "-5");
    // The extreme 64-bit values print exactly, so integers are not routed through a double.
    EXPECT_EQ(to_json_text(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(to_json_text(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    // A literal above the signed 64-bit range parses as unsigned and prints back exactly. Array
    // elements each go on their own line, indented two spaces.
    EXPECT_EQ(to_json_text(parse_json_text("[12345678901234567890, -42]").value), "[\n  12345678901234567890,\n  -42\n]");
}

struct StringCase {
    const char* name;
    std::string value;
    std::string text;
};

TEST(JsonText, StringsAreAsciiWithShortAndUEscapes) {
    const StringCase cases[] = {
        {"plain and slash", "a b/c", R"("a b/c")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"other controls and DEL", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
        {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
        {"latin and BMP", "\xc3\xa9\xe2\x82\xac", R"("\u00e9\u20ac")"},
        {"astral as a surrogate pair", "\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
        {"broken UTF-8", "a\xff" "b", R"("a\ufffdb")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_json_text(Json(c.value)), c.text) << c.name;
        // Broken UTF-8 is written as the replacement character, so reading it back cannot give the
        // original bytes and that case skips the round trip.
        if (std::string(c.name) != "broken UTF-8") {
            const JsonParse back = parse_json_text(c.text);
            ASSERT_TRUE(back.ok()) << c.name << ": " << back.error;
            EXPECT_EQ(back.value.get<std::string>(), c.value) << c.name;
        }
    }
    // Keys are escaped the same way.
    EXPECT_EQ(to_json_text(Json::parse(R"({"\u00e9":1})")), "{\n  \"\\u00e9\": 1\n}");
}

TEST(JsonText, NestedLayoutKeepsKeyOrder) {
    // Keys are inserted in a non-alphabetical order, so the expected text proves that insertion
    // order, not sorting, drives output.
    Json value = Json::object();
    value["settings_version"] = 2;
    value["name"] = "Ann";
    value["box"] = {{"x", 1}, {"y", 2}};
    value["list"] = Json::array({1, Json::array({2.5, Json::object()}), Json::array()});
    value["empty"] = Json::object();
    value["flag"] = true;
    value["off"] = false;
    value["none"] = nullptr;
    const std::string expected = R"({
  "settings_version": 2,
  "name": "Ann",
  "box": {
    "x": 1,
    "y": 2
  },
  "list": [
    1,
    [
      2.5,
      {}
    ],
    []
  ],
  "empty": {},
  "flag": true,
  "off": false,
  "none": null
})";
    EXPECT_EQ(to_json_text(value), expected);
    // Read back and written again: the same bytes, so a rewrite changes nothing.
    const JsonParse back = parse_json_text(expected);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(to_json_text(back.value), expected);
}

TEST(JsonText, EmptyContainersAtTopLevel) {
    EXPECT_EQ(to_json_text(Json::object()), "{}");
    EXPECT_EQ(to_json_text(Json::array()), "[]");
}

TEST(JsonText, KeyOrderOfAParsedFileIsKept) {
    // Nested objects keep their parsed order too: "b" stays before "a".
    const JsonParse parsed = parse_json_text(R"({"zeta": 1, "alpha": 2, "mid": {"b": 1, "a": 2}})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(to_json_text(parsed.value), "{\n  \"zeta\": 1,\n  \"alpha\": 2,\n  \"mid\": {\n    \"b\": 1,\n    \"a\": 2\n  }\n}");
}

TEST(JsonText, ParseErrorsComeBackAsText) {
    // The inputs are empty text, an unclosed object, a trailing comma, a bare word, text after the
    // value, a comment and invalid UTF-8 inside a string; each must fail.
    for (const char* bad : {"", "{", "{\"a\": 1,}", "not json", "{\"a\": 1} trailing", "// c\n{}", "\"\xff\""}) {
        const JsonParse parsed = parse_json_text(bad);
        EXPECT_FALSE(parsed.ok()) << bad;
        EXPECT_TRUE(parsed.error.starts_with("parse error")) << parsed.error;
    }
}

TEST(JsonText, DeepNestingIsRefusedNotACrash) {
    // A very deep input must be refused with a message rather than overflowing the stack.
    const JsonParse deep = parse_json_text(std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_EQ(deep.error, "parse error: nested deeper than 512 levels");
    // Exactly 512 levels pass. The inner string holds brackets and an escaped quote, so depth
    // counting must skip string contents.
    const std::string fine = std::string(512, '[') + "\"[{\\\"\"" + std::string(512, ']');  // brackets in a string do not count
    const JsonParse ok = parse_json_text(fine);
    EXPECT_TRUE(ok.ok()) << ok.error;
    // The accepted deep value survives a write and a second parse unchanged.
    EXPECT_EQ(parse_json_text(to_json_text(ok.value)).value, ok.value);
}

TEST(JsonText, ByteOrderMarkIsSkipped) {
    const JsonParse parsed = parse_json_text("\xef\xbb\xbf{\"a\": 1}");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.value["a"], 1);
}

}  // namespace
}  // namespace vessik
