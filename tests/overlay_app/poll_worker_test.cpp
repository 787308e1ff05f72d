// The poll worker: a cycle reads the snapshot the GUI thread published last, hands its
// readings over stamped with their time, forgets its hints when asked, survives a cycle
// that throws; the loop stops at once between cycles and gives up on one that never ends.
#include "overlay_app/poll_worker.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vessik {
namespace {

using namespace std::chrono_literals;

class FixedClock : public ClockPort {
public:
    std::atomic<double> now{100.0};
    double now_s() override { return now.load(); }
    LocalTime local_now() override { return LocalTime{}; }
};

struct Inputs {
    int value = 0;
    bool fail = false;
};
struct Readings {
    std::string text = "starting up";
    int hints_seen = 0;
};

class PollWorkerTest : public ::testing::Test {
protected:
    PollWorker<Inputs, Readings> worker_{
        clock_, Logger("test.poll"),
        {.read = [this](const Inputs& in) {
             if (in.fail) throw std::runtime_error("capture exploded");
             ++hints_;
             return Readings{"read " + std::to_string(in.value), hints_};
         },
         .failed = [](const std::string& error) { return Readings{"failed: " + error, 0}; },
         .forget_hints = [this] { hints_ = 0; },
         .wait_s = [](const Inputs&) { return 0.01; }},
        Inputs{}, Readings{}};
    FixedClock clock_;
    int hints_ = 0;  // the poll thread's own state
};

TEST_F(PollWorkerTest, ACycleReadsTheLatestSnapshotAndStampsItsReadings) {
    EXPECT_EQ(worker_.latest().value.text, "starting up");
    worker_.publish(Inputs{7});
    clock_.now = 105.0;
    worker_.poll_once();
    const Stamped<Readings> latest = worker_.latest();
    EXPECT_EQ(latest.value.text, "read 7");
    EXPECT_DOUBLE_EQ(latest.taken_s, 105.0);

    worker_.publish(Inputs{8});
    EXPECT_EQ(worker_.latest().value.text, "read 7") << "nothing changes until a cycle ran";
    worker_.poll_once();
    EXPECT_EQ(worker_.latest().value.text, "read 8");
}

TEST_F(PollWorkerTest, HintsAreForgottenOnTheNextCycleOnlyWhenAsked) {
    worker_.poll_once();
    worker_.poll_once();
    EXPECT_EQ(worker_.latest().value.hints_seen, 2);
    worker_.forget_hints();
    worker_.forget_hints();  // twice before a cycle: forgotten once
    worker_.poll_once();
    EXPECT_EQ(worker_.latest().value.hints_seen, 1);
    worker_.poll_once();
    EXPECT_EQ(worker_.latest().value.hints_seen, 2);
}

TEST_F(PollWorkerTest, ACycleThatThrowsGivesFailedReadingsAndTheNextRunsNormally) {
    std::string logged;
    set_log_sink([&](const std::string& line) { logged += line + "\n"; });
    worker_.publish(Inputs{1, true});
    worker_.poll_once();
    set_log_sink({});
    EXPECT_EQ(worker_.latest().value.text, "failed: capture exploded");
    EXPECT_NE(logged.find("poll failed this cycle; continuing (capture exploded)"), std::string::npos) << logged;
    worker_.publish(Inputs{2});
    worker_.poll_once();
    EXPECT_EQ(worker_.latest().value.text, "read 2");
}

TEST_F(PollWorkerTest, TheThreadHandsReadingsOverAndStopsBetweenCycles) {
    worker_.publish(Inputs{3});
    worker_.start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (worker_.latest().value.text != "read 3" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(worker_.latest().value.text, "read 3");
    EXPECT_TRUE(worker_.stop(5s));
    const int hints = worker_.latest().value.hints_seen;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(worker_.latest().value.hints_seen, hints) << "no cycle after the stop";
}

TEST(PollLoop, AStopEndsALongWaitAtOnce) {
    PollLoop loop;
    std::atomic<int> cycles{0};
    loop.start([&] {
        ++cycles;
        return 3600.0;
    });
    while (cycles.load() == 0) std::this_thread::sleep_for(1ms);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop.stop(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_FALSE(loop.running());
}

TEST(PollLoop, ACycleThatNeverEndsIsGivenUpOnInsteadOfHangingTheCaller) {
    // The stalled cycle waits on a gate the test opens at the end, so the thread it leaves
    // behind finishes before the test program does.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    std::atomic<bool> entered{false};
    auto loop = std::make_unique<PollLoop>();
    loop->start([open, &entered] {
        entered = true;
        open.wait();
        return 0.0;
    });
    while (!entered) std::this_thread::sleep_for(1ms);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop->stop(100ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_FALSE(loop->running());
    loop.reset();  // nothing left to wait for
    gate->set_value();
    std::this_thread::sleep_for(50ms);
}

}  // namespace
}  // namespace vessik
