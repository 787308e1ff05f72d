// The sextant reading grammars over arbitrary bytes: the logged line, the scan of a whole
// file and the reading a user types or pastes. A reading is in range, reads back from its
// own text, and the scan finds exactly the readings of the file's lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "map_overlay/sextant_reading.hpp"
#include "overlay_common/day_log.hpp"

using namespace vessik;
using namespace vessik::map;

namespace {

const LocalDate LOG_DAY = *parse_date("2024-05-02");

template <class R>
void check_fields(const R& r) {
    FUZZ_CHECK(r.north >= 0 && r.north <= 9999 && r.east >= 0 && r.east <= 9999);
    FUZZ_CHECK((r.ns == 'N' || r.ns == 'S') && (r.ew == 'E' || r.ew == 'W'));
    const auto typed = parse_typed_reading(r.text());
    FUZZ_CHECK(typed && typed->north == r.north && typed->east == r.east && typed->ns == r.ns &&
               typed->ew == r.ew);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);

    if (const auto r = parse_line(input, "Corwen", LOG_DAY)) {
        check_fields(*r);
        FUZZ_CHECK(r->log_day == LOG_DAY && r->character == "Corwen");
        const std::string again = "[" + format_date_time(r->stamp) + "]:  " + r->text();
        FUZZ_CHECK(parse_line(again, "Corwen", LOG_DAY) == r);
    }

    const auto readings = scan_text(input, "Corwen", LOG_DAY);
    std::vector<Reading> by_line;
    for (std::string_view line : split_lines(input))
        if (auto r = parse_line(line, "Corwen", LOG_DAY)) by_line.push_back(std::move(*r));
    FUZZ_CHECK(readings == by_line);

    if (const auto typed = parse_typed_reading(input)) {
        check_fields(*typed);
        FUZZ_CHECK(parse_typed_reading(typed->text()) == typed);
    }
    return 0;
}
