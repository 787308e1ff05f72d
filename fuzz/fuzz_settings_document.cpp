// The bytes as a settings document: parsed, flattened with and without per-character
// blocks, written in the one JSON text form and parsed again. Nothing may crash, and what
// is written must read back as the same document.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_common/settings_file.hpp"

namespace {

using namespace vessik;

// Writes `value` and reads it back: the same document, or a property failure.
void round_trip(const Json& value) {
    const std::string text = to_json_text(value);
    FUZZ_CHECK(fuzz::valid_utf8(text));
    const JsonParse again = parse_json_text(text);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.value == value);
    FUZZ_CHECK(to_json_text(again.value) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silence_logs();
    const JsonParse parsed = parse_json_text(fuzz::as_text(data, size));
    if (!parsed.ok() || !parsed.value.is_object()) return 0;
    round_trip(parsed.value);

    const CharacterBlocks at_top{"character", {"tile_px", "box", "ui_scale"}, true};
    const CharacterBlocks in_blocks_only{"name", {"bindings", "visible"}, false};
    for (const CharacterBlocks* blocks : {static_cast<const CharacterBlocks*>(nullptr), &at_top, &in_blocks_only}) {
        const FlatSettings flat = flatten_settings(parsed.value, blocks);
        round_trip(flat.values);
        round_trip(flat.characters);
    }
    return 0;
}
