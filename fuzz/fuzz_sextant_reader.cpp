// The map's sextant reader over a log folder that changes between polls: files written,
// appended, removed, failing their status query or their read, a folder that cannot be
// listed, odd names, any modification time. Every poll gives a valid state or reason; while
// every file can be read, a reader that keeps its cache across polls answers exactly as a
// new reader does, and a poll over files that did not change reads none of them.
//
// Input: records separated by 0x1F, each an operation letter and its text:
//   f<k><text> / a<k><text>  file k (of a fixed set of names) written anew / appended to
//   x<k> / s<k> / r<k>       file k removed / its status query fails or works / its read ...
//   l                        the listing fails or works
//   n<name>                  another entry, empty
//   t<8 bytes>               the clock the next writes are stamped from
//   d<k>                     today moves
//   p                        one poll, compared with a new reader's
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fuzz_support.hpp"
#include "map_overlay/sextant_reading.hpp"

using namespace vessik;
using namespace vessik::map;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

const LocalDate BASE_DAY = *parse_date("2024-05-15");
constexpr const char* CHARACTERS[] = {"Corwen", "Mirela", "corwen"};
constexpr int DAY_CHOICES = 19;  // sixteen days back to two ahead

std::string file_name(unsigned char k) {
    const int offset = static_cast<int>(k % DAY_CHOICES) - 16;
    const LocalDate date{local_days{BASE_DAY} + days{offset}};
    return fmt::format("Log {} - {}.txt", format_date(date), CHARACTERS[(k / DAY_CHOICES) % 3]);
}

struct File {
    std::string text;
    std::int64_t mtime = 0;
    bool stat_fails = false;
    bool read_fails = false;
};

struct Folder {
    std::vector<std::pair<std::string, File>> files;  // listing order
    bool listing_fails = false;
    LocalDate today = BASE_DAY;
    std::uint64_t clock = 1715760000;
    std::uint64_t writes = 0;
    int reads = 0;

    File* find(const std::string& name) {
        for (auto& [n, f] : files)
            if (n == name) return &f;
        return nullptr;
    }
    File& open(const std::string& name) {
        if (File* f = find(name)) return *f;
        files.push_back({name, File{}});
        return files.back().second;
    }
    std::map<std::string, std::set<std::pair<std::uint64_t, std::int64_t>>> stamps_used;

    // Every write gives the file a stamp it never had (the clock may be set back), so a
    // changed file never keeps its stamp: the one change a cache keyed on stamps cannot see.
    void touch(const std::string& name, File& f) {
        auto& used = stamps_used[name];
        do {
            f.mtime = static_cast<std::int64_t>(clock + ++writes);
        } while (!used.emplace(f.text.size(), f.mtime).second);
    }
    bool any_read_failure() const {
        for (const auto& [n, f] : files)
            if (f.read_fails) return true;
        return false;
    }
    bool any_failure() const {
        for (const auto& [n, f] : files)
            if (f.stat_fails || f.read_fails) return true;
        return false;
    }

    SextantHooks hooks() {
        SextantHooks h;
        h.list_folder = [this](const fs::path&) {
            FolderListing out;
            if (listing_fails) {
                out.error = "access denied";
                return out;
            }
            out.ok = true;
            for (const auto& [n, f] : files) out.names.push_back(n);
            return out;
        };
        h.read_text = [this](const fs::path& p) -> Result<std::string> {
            ++reads;
            const File* f = find(path_to_utf8(p.filename()));
            if (!f || f->read_fails) return Result<std::string>::failure("sharing violation");
            return f->text;
        };
        h.stat = [this](const fs::path& p) -> std::optional<FileStamp> {
            const File* f = find(path_to_utf8(p.filename()));
            if (!f || f->stat_fails) return std::nullopt;
            return FileStamp{f->text.size(), f->mtime};
        };
        h.today = [this] { return today; };
        return h;
    }
};

bool same(const vessik::map::Status& a, const vessik::map::Status& b) {
    return a.reading == b.reading && a.reason == b.reason && a.log_dir == b.log_dir &&
           a.last_write == b.last_write;
}

std::string describe(const vessik::map::Status& s) {
    std::string out = s.reading ? fmt::format("{} at {} by '{}' in {}", s.reading->text(),
                                              format_date_time(s.reading->stamp), s.reading->character,
                                              format_date(s.reading->log_day))
                                : s.reason;
    if (s.last_write) out += ", last write " + format_date_time(*s.last_write);
    return out;
}

void check_status(const vessik::map::Status& s) {
    FUZZ_CHECK(s.ok() == s.reason.empty());
    if (s.reading) {
        const Reading& r = *s.reading;
        FUZZ_CHECK(r.north >= 0 && r.north <= 9999 && r.east >= 0 && r.east <= 9999);
        FUZZ_CHECK((r.ns == 'N' || r.ns == 'S') && (r.ew == 'E' || r.ew == 'W'));
        return;
    }
    const std::string& reason = s.reason;
    FUZZ_CHECK(reason.starts_with("no_log_dir: ") || reason.starts_with("no_log_today: ") ||
               reason.starts_with("no_reading: "));
    FUZZ_CHECK(reason.find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Folder folder;
    SextantLogReader reader("/logs", folder.hooks());
    for (std::string_view record : fuzz::records(fuzz::as_text(data, size))) {
        const char op = record[0];
        const unsigned char k = record.size() > 1 ? static_cast<unsigned char>(record[1]) : 0;
        const std::string_view text = record.size() > 2 ? record.substr(2) : std::string_view();
        switch (op) {
            case 'f': {
                File& f = folder.open(file_name(k));
                f.text = text;
                folder.touch(file_name(k), f);
                break;
            }
            case 'a': {
                File& f = folder.open(file_name(k));
                f.text.append(text);
                folder.touch(file_name(k), f);
                break;
            }
            case 'x': std::erase_if(folder.files, [&](const auto& e) { return e.first == file_name(k); }); break;
            case 's':
                if (File* f = folder.find(file_name(k))) f->stat_fails = !f->stat_fails;
                break;
            case 'r':
                if (File* f = folder.find(file_name(k))) f->read_fails = !f->read_fails;
                break;
            case 'l': folder.listing_fails = !folder.listing_fails; break;
            case 'n': {
                // No folder lists a name holding a path separator or a NUL.
                const std::string name(record.substr(1));
                if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) break;
                if (!folder.find(name)) folder.files.push_back({name, File{}});
                break;
            }
            case 't':
                if (record.size() >= 9) std::memcpy(&folder.clock, record.data() + 1, 8);
                break;
            case 'd': folder.today = LocalDate{local_days{BASE_DAY} + days{static_cast<int>(k % 20) - 3}}; break;
            case 'p': {
                const vessik::map::Status kept = reader.poll();
                check_status(kept);
                // An unchanged file that cannot be read now still counts with what was read
                // before, which a new reader cannot know.
                if (folder.any_read_failure()) break;
                const vessik::map::Status fresh = SextantLogReader("/logs", folder.hooks()).poll();
                if (!same(kept, fresh))
                    std::fprintf(stderr, "cached reader: %s\nnew reader:    %s\n", describe(kept).c_str(),
                                 describe(fresh).c_str());
                FUZZ_CHECK(same(kept, fresh));
                if (!folder.any_failure()) {
                    const int reads = folder.reads;
                    FUZZ_CHECK(same(reader.poll(), kept));
                    FUZZ_CHECK(folder.reads == reads);
                }
                break;
            }
            default: break;
        }
    }
    return 0;
}
