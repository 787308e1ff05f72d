/*
 * Tails the game's day logs: it recognises day-log file names and stamped lines, and follows
 * today's file of one character. CastLogTail::poll works out today's date and calls catch_up.
 * catch_up reads the bytes from offset_ on through the DayLogFiles seam, cuts the piece at its
 * last line end, normalises it with decode_log_text and hands it to every reader under the file's
 * date. Before anything is read again from byte 0, whether after a shrink or on starting a file,
 * the readers drop that date, so nothing is counted twice. followed_date_, followed_file_ and
 * offset_ are the state that poll, follow and catch_up share.
 */
#include "overlay_common/day_log.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

namespace vessik {

namespace fs = std::filesystem;

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Adding 32 maps the ASCII capitals onto the small letters, e.g. 'A' (65) becomes 'a' (97); every
// other byte is returned as it is.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Only used for the fixed "Log " and ".txt" parts of a file name, so folding ASCII is enough;
// different lengths fail at once.
bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Simple lower-casing for the scripts character names are written in: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic capitals.
char32_t fold(char32_t c) {
    // Capitals and small letters pair up by a fixed step in each range, e.g. U+0100 becomes
    // U+0101, U+0410 becomes U+0430 and U+0400 becomes U+0450. Anything outside these ranges,
    // small letters included, comes back unchanged.
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x137 && (c % 2) == 0) return c + 1;
    if (c >= 0x139 && c <= 0x148 && (c % 2) == 1) return c + 1;
    if (c >= 0x14A && c <= 0x177 && (c % 2) == 0) return c + 1;
    if (c == 0x178) return 0xFF;
    if ((c == 0x179 || c == 0x17B || c == 0x17D)) return c + 1;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

class RealDayLogFiles final : public DayLogFiles {
public:
    // The error_code overload keeps a missing or locked file from throwing; it just gives none.
    std::optional<std::uint64_t> size(const fs::path& file) override {
        std::error_code ec;
        const auto n = fs::file_size(file, ec);
        if (ec) return std::nullopt;
        return static_cast<std::uint64_t>(n);
    }

    Result<std::string> read_from(const fs::path& file, std::uint64_t offset, std::size_t max_bytes) override {
        using R = Result<std::string>;
        // errno is cleared first so that a message taken from it belongs to this open and not to
        // an earlier call.
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in) return R::failure(errno ? std::generic_category().message(errno) : "cannot open the file");
        in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
        if (!in) return R::failure("cannot move to byte " + std::to_string(offset));
        std::string bytes;
        std::error_code ec;
        const auto total = fs::file_size(file, ec);
        // The reservation is the smaller of what remains after offset and max_bytes, so a huge
        // file never reserves more than one piece.
        if (!ec && total > offset) bytes.reserve(static_cast<size_t>(std::min<std::uint64_t>(total - offset, max_bytes)));
        char buf[1 << 16];
        // Reads 64 KiB chunks until max_bytes are held or a read comes back short, which means end
        // of file.
        while (bytes.size() < max_bytes) {
            const std::size_t want = std::min(sizeof buf, max_bytes - bytes.size());
            in.read(buf, static_cast<std::streamsize>(want));
            bytes.append(buf, static_cast<size_t>(in.gcount()));
            if (static_cast<std::size_t>(in.gcount()) < want) break;
        }
        // Hitting end of file sets only failbit and eofbit, so only bad() counts as a failed read;
        // a short piece is a normal result.
        if (in.bad()) return R::failure("read error");
        return bytes;
    }

    // An error either on opening or part way through the listing gives none, never a partial list.
    std::optional<std::vector<std::string>> list(const fs::path& folder) override {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return std::nullopt;
        std::vector<std::string> names;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) return std::nullopt;
            names.push_back(path_to_utf8(it->path().filename()));
        }
        if (ec) return std::nullopt;
        return names;
    }
};

// ASCII decoding and line-end normalisation in one pass: bytes above 0x7F become U+FFFD,
// CR LF and a lone CR become LF.
std::string decode_log_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (static_cast<unsigned char>(c) > 0x7F) {
            out.append("\xEF\xBF\xBD");
        } else if (c == '\r') {
            out.push_back('\n');
            // CR LF is taken as one LF, so "a\r\nb" and "a\rb" both become "a\nb".
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------

std::string_view trim(std::string_view s) {
    // Trims both ends with the locale-free is_space set, e.g. " \tAbc \r\n" gives "Abc"; all-blank
    // input gives an empty view.
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string_view trim_right(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && is_space(s[e - 1])) --e;
    return s.substr(0, e);
}

std::optional<DayLogName> parse_day_log_name(std::string_view name) {
    // "Log " + "YYYY-MM-DD" + " - " + name + ".txt"
    constexpr size_t prefix = 4 + 10 + 3;
    // A name needs at least 17 + 1 + 4 = 22 characters, so the character part is never empty.
    if (name.size() < prefix + 1 + 4) return std::nullopt;
    if (!iequals_ascii(name.substr(0, 4), "log ")) return std::nullopt;
    const std::string_view date = name.substr(4, 10);
    for (size_t i = 0; i < 10; ++i) {
        const bool dash = (i == 4 || i == 7);
        // Offsets 4 and 7 must be dashes and the other eight must be digits; month and day ranges
        // are not checked.
        if (dash ? date[i] != '-' : !is_digit(date[i])) return std::nullopt;
    }
    if (name.substr(14, 3) != " - ") return std::nullopt;
    if (!iequals_ascii(name.substr(name.size() - 4), ".txt")) return std::nullopt;
    // The character part is what lies between offset 17 and the final ".txt", kept as written,
    // with no trim and no case change.
    const std::string_view character = name.substr(prefix, name.size() - prefix - 4);
    // A name part never spans lines (a file name holding a line break is no day log).
    if (character.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    return DayLogName{std::string(date), std::string(character)};
}

// Both names are trimmed and then walked one code point at a time, next_code_point moving i and j
// on. They match only if every folded pair is equal and both run out together, so "Ann" does not
// match "Anna".
bool same_character(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (fold(next_code_point(a, i)) != fold(next_code_point(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

std::optional<DayLogLine> parse_day_log_line(std::string_view line) {
    line = trim(line);
    // "[" plus the 19-character stamp puts ']' at index 20 and ':' at 21, so 22 characters is the
    // shortest line accepted.
    if (line.size() < 22 || line[0] != '[' || line[20] != ']' || line[21] != ':')
        return std::nullopt;
    const auto stamp = parse_date_time(line.substr(1, 19));
    if (!stamp) return std::nullopt;
    size_t i = 22;
    while (i < line.size() && is_space(line[i])) ++i;
    // The message views into the trimmed line and so into the caller's buffer, which must outlive
    // it.
    return DayLogLine{*stamp, line.substr(i)};
}

// Same byte mapping as decode_log_text, but line ends are kept as they are.
std::string decode_ascii(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F)
            out.append("\xEF\xBF\xBD");
        else
            out.push_back(c);
    }
    return out;
}

// "a\r\nb\n" gives "a", "b" and "" in that order; an empty text gives one empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // The piece after the last line end is always pushed, even when it is empty.
    lines.push_back(text.substr(start));
    return lines;
}

std::shared_ptr<DayLogFiles> real_day_log_files() {
    // A function-local static, so every caller shares one instance and the language makes its
    // first construction thread-safe.
    static const auto files = std::make_shared<RealDayLogFiles>();
    return files;
}

// ---------------------------------------------------------------------------------------

CastLogTail::CastLogTail(fs::path log_dir, std::string character, LocalTime session_start,
                         std::shared_ptr<DayLogFiles> files)
    : log_dir_(std::move(log_dir)),
      character_(std::move(character)),
      session_start_(session_start),
      files_(files ? std::move(files) : real_day_log_files()) {}

void CastLogTail::add_reader(std::shared_ptr<DayLogReader> reader) {
    // A null reader is ignored, so the loops over readers_ never need to check for one.
    if (reader) readers_.push_back(std::move(reader));
}

bool CastLogTail::set_source(const fs::path& log_dir, const std::string& character) {
    // The folders are compared as their native text, so two spellings of the same folder count as
    // a change.
    if (log_dir.native() == log_dir_.native() && character == character_) return false;
    log_dir_ = log_dir;
    character_ = character;
    for (const auto& r : readers_) r->clear();
    // With followed_date_ empty, the next poll takes the branch for a date change and looks for
    // the file again.
    followed_date_.reset();
    followed_file_.reset();
    offset_ = 0;
    return true;
}

// Returns the first match in listing order; a second file that differs only in case is never
// followed.
std::optional<fs::path> CastLogTail::today_path(const std::string& today) const {
    if (log_dir_.empty()) return std::nullopt;
    const auto names = files_->list(log_dir_);
    if (!names) return std::nullopt;
    for (const auto& name : *names) {
        const auto parsed = parse_day_log_name(name);
        if (parsed && parsed->date == today && same_character(parsed->character, character_))
            return log_dir_ / path_from_utf8(name);
    }
    return std::nullopt;
}

void CastLogTail::drop_date(const std::string& date) {
    for (const auto& r : readers_) r->drop(date);
}

void CastLogTail::follow(const std::string& date, fs::path file) {
    // Whatever is stored under the date came from an earlier read of the same file: drop it
    // so that reading from byte 0 cannot count anything twice.
    drop_date(date);
    followed_date_ = date;
    followed_file_ = std::move(file);
    offset_ = 0;
}

// Requires followed_file_ to be set. When the size cannot be read, offset_ is kept and the next
// poll tries again.
bool CastLogTail::catch_up(const std::string& date) {
    const fs::path& file = *followed_file_;
    const auto size = files_->size(file);
    if (!size) return false;
    bool changed = false;
    if (*size < offset_) {
        log_.info(fmt::format("{} shrank ({} < {}) \xE2\x80\x94 re-reading from the start",
                              path_to_utf8(file.filename()), *size, offset_));
        drop_date(date);
        offset_ = 0;
        // The dropped counts are gone even if the new content holds nothing.
        changed = true;
    }
    // Nothing appended: no read at all, but a shrink still reports a change.
    if (*size == offset_) return changed;
    auto read = files_->read_from(file, offset_, MAX_LOG_READ_BYTES);
    if (!read) {
        log_.warning(fmt::format("cannot read {} this tick: {}", path_to_utf8(file), read.error()));
        return changed;
    }
    const std::string& bytes = *read;
    // Only whole lines are taken; the bytes after the last CR or LF wait for the next poll.
    const size_t last_end = bytes.find_last_of("\r\n");
    if (last_end == std::string::npos) {
        // No line end at all: one unfinished line, taken once the game completes it; unless
        // a whole piece holds none, which no game line does: step over it, or the follower
        // would stop there for good.
        if (bytes.size() >= MAX_LOG_READ_BYTES) {
            log_.warning(fmt::format("{}: no line end in {} bytes from byte {} \xE2\x80\x94 skipped",
                                     path_to_utf8(file.filename()), bytes.size(), offset_));
            offset_ += bytes.size();
        }
        return changed;
    }
    // E.g. 100 bytes whose last LF is at index 79: 80 bytes are decoded and offset_ grows by 80,
    // and the other 20 are read again next time.
    const std::string text = decode_log_text(std::string_view(bytes).substr(0, last_end + 1));
    offset_ += last_end + 1;
    // Every reader gets the text even after one has reported a change; the loop does not stop
    // early.
    for (const auto& r : readers_)
        if (r->take(date, text)) changed = true;
    return changed;
}

bool CastLogTail::poll(LocalTime now) {
    const std::string today = format_date(date_of(now));
    bool changed = false;
    // The old file is finished first, so lines written late into yesterday's file are stored under
    // yesterday's date before the switch.
    if (followed_file_ && followed_date_) changed = catch_up(*followed_date_);

    // An empty followed_date_ (at the start or after set_source) also differs from today.
    if (followed_date_ != today) {
        // A roll-over changes what "today" means to every count, whether or not today's
        // file has anything in it yet.
        if (followed_date_) changed = true;
        const auto path = today_path(today);
        if (!path) {
            // Today is recorded even without a file, so the roll-over is reported once and not on
            // every poll; the branch below then keeps looking for the file.
            followed_date_ = today;
            followed_file_.reset();
            offset_ = 0;
            return changed;
        }
        follow(today, *path);
        if (catch_up(today)) changed = true;
        return changed;
    }

    // Same day but no file yet: the game may have just created it, so the folder is listed again
    // on each poll until it is found.
    if (!followed_file_) {
        if (const auto path = today_path(today)) {
            follow(today, *path);
            if (catch_up(today)) changed = true;
        }
    }
    return changed;
}

}  // namespace vessik
