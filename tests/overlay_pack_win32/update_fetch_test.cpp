#include "overlay_pack/win32/update_fetch.hpp"

#include <gtest/gtest.h>

#include "overlay_pack/version.hpp"

namespace vessik::pack {
namespace {

// No network here: these are the refusals that must happen before any connection is made.
TEST(UpdateFetch, AnythingButPlainHttpsIsRefusedBeforeConnecting) {
    for (const char* url : {"http://127.0.0.1/latest.json", "ftp://vazurodo.example/latest.json",
                            "https://vazurodo.example/latest.json?from=pack", "https://me@vazurodo.example/latest.json",
                            "vazurodo.example/latest.json", ""}) {
        const FetchReply reply = http_get(url);
        EXPECT_EQ(reply.kind, FetchReply::Kind::unreachable) << url;
        EXPECT_EQ(reply.status, 0) << url;
        EXPECT_TRUE(reply.body.empty()) << url;
        EXPECT_FALSE(reply.reason.empty()) << url;
    }
}

TEST(UpdateFetch, ABadPageBaseGivesAQuietFailedOutcome) {
    for (const char* base : {"http://vazurodo.example", "https://vazurodo.example/sub", "https://"}) {
        const Outcome out = fetch_latest(base);
        EXPECT_EQ(out.kind, OutcomeKind::unreachable) << base;
        EXPECT_FALSE(out.ok()) << base;
        EXPECT_FALSE(out.error.empty()) << base;
        EXPECT_EQ(out.words("1.0.7"), "Couldn't reach the page — try later") << base;
    }
}

TEST(UpdateFetch, TheRequestNamesThePackAndItsVersion) {
    EXPECT_EQ(update_user_agent(), L"VessikVazurodo/" + std::wstring(vessik::overlay_pack::PROGRAM_VERSION.begin(),
                                                                       vessik::overlay_pack::PROGRAM_VERSION.end()));
    EXPECT_TRUE(parse_request_url(latest_url("https://vazurodo.example")).ok());
}

// The session opens with the player's proxy settings (or the fallback where those are not
// known), so a request gets as far as the connection: nothing listens on port 1 here.
TEST(UpdateFetch, TheSessionOpensAndAnUnansweredRequestSaysWhereItStopped) {
    const FetchReply reply = http_get("https://127.0.0.1:1/latest.json");
    EXPECT_NE(reply.kind, FetchReply::Kind::answered);
    EXPECT_EQ(reply.reason.find("WinHttpOpen"), std::string::npos) << reply.reason;
    EXPECT_EQ(reply.reason.rfind("WinHttp", 0), 0u) << reply.reason;
}

}  // namespace
}  // namespace vessik::pack
