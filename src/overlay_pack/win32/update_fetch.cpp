#include "overlay_pack/win32/update_fetch.hpp"

#include <windows.h>
#include <winhttp.h>

#include "overlay_pack/version.hpp"
#include "win32/errors.hpp"
#include "win32/text.hpp"

namespace vessik::pack {

namespace {

struct InternetHandle {
    HINTERNET h = nullptr;
    explicit InternetHandle(HINTERNET handle) : h(handle) {}
    ~InternetHandle() {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    explicit operator bool() const { return h != nullptr; }
    void reset(HINTERNET handle) {
        if (h != nullptr) WinHttpCloseHandle(h);
        h = handle;
    }
};

constexpr int TIMEOUT_MS = static_cast<int>(UPDATE_TIMEOUT_S * 1000);

FetchReply not_answered(std::string_view call, DWORD code) {
    FetchReply r;
    r.kind = code == ERROR_WINHTTP_TIMEOUT ? FetchReply::Kind::timed_out : FetchReply::Kind::unreachable;
    r.reason = std::string(call) + ": " + win32::system_error_text(code);
    if (code == ERROR_WINHTTP_TIMEOUT) r.reason = std::string(call) + ": the request timed out";
    return r;
}

}  // namespace

std::wstring update_user_agent() {
    return L"VessikVazurodo/" + win32::to_wide(vessik::overlay_pack::PROGRAM_VERSION);
}

FetchReply http_get(std::string_view url) {
    const Result<RequestTarget> target = parse_request_url(url);
    if (!target) {
        FetchReply refused;
        refused.reason = target.error();
        return refused;
    }
    // The player's own proxy, as Windows' settings give it (Windows 8.1 and later): the
    // default type reads only the machine's netsh setting, which a player never sets.
    InternetHandle session(WinHttpOpen(update_user_agent().c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Older Wine refuses the automatic type; its default one also reads http_proxy.
    if (!session)
        session.reset(WinHttpOpen(update_user_agent().c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return not_answered("WinHttpOpen", GetLastError());
    WinHttpSetTimeouts(session.h, TIMEOUT_MS, TIMEOUT_MS, TIMEOUT_MS, TIMEOUT_MS);
    // A redirect could lead off the page's host or off HTTPS: never followed, its 3xx is the answer.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(session.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

    InternetHandle connection(WinHttpConnect(session.h, win32::to_wide(target->host).c_str(), target->port, 0));
    if (!connection) return not_answered("WinHttpConnect", GetLastError());
    InternetHandle request(WinHttpOpenRequest(connection.h, L"GET", win32::to_wide(target->path).c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
    if (!request) return not_answered("WinHttpOpenRequest", GetLastError());
    DWORD no_cookies = WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies, sizeof no_cookies);
    WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

    if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return not_answered("WinHttpSendRequest", GetLastError());
    if (!WinHttpReceiveResponse(request.h, nullptr)) return not_answered("WinHttpReceiveResponse", GetLastError());

    FetchReply reply;
    reply.kind = FetchReply::Kind::answered;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return not_answered("WinHttpQueryHeaders", GetLastError());
    reply.status = static_cast<int>(status);
    if (reply.status < 200 || reply.status >= 300) return reply;  // the body says nothing we use

    // At most MAX_LATEST_BYTES are read; a longer body is cut there and will not parse. The
    // time-out holds for each read, so a page that trickles is also cut off as a whole: the
    // check's thread is waited for when the pack quits.
    char buffer[8192];
    const ULONGLONG read_until = GetTickCount64() + static_cast<ULONGLONG>(TIMEOUT_MS);
    while (reply.body.size() < MAX_LATEST_BYTES) {
        if (GetTickCount64() > read_until) return not_answered("WinHttpReadData", ERROR_WINHTTP_TIMEOUT);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, MAX_LATEST_BYTES - reply.body.size()));
        DWORD got = 0;
        if (!WinHttpReadData(request.h, buffer, want, &got)) return not_answered("WinHttpReadData", GetLastError());
        if (got == 0) break;
        reply.body.append(buffer, got);
    }
    return reply;
}

Outcome fetch_latest(std::string_view base) {
    const Result<PageBase> checked = parse_page_base(base);
    if (!checked) {
        FetchReply refused;
        refused.reason = checked.error();
        return outcome_of(refused, base, vessik::overlay_pack::PROGRAM_VERSION);
    }
    return outcome_of(http_get(latest_url(base)), base, vessik::overlay_pack::PROGRAM_VERSION);
}

Outcome fetch_latest() { return fetch_latest(update_page_base()); }

}  // namespace vessik::pack
