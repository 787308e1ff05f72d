/*
 * Holds the update check's logic without the network. It covers checking the configured page base,
 * splitting a request address into host, port and path, and reading and comparing dotted versions.
 * It also formats and reads the last-success stamp and turns a FetchReply into an Outcome with
 * absolute links. The settings overload of `run_if_due` copies the switch and stamp under the
 * lock, calls the core overload, which asks `due` and then the caller's `fetch`, and writes the
 * new stamp back under the lock only when the outcome is ok. UpdateCheckThreads runs such work off
 * the GUI thread and joins every thread before it is destroyed.
 */
#include "overlay_pack/update_check.hpp"

#include <algorithm>
#include <exception>
#include <limits>

#include "overlay_common/json_text.hpp"
#include "overlay_common/logging.hpp"

#ifndef VESSIK_UPDATE_PAGE_BASE
#error "VESSIK_UPDATE_PAGE_BASE is set by src/overlay_pack/CMakeLists.txt"
#endif

namespace vessik::pack {

namespace {

// A function-local static, so the logger is built once, on first use, and the language makes that
// first construction thread-safe for the check threads.
const Logger& log() {
    static const Logger logger("overlay_pack.update_check");
    return logger;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Wider than a space: leading newlines and tabs before a version number are skipped too.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

// A host name: letters, digits, "-" and ".", not empty; nothing that could smuggle a user
// name, a path or another host into the address.
bool is_host(std::string_view host) {
    // A leading "." or "-" is refused; the all_of also refuses ":", "@", "/", brackets and
    // anything else outside letters, digits, "-" and ".".
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '-' || c == '.';
    });
}

// JSON values as text: a string as it is, anything else in its JSON form.
std::string as_text(const Json& value) {
    // A string yields its contents without quotes; a number such as 2 yields "2" through dump, so
    // a numeric "version" still reads as a version.
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::string text_or(const Json& object, const char* key, std::string_view fallback) {
    const auto it = object.find(key);
    if (it == object.end()) return std::string(fallback);
    return as_text(*it);
}

// A parser's message may quote a long run of the body; a log line stays short.
std::string shortened(std::string text) {
    constexpr std::size_t MAX_ERROR_BYTES = 200;
    if (text.size() <= MAX_ERROR_BYTES) return text;
    std::size_t cut = MAX_ERROR_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    text.resize(cut);
    return text + "…";
}

Outcome failure(OutcomeKind kind, std::string error) {
    Outcome out;
    out.kind = kind;
    out.error = std::move(error);
    return out;
}

}  // namespace

bool names_publisher_page(std::string_view base) {
    const Result<PageBase> page = parse_page_base(base);
    if (!page) return false;
    std::string_view host = page->host;
    if (host.ends_with('.')) host.remove_suffix(1);  // the root's dot names the same host
    constexpr std::string_view reserved = "invalid";
    if (host.size() < reserved.size()) return true;
    const std::string_view label = host.substr(host.size() - reserved.size());
    const bool whole_label = host.size() == reserved.size() || host[host.size() - reserved.size() - 1] == '.';
    return !(whole_label && starts_with_ci(label, reserved));
}

std::string_view update_page_base() {
    // The macro must be defined at build time (the #error above stops the build otherwise); an
    // unusable value turns into an empty base, which disables the check.
    static constexpr std::string_view configured = VESSIK_UPDATE_PAGE_BASE;
    return names_publisher_page(configured) ? configured : std::string_view();
}

Result<PageBase> parse_page_base(std::string_view base) {
    constexpr std::string_view scheme = "https://";
    if (!starts_with_ci(base, scheme))
        return Result<PageBase>::failure("the update page must be an https:// address");
    const std::string_view authority = base.substr(scheme.size());
    // Any "/", "?" or "#" after the scheme is refused, so even a trailing slash fails.
    if (authority.find_first_of("/?#") != std::string_view::npos)
        return Result<PageBase>::failure("the update page must be a scheme and a host only, with no path");
    PageBase out;
    std::string_view host = authority;
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        const std::string_view digits = authority.substr(colon + 1);
        unsigned long port = 0;
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), is_digit))
            return Result<PageBase>::failure("the update page's port is not a number");
        for (char c : digits) port = port * 10 + static_cast<unsigned long>(c - '0');
        if (port == 0 || port > 65535) return Result<PageBase>::failure("the update page's port is out of range");
        out.port = static_cast<std::uint16_t>(port);
    }
    if (!is_host(host)) return Result<PageBase>::failure("the update page has no usable host name");
    out.host = std::string(host);
    return out;
}

std::string latest_url(std::string_view base) { return std::string(base) + std::string(LATEST_FILE); }

Result<RequestTarget> parse_request_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    const std::size_t slash = starts_with_ci(url, scheme) ? url.find('/', scheme.size()) : std::string_view::npos;
    Result<PageBase> base = parse_page_base(url.substr(0, slash));
    if (!base) return Result<RequestTarget>::failure(base.error());
    // An address with no path at all asks for "/".
    RequestTarget out{base->host, base->port, "/"};
    if (slash != std::string_view::npos) {
        const std::string_view path = url.substr(slash);
        if (path.find_first_of("?#") != std::string_view::npos)
            return Result<RequestTarget>::failure("the update request carries no query");
        // The unsigned cast refuses the space and control bytes; bytes above 0x7F pass.
        if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
            return Result<RequestTarget>::failure("the update address holds a blank or a control character");
        out.path = std::string(path);
    }
    return out;
}

// Examples: " v1.10.2-rc" gives [1, 10, 2], "1." gives [1], while ".5", "V1" and "v" give none,
// because only a lower-case "v" is skipped.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == 'v') ++i;
    std::vector<std::uint64_t> parts;
    for (;;) {
        if (i >= text.size() || !is_digit(text[i])) break;
        std::uint64_t n = 0;
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        for (; i < text.size() && is_digit(text[i]); ++i) {
            const auto d = static_cast<std::uint64_t>(text[i] - '0');
            // The test is true exactly when n * 10 + d would pass the maximum; once n is the
            // maximum it stays there for every later digit.
            n = n > (max - d) / 10 ? max : n * 10 + d;  // absurdly long numbers saturate
        }
        parts.push_back(n);
        // A dot continues the run only when digits follow it.
        if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
            ++i;
            continue;
        }
        break;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

std::string printable_version(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // If char is signed, bytes above 0x7F are negative and stop here through the `< ' '` test;
        // if unsigned, they stop through `> '~'`. Either way the copy ends at the first
        // non-printable byte or at MAX_VERSION_CHARS characters.
        if (c < ' ' || c > '~' || out.size() == MAX_VERSION_CHARS) break;
        out.push_back(c);
    }
    return out;
}

bool is_newer(std::string_view remote, std::string_view local) {
    auto r = parse_version(remote);
    auto l = parse_version(local);
    if (!r || !l) return false;
    const std::size_t n = std::max(r->size(), l->size());
    r->resize(n, 0);
    l->resize(n, 0);
    // After padding, the vectors compare element by element: "1.10" against "1.9" is [1, 10] > [1,
    // 9], so true; "1.2" against "1.2.0" is equal, so false.
    return *r > *l;
}

std::string format_check_stamp(LocalTime t) {
    std::string text = format_date_time(t);
    // The eleventh character, the date–time separator, becomes "T"; parse_check_stamp turns it
    // back into a space before parsing.
    if (text.size() > 10) text[10] = 'T';
    return text;
}

std::optional<LocalTime> parse_check_stamp(std::string_view text) {
    // Either separator is accepted, so a stamp written with a space still reads.
    if (text.size() != 19 || (text[10] != 'T' && text[10] != ' ')) return std::nullopt;
    std::string spaced(text);
    spaced[10] = ' ';
    return parse_date_time(spaced);
}

bool due(std::string_view last_success, LocalTime now) {
    const auto last = parse_check_stamp(last_success);
    if (!last) return true;
    // A stamp later than now is due, so a clock moved backwards cannot postpone the check
    // indefinitely.
    if (*last > now) return true;
    // A stamp six days and 23 hours old is not due; one exactly seven days old is.
    return now - *last >= UPDATE_CHECK_EVERY;
}

std::string absolute_link(std::string_view link, std::string_view base) {
    const std::string root = std::string(base) + "/";
    if (!link.empty() && link.front() == '/') return std::string(base) + std::string(link);
    if (link == base || link.substr(0, root.size()) == root) return std::string(link);
    return root;
}

std::string_view kind_name(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::newer: return "newer";
        case OutcomeKind::current: return "current";
        case OutcomeKind::bad_status: return "bad_status";
        case OutcomeKind::timeout: return "timeout";
        case OutcomeKind::unreachable: return "unreachable";
        case OutcomeKind::malformed: return "malformed";
    }
    // Reached only for a value outside the named enumerators.
    return "unreachable";
}

std::string Outcome::words(std::string_view local_version) const {
    switch (kind) {
        case OutcomeKind::newer: return (latest.version.empty() ? std::string("?") : latest.version) + " is out";
        case OutcomeKind::current: return "You're on the latest (" + std::string(local_version) + ")";
        // Every failing kind shares the one sentence; the detail is in `error` and the log.
        default: return "Couldn't reach the page — try later";
    }
}

Outcome outcome_of(const FetchReply& reply, std::string_view base, std::string_view local_version) {
    if (reply.kind != FetchReply::Kind::answered) {
        // A reply of another kind whose reason text mentions "timed out" is also counted as a
        // time-out.
        const bool timed_out = reply.kind == FetchReply::Kind::timed_out ||
                               reply.reason.find("timed out") != std::string::npos;
        Outcome out = failure(timed_out ? OutcomeKind::timeout : OutcomeKind::unreachable, reply.reason);
        log().warning("update check: " + std::string(kind_name(out.kind)) + " (" + reply.reason + ")");
        return out;
    }
    // Any status outside 2xx is refused before the body is read.
    if (reply.status < 200 || reply.status >= 300) {
        log().warning("update check: the page answered " + std::to_string(reply.status));
        return failure(OutcomeKind::bad_status, "HTTP " + std::to_string(reply.status));
    }
    const auto malformed = [](std::string error) {
        error = shortened(std::move(error));
        log().warning("update check: latest.json unreadable (" + error + ")");
        return failure(OutcomeKind::malformed, std::move(error));
    };
    // Only the first MAX_LATEST_BYTES bytes are parsed, whatever the reply carries.
    const std::string_view body = std::string_view(reply.body).substr(0, MAX_LATEST_BYTES);
    JsonParse parsed = parse_json_text(body);
    if (!parsed.ok()) return malformed(parsed.error);
    if (!parsed.value.is_object()) return malformed("the top level is not an object");
    const auto version = parsed.value.find("version");
    if (version == parsed.value.end()) return malformed("no version");
    LatestRelease latest;
    // Cut before anything logs or shows it: the page is outside input.
    latest.version = printable_version(as_text(*version));
    // The shortened text must still start with a version; "v2 beta" passes as 2, while "beta" is
    // malformed.
    if (!parse_version(latest.version)) return malformed("'" + latest.version + "' is not a version number");
    // The other fields are optional: a missing download becomes "<base>/", and missing notes
    // become "<base>/#whats-new".
    latest.date = text_or(parsed.value, "date", "");
    latest.download = absolute_link(text_or(parsed.value, "download", "/"), base);
    latest.notes = absolute_link(text_or(parsed.value, "notes", "/#whats-new"), base);

    Outcome out;
    // Anything not newer counts as current, including an older published version or a local
    // version that does not parse.
    out.kind = is_newer(latest.version, local_version) ? OutcomeKind::newer : OutcomeKind::current;
    out.latest = std::move(latest);
    log().info("update check: " + std::string(kind_name(out.kind)) + " (published " + out.latest.version + ")");
    return out;
}

std::optional<Outcome> run_if_due(bool check_weekly, std::string_view last_success, LocalTime now,
                                  const std::function<Outcome()>& fetch,
                                  const std::function<void(const std::string& stamp)>& record_success) {
    // No value means no request was made; the caller cannot tell an off switch from a check that
    // is not yet due.
    if (!check_weekly || !due(last_success, now)) return std::nullopt;
    Outcome out = fetch();
    // Only an ok outcome moves the stamp, so after a failure the check stays due and runs again at
    // the next start.
    if (out.ok()) record_success(format_check_stamp(now));
    return out;
}

std::optional<Outcome> run_if_due(PackSettings& settings, std::mutex& lock,
                                  const std::filesystem::path& settings_file,
                                  const std::function<Outcome()>& fetch, LocalTime now) {
    bool weekly = false;
    std::string last;
    {
        // Both values are copied in one locked step, so the check sees a switch and a stamp
        // written together.
        std::lock_guard<std::mutex> hold(lock);
        weekly = settings.check_updates_weekly;
        last = settings.last_update_check;
    }
    // The request runs without the lock: the GUI thread must not wait on the network.
    return run_if_due(weekly, last, now, fetch, [&](const std::string& stamp) {
        // The callback runs synchronously inside the call, so the captured references are still
        // valid; a failed save is ignored, and the stamp stays set in memory.
        std::lock_guard<std::mutex> hold(lock);
        settings.last_update_check = stamp;
        (void)settings.save(settings_file);
    });
}

void UpdateCheckThreads::start(std::function<void()> work) {
    // Only threads whose flag is set are joined and removed, so this never waits on a check still
    // running.
    std::erase_if(threads_, [](Running& r) {
        if (!r.done->load()) return false;
        r.thread.join();
        return true;
    });
    // Shared between the thread and its Running entry, so the flag outlives whichever of them ends
    // first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
        try {
            work();
        } catch (const std::exception& e) {
            // Nothing may escape a thread; the check is simply tried again at the next start.
            log().error(std::string("update check failed (") + e.what() + ")");
        } catch (...) {
            log().error("update check failed");
        }
        // Set after both catch blocks, so a thread that threw still counts as done and is joined
        // at the next start.
        done->store(true);
    });
    threads_.push_back(Running{std::move(thread), std::move(done)});
}

void UpdateCheckThreads::join_all() {
    // Blocks until every thread ends; the destructor relies on this to keep any thread from
    // outliving the object.
    for (Running& r : threads_)
        if (r.thread.joinable()) r.thread.join();
    threads_.clear();
}

}  // namespace vessik::pack
