#pragma once
// The one network request of the system: a WinHTTP GET of "<page base>/latest.json".
// HTTPS only, through the player's proxy, no cookies, no query, no body, one header of our
// own (User-Agent), 3 s for each of resolve, connect, send and receive and for the whole
// body, at most 64 KiB of the body read. Redirects are never
// followed: a 3xx is an answer like any other status, so the request cannot be led to another
// host or off HTTPS.
#include <string>
#include <string_view>

#include "overlay_pack/update_check.hpp"

namespace vessik::pack {

// "VessikVazurodo/<pack version>"
std::wstring update_user_agent();

// One GET of `url`, which must be "https://<host>[:port]/<path>" with no query; anything else
// is refused before a connection is made (kind unreachable, with the reason).
FetchReply http_get(std::string_view url);

// The request to `base` and its outcome; never fails outward.
Outcome fetch_latest(std::string_view base);
Outcome fetch_latest();  // the build's page base

}  // namespace vessik::pack
