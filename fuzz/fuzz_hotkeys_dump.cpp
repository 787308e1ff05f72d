// The hotkeys dump grammar, the dump file reader and the catalog lookups behind each tile,
// over arbitrary bytes. Bindings are well-formed, the file reader agrees with the text
// parser on a finished file, and the whole of a half-written last line is dropped.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "hotkey_overlay/catalog.hpp"
#include "hotkey_overlay/hotkeys_dump.hpp"
#include "hotkey_overlay/plain_text.hpp"
#include "overlay_common/day_log.hpp"

using namespace vessik;
using namespace vessik::hotkey;
namespace fs = std::filesystem;

namespace {

fs::path dump_file;

void check_binding(const HotkeyBinding& b) {
    FUZZ_CHECK(b.binding_type == "ABILITY" || b.binding_type == "TEXT");
    const auto parts = split_words(b.key_label);
    FUZZ_CHECK(!parts.empty() && parts.size() <= 2);
    FUZZ_CHECK(trim(b.key_label) == b.key_label && trim(b.payload) == b.payload);
    FUZZ_CHECK(b.key_label.find("->") == std::string::npos);
    const std::string shown = normalize_key_label(b.key_label);
    FUZZ_CHECK(!shown.empty());
    const Resolution r = resolve_binding(b);
    FUZZ_CHECK(!r.item_id.empty());
    FUZZ_CHECK(r.entry.has_value() == (r.item_id != GENERIC_ID));
    category_caption(r.entry, b.binding_type, b.payload);
    unresolved_binding_warning(b, r);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_logs();
    // In memory where there is such a folder: rewriting a file on a disk file system makes
    // each close wait for the disk.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("vessik_fuzz_hotkeys_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    dump_file = dir / "Hotkeys 2025-03-14 - Corwen.txt";
    static const struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{dir};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    if (const auto name = parse_dump_name(input)) {
        FUZZ_CHECK(name->date.size() == 10 && !name->character.empty());
    }

    const std::vector<HotkeyBinding> bindings = parse_hotkey_text(input);
    for (const HotkeyBinding& b : bindings) check_binding(b);
    is_caster(bindings);
    is_rogue(bindings);
    is_fighter(bindings);

    {
        std::ofstream out(dump_file, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    const auto read = parse_hotkey_file(dump_file);
    FUZZ_CHECK(read.ok());
    const std::string text = decode_ascii(input);
    const bool finished = text.empty() || text.back() == '\n' || text.back() == '\r';
    if (finished) {
        FUZZ_CHECK(*read == parse_hotkey_text(text));
    } else {
        // The last line goes, whatever ends it (only LF or CR marks a finished file), and
        // everything before it stays.
        constexpr std::string_view breaks = "\n\r\v\f\x1c\x1d\x1e";
        std::string_view body = text;
        if (breaks.find(body.back()) != std::string_view::npos) body.remove_suffix(1);
        const std::size_t last_break = body.find_last_of(breaks);
        const std::string head(last_break == std::string_view::npos ? std::string_view() : body.substr(0, last_break));
        FUZZ_CHECK(*read == parse_hotkey_text(head));
    }
    return 0;
}
