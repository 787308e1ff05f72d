/*
 * Writes JSON values in one fixed text layout and reads JSON text back. to_json_text walks a value
 * recursively through write_value, which hands strings to quote_json_string and reals to
 * format_real. Before the library parser runs, parse_json_text scans the raw text for bracket
 * depth, so neither the parser nor the recursive writer gets a value nested past MAX_JSON_DEPTH.
 */
#include "overlay_common/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace vessik {
namespace {

void append_u_escape(std::string& out, unsigned unit) { out += fmt::format("\\u{:04x}", unit); }

void write_value(std::string& out, const Json& value, int depth) {
    const auto newline_indent = [&](int level) {
        out += '\n';
        // Two spaces per level. The closing bracket is written at depth, one level out from the
        // members, so it lines up with the line that opened the container.
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            // The comma goes before each member after the first, so no trailing comma is ever
            // written.
            if (!first) out += ',';
            first = false;
            newline_indent(depth + 1);
            out += quote_json_string(key);
            out += ": ";
            write_value(out, member, depth + 1);
        }
        newline_indent(depth);
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            newline_indent(depth + 1);
            write_value(out, element, depth + 1);
        }
        newline_indent(depth);
        out += ']';
        return;
    }
    case Json::value_t::string: out += quote_json_string(value.get_ref<const std::string&>()); return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += fmt::format("{}", value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: out += fmt::format("{}", value.get<std::uint64_t>()); return;
    case Json::value_t::number_float: out += format_real(value.get<double>()); return;
    case Json::value_t::null:
    case Json::value_t::discarded:
    // Discarded and binary values have no text form here and are written as null.
    case Json::value_t::binary: out += "null"; return;
    }
}

// Deep nesting would overflow the stack of whoever walks the value (our writer is
// recursive); no settings file comes near this.
constexpr int MAX_JSON_DEPTH = 512;

bool nested_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside a string a backslash skips the next character, so an escaped quote does not end
        // the string. Brackets inside string text are never counted.
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Only the running depth matters: "[[]]" peaks at 2. The scan stops as soon as an
            // opening bracket goes past the limit.
            if (++depth > MAX_JSON_DEPTH) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::string format_real(double value) {
    if (!std::isfinite(value)) return "null";
    // Shortest round-trip digits come from to_chars; only their layout is ours.
    char buffer[64];
    // The scientific form gives one leading digit, any others after a point, and a signed
    // exponent, e.g. "1.2345e+03" for 1234.5.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::string out;
    std::size_t pos = 0;
    if (scientific[pos] == '-') {
        out += '-';
        ++pos;
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e; ++i)
        if (scientific[i] != '.') digits += scientific[i];
    // atoi reads the exponent text with its sign: "+03" is 3 and "-07" is -7.
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

    // Example: 1e-7 gives digits "1" and exponent -7, which is below -4, so it is written "1e-07".
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += fmt::format("e{}{:02d}", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out;
    }
    const int point = exponent + 1;  // digits before the decimal point
    // Traces: 0.5 is "5e-01", so point is 0 and the result is "0." plus no zeros plus "5". 1.0 is
    // "1e+00", where point 1 equals the digit count, giving "1.0". 1234.5 has point 4 inside
    // "12345", giving "1234.5".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

std::string quote_json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = next_code_point(text, pos);
        switch (cp) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            append_u_escape(out, static_cast<unsigned>(cp));
        } else {
            const unsigned v = static_cast<unsigned>(cp) - 0x10000;
            append_u_escape(out, 0xD800 + (v >> 10));
            append_u_escape(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
    return out;
}

std::string to_json_text(const Json& value) {
    std::string out;
    write_value(out, value, 0);
    return out;
}

JsonParse parse_json_text(std::string_view text) {
    JsonParse result;
    // A text that is too deep fails with its own message before the library parser sees it.
    if (nested_too_deep(text)) {
        result.error = fmt::format("parse error: nested deeper than {} levels", MAX_JSON_DEPTH);
        return result;
    }
    try {
        result.value = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> from "parse error".
        std::string_view message = e.what();
        if (message.starts_with("[json.exception.")) {
            const std::size_t close = message.find("] ");
            if (close != std::string_view::npos) message.remove_prefix(close + 2);
        }
        result.error = std::string(message);
        // After a failure, value is null, whatever the parse had reached.
        result.value = Json();
    }
    return result;
}

}  // namespace vessik
