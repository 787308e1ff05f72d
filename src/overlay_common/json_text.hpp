#pragma once
// The one JSON text form of every settings file. The pack rewrites an overlay's file by
// changing one key and writing the object back, so the overlay and the pack must produce
// the same bytes for the same object: 2-space indentation, one member or element per
// line, "key": value, {} and [] for empty containers, no newline at the end, ASCII only
// (\uXXXX in lower-case hex, surrogate pairs beyond the BMP), whole numbers without a
// point, reals in their shortest round-trip form with a point or an exponent.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vessik {

// Objects keep their key order: the order a schema declares, or the order read from a file.
using Json = nlohmann::ordered_json;

std::string to_json_text(const Json& value);

// A real in its shortest form that reads back to the same value: "1.0", "0.5", "1e-07",
// "1e+16", "1234567890123456.0". The exponent form is used when the decimal exponent is
// below -4 or at least 16. NaN and infinities have no JSON form and are written as null.
std::string format_real(double value);

// A JSON string literal, quotes included, escaped as above. Bytes that are not valid
// UTF-8 are written as \ufffd.
std::string quote_json_string(std::string_view text);

struct JsonParse {
    Json value;
    std::string error;  // empty when the text parsed
    bool ok() const { return error.empty(); }
};

// Strict JSON (no comments, no trailing commas); a UTF-8 byte-order mark is skipped.
// Text nested deeper than 512 levels is refused.
JsonParse parse_json_text(std::string_view text);

}  // namespace vessik
