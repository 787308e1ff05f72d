/*
 * Checks may_show: the overlay shows when the game client is in front, when the foreground process
 * is the overlay itself, or when it is the overlay's known parent.
 */
#include "overlay_common/foreground_rule.hpp"

#include <gtest/gtest.h>

namespace vessik {
namespace {

struct Case {
    const char* what;
    bool client_foreground;
    std::uint32_t foreground_pid;
    std::uint32_t own_pid;
    std::uint32_t parent_pid;
    bool shown;
};

TEST(ForegroundRule, ShowsOnlyForTheGameItselfOrItsParent) {
    const Case cases[] = {
        {"game in front", true, 900, 100, 50, true},
        {"game in front, no pid known", true, 0, 100, 0, true},
        {"own menu in front", false, 100, 100, 50, true},
        {"pack (parent) in front", false, 50, 100, 50, true},
        {"another program in front", false, 777, 100, 50, false},
        {"no foreground window", false, 0, 100, 50, false},
        {"no foreground window, parent unknown", false, 0, 100, 0, false},
        {"parent unknown, stranger in front", false, 777, 100, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(may_show(c.client_foreground, c.foreground_pid, c.own_pid, c.parent_pid), c.shown)
            << c.what;
    }
}

}  // namespace
}  // namespace vessik
