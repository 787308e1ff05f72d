// The overlay runner against real windows, under Wine: it ticks at the pace each tick asks
// for, watches on its own timer, and when the program is closed (through any of its
// windows) stops the program's background work while every window still exists, then
// lets the windows go.
#include "win32/overlay_runner.hpp"

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "win32/picture_window.hpp"

namespace vessik::win32 {
namespace {

// Supplies the class name that PictureWindow takes through its template argument.
struct TestPictureClass {
    static constexpr const wchar_t* CLASS_NAME = L"VessikRunnerTestPicture";
};

// Outlives the overlay, so the test can read what happened after the runner has destroyed it.
struct Record {
    int ticks = 0;
    int watches = 0;
    int stops = 0;
    bool windows_existed_at_first_stop = false;
    HWND picture = nullptr;
    HWND main = nullptr;
};

class RecordingOverlay final : public RunningOverlay {
public:
    RecordingOverlay(const OverlayContext& context, Record& record, int close_after_ticks, bool close_through_picture)
        : record_(record), close_after_ticks_(close_after_ticks), close_through_picture_(close_through_picture) {
        // An empty string from create means success; throwing here makes the overlay's start-up
        // fail.
        if (!picture_.create(L"runner test picture", context.main_window, LayeredLook{}, IDC_ARROW).empty())
            throw std::runtime_error("no picture window");
        record_.picture = picture_.handle();
        record_.main = context.main_window;
    }
    int tick() override {
        // On the chosen tick, posts WM_CLOSE to either the picture or the main window, so a test
        // can close through either one.
        if (++record_.ticks == close_after_ticks_)
            PostMessageW(close_through_picture_ ? record_.picture : record_.main, WM_CLOSE, 0, 0);
        // The pace this tick asks for before the next tick.
        return 5;
    }
    void watch() override { ++record_.watches; }
    bool stop() override {
        // Only the first stop records whether both windows still exist; later stops are only
        // counted, since the tests allow more than one.
        if (record_.stops++ == 0) record_.windows_existed_at_first_stop = IsWindow(record_.picture) && IsWindow(record_.main);
        return true;
    }

private:
    Record& record_;
    int close_after_ticks_;
    bool close_through_picture_;
    PictureWindow<TestPictureClass> picture_;
};

OverlayDescription test_overlay(int watch_ms) {
    OverlayDescription description;
    description.main_window_title = L"VessikRunnerTestMain";
    // 1 ms lets the first tick come almost at once; a watch_ms of 0 asks for no watch timer.
    description.first_tick_ms = 1;
    description.watch_ms = watch_ms;
    return description;
}

TEST(OverlayRunner, TicksAtTheAskedPaceThenStopsTheProgramBeforeItsWindowsGo) {
    Record record;
    const OverlayDescription description = test_overlay(10);
    const int code = run_started_overlay(description, OverlayContext{}, [&](const OverlayContext& context) {
        return std::make_unique<RecordingOverlay>(context, record, 20, false);
    });
    EXPECT_EQ(code, 0);
    // The close is posted on tick 20, so exactly 20 ticks shows ticking ended with it.
    EXPECT_EQ(record.ticks, 20) << "no tick after the close";
    EXPECT_GT(record.watches, 0);
    EXPECT_GE(record.stops, 1);
    EXPECT_TRUE(record.windows_existed_at_first_stop);
    EXPECT_FALSE(IsWindow(record.picture)) << "the program's windows are gone when the runner returns";
    EXPECT_FALSE(IsWindow(record.main));
}

TEST(OverlayRunner, ClosingAnyOfTheProgramsWindowsEndsItTheSameWay) {
    Record record;
    const int code = run_started_overlay(test_overlay(0), OverlayContext{}, [&](const OverlayContext& context) {
        return std::make_unique<RecordingOverlay>(context, record, 2, true);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(record.watches, 0) << "no watch timer was asked for";
    EXPECT_TRUE(record.windows_existed_at_first_stop);
    EXPECT_FALSE(IsWindow(record.picture));
}

TEST(OverlayRunner, AProgramThatCannotStartEndsWithCodeOneAndSaysWhy) {
    std::string log;
    // The sink appends into a local string; it is cleared below before that string goes out of
    // scope.
    set_log_sink([&](const std::string& line) { log += line + "\n"; });
    const int code = run_started_overlay(test_overlay(0), OverlayContext{},
                                         [](const OverlayContext&) -> std::unique_ptr<RunningOverlay> {
                                             // Throws from the factory to simulate a program that
                                             // cannot start.
                                             throw std::runtime_error("no tag pictures");
                                         });
    set_log_sink({});
    EXPECT_EQ(code, 1);
    EXPECT_NE(log.find("start-up failed: no tag pictures"), std::string::npos) << log;
}

}  // namespace
}  // namespace vessik::win32
