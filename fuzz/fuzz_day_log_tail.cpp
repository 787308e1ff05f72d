// The follower of today's day log against a game that appends in arbitrary chunks while the
// file vanishes, shrinks, cannot be read or its folder cannot be listed. Whatever happens,
// once the file is readable again every complete line has been handed over exactly once,
// an unfinished line never, and a poll that changed what was handed over said so.
//
// Input: records separated by 0x1F, each an operation letter and its text:
//   a<bytes>  the game appends the bytes (creating the file)
//   s<bytes>  the file is replaced by a shorter one (the bytes, cut below the read offset),
//             then polled
//   v / r / l the file vanishes or returns / reads fail or work / listing fails or works
//   n<name>   another entry appears in the folder
//   c         the source is changed to another character and back
//   p         one poll
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "overlay_common/day_log.hpp"

using namespace vessik;
namespace fs = std::filesystem;

namespace {

constexpr const char* DATE = "2024-05-01";
constexpr const char* FILE_NAME = "Log 2024-05-01 - Corwen.txt";

struct Folder final : DayLogFiles {
    std::optional<std::string> content;  // none: not created yet
    bool vanished = false;
    bool reads_fail = false;
    bool listing_fails = false;
    std::vector<std::string> others;
    int size_queries = 0;
    int reads = 0;

    bool is_ours(const fs::path& file) const { return file.filename() == FILE_NAME; }

    std::optional<std::uint64_t> size(const fs::path& file) override {
        ++size_queries;
        if (!is_ours(file) || !content || vanished) return std::nullopt;
        return content->size();
    }
    Result<std::string> read_from(const fs::path& file, std::uint64_t offset, std::size_t max_bytes) override {
        ++reads;
        if (!is_ours(file) || !content || vanished || reads_fail)
            return Result<std::string>::failure("sharing violation");
        if (offset > content->size()) return std::string();
        return content->substr(offset, max_bytes);
    }
    std::optional<std::vector<std::string>> list(const fs::path&) override {
        if (listing_fails) return std::nullopt;
        std::vector<std::string> names;
        if (content && !vanished) names.push_back(FILE_NAME);
        names.insert(names.end(), others.begin(), others.end());
        return names;
    }
};

// Keeps the non-empty lines handed over: an empty line (the LF of a CR LF split between two
// reads) is taken by no reader.
struct Recorder final : DayLogReader {
    std::map<std::string, std::vector<std::string>> lines;
    bool take(const std::string& date, std::string_view text) override {
        bool any = false;
        for (std::string_view line : split_lines(text)) {
            FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
            if (line.empty()) continue;
            lines[date].emplace_back(line);
            any = true;
        }
        return any;
    }
    void drop(const std::string& date) override { lines.erase(date); }
    void clear() override { lines.clear(); }
};

// What a reader must have been given for the first `length` bytes of the file.
std::vector<std::string> expected_lines(std::string_view bytes) {
    std::string text = decode_ascii(bytes);
    std::vector<std::string> out;
    for (std::string_view line : split_lines(text))
        if (!line.empty()) out.emplace_back(line);
    return out;
}

struct Run {
    std::shared_ptr<Folder> folder = std::make_shared<Folder>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    CastLogTail tail{"/logs", "Corwen", *parse_date_time("2024-05-01 08:00:00"), folder};
    LocalTime now = *parse_date_time("2024-05-01 09:00:00");

    Run() { tail.add_reader(recorder); }

    const std::vector<std::string>& taken() { return recorder->lines[DATE]; }

    void poll() {
        const std::vector<std::string> before = taken();
        const bool changed = tail.poll(now);
        if (taken() != before) FUZZ_CHECK(changed);
        FUZZ_CHECK(tail.followed_date() == DATE);
        const bool clean = !folder->vanished && !folder->reads_fail && !folder->listing_fails;
        if (clean && folder->content) check_taken();
    }

    // The offset ends a line and everything before it was handed over once.
    void check_taken() {
        const std::string& bytes = *folder->content;
        const std::uint64_t offset = tail.offset();
        FUZZ_CHECK(offset <= bytes.size());
        if (offset > 0) FUZZ_CHECK(bytes[offset - 1] == '\n' || bytes[offset - 1] == '\r');
        FUZZ_CHECK(taken() == expected_lines(std::string_view(bytes).substr(0, offset)));
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run run;
    Folder& folder = *run.folder;
    for (std::string_view record : fuzz::records(fuzz::as_text(data, size))) {
        const char op = record[0];
        const std::string_view text = record.substr(1);
        switch (op) {
            case 'a':
                if (!folder.content) folder.content.emplace();
                folder.content->append(text);
                break;
            case 's': {
                const std::uint64_t offset = run.tail.offset();
                if (!folder.content || offset == 0) break;
                // Only a file shorter than what was read is noticed as replaced.
                folder.content = std::string(text.substr(0, static_cast<std::size_t>(offset - 1)));
                folder.vanished = false;
                run.poll();
                break;
            }
            case 'v': folder.vanished = !folder.vanished; break;
            case 'r': folder.reads_fail = !folder.reads_fail; break;
            case 'l': folder.listing_fails = !folder.listing_fails; break;
            case 'n': {
                // An entry that would itself be today's file of the character is not another one.
                const auto name = parse_day_log_name(text);
                if (name && name->date == DATE && same_character(name->character, "Corwen")) break;
                folder.others.emplace_back(text);
                break;
            }
            case 'c':
                FUZZ_CHECK(run.tail.set_source("/logs", "Mirela"));
                FUZZ_CHECK(run.recorder->lines.empty());
                FUZZ_CHECK(run.tail.set_source("/logs", "Corwen"));
                break;
            case 'p': run.poll(); break;
            default: break;
        }
    }

    // Everything works again: two polls take every complete line, and a poll with nothing
    // new costs one size query, and no read unless an unfinished line waits to be completed.
    folder.vanished = folder.reads_fail = folder.listing_fails = false;
    run.poll();
    run.poll();
    if (!folder.content) return 0;
    const std::string& bytes = *folder.content;
    const std::size_t last_end = bytes.find_last_of("\r\n");
    FUZZ_CHECK(run.tail.offset() == (last_end == std::string::npos ? 0 : last_end + 1));
    const int queries = folder.size_queries, reads = folder.reads;
    FUZZ_CHECK(!run.tail.poll(run.now));
    FUZZ_CHECK(folder.size_queries == queries + 1);
    FUZZ_CHECK(folder.reads == reads + (run.tail.offset() < bytes.size() ? 1 : 0));
    return 0;
}
