#pragma once
// Whether a newer pack has been published: at most once a week without being asked, or at
// once from the settings window's button. The only network request of the whole system: one
// GET of "<page base>/latest.json" (win32/update_fetch.hpp sends it). It downloads and runs
// nothing; a newer version is one line in the settings window with two links on the
// publisher's own page.
//
// Everything but the request itself lives here, so it is tested without a network.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "base/result.hpp"
#include "overlay_common/local_time.hpp"
#include "overlay_pack/pack_settings.hpp"

namespace vessik::pack {

inline constexpr std::size_t MAX_LATEST_BYTES = 65536;  // more of the body is never read
inline constexpr double UPDATE_TIMEOUT_S = 3.0;         // for each of resolve, connect, send, receive
inline constexpr std::chrono::hours UPDATE_CHECK_EVERY{7 * 24};
inline constexpr std::string_view LATEST_FILE = "/latest.json";

// The publisher's page, a build setting: "https://<host>" (a port may follow the host), no
// path, no trailing slash. Empty when the build names no publisher page: then the check is
// not offered and never runs.
std::string_view update_page_base();

// Whether a page base names a real publisher page: a plain https base (parse_page_base)
// whose host is not under the reserved ".invalid" name, which never resolves.
bool names_publisher_page(std::string_view base);

// A page base taken apart. Anything but plain https with a host and nothing after it (no
// path, query, fragment or user name) is refused with a reason: the request must never leave
// HTTPS or carry anything of ours.
struct PageBase {
    std::string host;
    std::uint16_t port = 443;
};
Result<PageBase> parse_page_base(std::string_view base);

// "<base>/latest.json"
std::string latest_url(std::string_view base);

// An address the request may go to: "https://<host>[:port]/<path>", with no query and no
// fragment; anything else is refused with a reason.
struct RequestTarget {
    std::string host;
    std::uint16_t port = 443;
    std::string path;  // starts with "/"
};
Result<RequestTarget> parse_request_url(std::string_view url);

// A run of dot-separated decimal integers after optional blanks and a "v"; anything after the
// numbers is ignored ("1.0.7 beta" is 1.0.7). None when the text does not start that way.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

// The page's version text as it may be logged and shown: up to the first character that is
// not printable ASCII, at most MAX_VERSION_CHARS of them, so a line break in it cannot
// forge a log line.
inline constexpr std::size_t MAX_VERSION_CHARS = 32;
std::string printable_version(std::string_view text);

// `remote` is a higher version than `local` (the shorter padded with zeros); false when
// either is not a version.
bool is_newer(std::string_view remote, std::string_view local);

// The stamp of the last successful check, as stored: "YYYY-MM-DDTHH:MM:SS" local time.
std::string format_check_stamp(LocalTime t);
std::optional<LocalTime> parse_check_stamp(std::string_view text);

// Due when the stamp is empty or unreadable, seven days or more old, or in the future (a
// clock set back must not silence the check).
bool due(std::string_view last_success, LocalTime now);

// What `latest.json` says, links made absolute on the page's own host.
struct LatestRelease {
    std::string version;
    std::string date;
    std::string download;
    std::string notes;
};

// A page-relative link made absolute: "/x" goes after the base; a link already on the base
// stays; anything else (another host or scheme) becomes "<base>/", so only the page's own
// host is ever opened.
std::string absolute_link(std::string_view link, std::string_view base);

enum class OutcomeKind { newer, current, bad_status, timeout, unreachable, malformed };
std::string_view kind_name(OutcomeKind kind);

struct Outcome {
    OutcomeKind kind = OutcomeKind::unreachable;
    LatestRelease latest;  // empty unless newer or current
    std::string error;     // empty on success

    bool ok() const { return kind == OutcomeKind::newer || kind == OutcomeKind::current; }
    // The sentence the settings window shows.
    std::string words(std::string_view local_version) const;
};

// What the request brought back, before any reading of it.
struct FetchReply {
    enum class Kind { answered, timed_out, unreachable };
    Kind kind = Kind::unreachable;
    int status = 0;       // the HTTP status when answered
    std::string body;     // at most MAX_LATEST_BYTES
    std::string reason;   // why it was not answered
};

// The outcome of a reply, logged as "overlay_pack.update_check" the way each kind says.
Outcome outcome_of(const FetchReply& reply, std::string_view base, std::string_view local_version);

// The automatic check: no request when the weekly switch is off or the check is not due.
// Otherwise `fetch` runs, and an ok outcome hands the new stamp (now, whole seconds) to
// `record_success`, which stores and saves it; a failure leaves the stamp alone.
std::optional<Outcome> run_if_due(bool check_weekly, std::string_view last_success, LocalTime now,
                                  const std::function<Outcome()>& fetch,
                                  const std::function<void(const std::string& stamp)>& record_success);

// The same on the pack's settings record: the switch and the stamp are read, and an ok
// outcome's stamp written and saved to `settings_file`, under `lock`, the one lock around
// every write and save of the record (the GUI thread writes it too).
std::optional<Outcome> run_if_due(PackSettings& settings, std::mutex& lock,
                                  const std::filesystem::path& settings_file,
                                  const std::function<Outcome()>& fetch, LocalTime now = local_now());

// The threads the checks run on. They log and save while they work, so none may outlive
// the program's own end: join_all (and the destructor) waits for every one; a request is
// bounded by its time-outs.
class UpdateCheckThreads {
public:
    UpdateCheckThreads() = default;
    ~UpdateCheckThreads() { join_all(); }
    UpdateCheckThreads(const UpdateCheckThreads&) = delete;
    UpdateCheckThreads& operator=(const UpdateCheckThreads&) = delete;

    // Runs `work` on a new thread; threads already finished are joined first.
    void start(std::function<void()> work);
    void join_all();

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Running> threads_;
};

}  // namespace vessik::pack
