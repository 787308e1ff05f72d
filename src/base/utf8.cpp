/*
 * Decodes and encodes UTF-8 one code point at a time, and converts paths to and from UTF-8 text.
 * On Windows the path converters go through UTF-16 and are built on next_code_point and
 * append_utf8: code points from U+10000 up are split into surrogate pairs on the way in and joined
 * on the way out. Elsewhere a path's bytes pass through unchanged in both directions.
 */
#include "base/utf8.hpp"

namespace vessik {

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms;
    // 0xF5 and up would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        // `minimum` is the smallest code point that needs this many bytes; anything below it is an
        // overlong form and is refused after decoding.
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return REPLACEMENT_CHARACTER;
    }
    // A sequence cut short by the end of the text gives U+FFFD and moves one byte; each following
    // continuation byte then gives its own U+FFFD.
    if (pos + length > text.size()) {
        ++pos;
        return REPLACEMENT_CHARACTER;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        // Only one byte is skipped, so the byte that broke the sequence is decoded afresh as a
        // possible lead on the next call.
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return REPLACEMENT_CHARACTER;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, below 0x800; ED A0 80 gives the surrogate 0xD800; F4 90
    // 80 80 gives 0x110000. Each becomes U+FFFD.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return REPLACEMENT_CHARACTER;
    }
    pos += length;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    // Replacing these here means the output is always valid UTF-8, whatever code point comes in.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT_CHARACTER;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // For example, U+1F600 becomes F0 9F 98 80.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

#ifdef _WIN32
// std::filesystem's own UTF-8 <-> UTF-16 conversions throw on broken input; these replace.
std::filesystem::path path_from_utf8(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = next_code_point(text, pos);
        // For example, U+1F600: 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives
        // 0xDE00.
        if (cp >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(cp);
        }
    }
    return std::filesystem::path(wide);
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = static_cast<char16_t>(wide[i]);
        // A high surrogate is joined only when a low one follows; otherwise it goes to append_utf8
        // alone.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
            const char32_t low = static_cast<char16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        append_utf8(out, cp);  // a lone surrogate becomes U+FFFD
    }
    return out;
}
#else
// Elsewhere a path is a byte string; it is taken to be UTF-8 already.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

// Bytes that are not valid UTF-8 reach the caller as they are.
std::string path_to_utf8(const std::filesystem::path& path) { return path.native(); }
#endif

}  // namespace vessik
