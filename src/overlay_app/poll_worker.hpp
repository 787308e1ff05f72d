#pragma once
// The background half of a program whose reads run off the GUI thread.
//
//   GUI thread   publish(inputs): a frozen snapshot of everything a cycle needs (settings
//                values, learned pictures), replaced as a whole whenever one may have
//                changed; forget_hints(); latest(): the newest readings and when they were
//                taken.
//   poll thread  one cycle: take the snapshot, read, hand the readings over as a whole.
//
// The two threads share nothing but the snapshot, the readings (each swapped as one
// shared value) and the hint epoch. Hints (where a row was last found) belong to the poll
// thread; the GUI thread asks for them to be forgotten by bumping the epoch.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "overlay_app/desktop_port.hpp"
#include "overlay_common/logging.hpp"

namespace vessik {

// How long stopping waits for a cycle in progress before the caller gives up on it.
inline constexpr std::chrono::milliseconds POLL_STOP_GRACE{3000};
inline constexpr std::chrono::milliseconds POLL_STOP_FOREVER{std::chrono::hours(24)};

// A background thread that runs one cycle after another until it is stopped.
class PollLoop {
public:
    PollLoop();
    ~PollLoop();
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    // `cycle` runs one cycle and says how many seconds to wait before the next; the wait
    // ends early when the loop is stopped. Starting a running loop does nothing.
    void start(std::function<double()> cycle);
    // Asks the loop to end and waits up to `grace` for the cycle in progress. False when it
    // did not end in time (a capture call that never returns): the thread is left to run
    // out on its own, and the caller must end the process rather than free what the cycle
    // uses.
    bool stop(std::chrono::milliseconds grace = POLL_STOP_GRACE);
    bool running() const;

private:
    struct Shared;
    struct Thread;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Thread> thread_;
};

// Readings and the monotonic time at which the cycle that made them ended.
template <class Readings>
struct Stamped {
    Readings value;
    double taken_s = 0.0;
};

template <class Inputs, class Readings>
class PollWorker {
public:
    struct Steps {
        std::function<Readings(const Inputs&)> read;               // one cycle's reads
        std::function<Readings(const std::string& error)> failed;  // a cycle that threw
        std::function<void()> forget_hints;                        // on the poll thread
        std::function<double(const Inputs&)> wait_s;               // after a cycle
    };

    PollWorker(ClockPort& clock, Logger log, Steps steps, Inputs inputs, Readings initial)
        : clock_(clock),
          log_(std::move(log)),
          steps_(std::move(steps)),
          inputs_(std::make_shared<const Inputs>(std::move(inputs))),
          readings_(std::make_shared<const Stamped<Readings>>(Stamped<Readings>{std::move(initial), clock.now_s()})) {}
    // A worker still running here was never stopped by the program: wait for its cycle.
    ~PollWorker() { stop(POLL_STOP_FOREVER); }
    PollWorker(const PollWorker&) = delete;
    PollWorker& operator=(const PollWorker&) = delete;

    // GUI thread.
    void publish(Inputs inputs) { inputs_.store(std::make_shared<const Inputs>(std::move(inputs))); }
    void forget_hints() { hint_epoch_.fetch_add(1); }
    Stamped<Readings> latest() const { return *readings_.load(); }
    std::shared_ptr<const Inputs> inputs() const { return inputs_.load(); }

    void start() {
        loop_.start([this] {
            poll_once();
            return steps_.wait_s(*inputs_.load());
        });
    }
    bool stop(std::chrono::milliseconds grace = POLL_STOP_GRACE) { return loop_.stop(grace); }

    // One cycle on the calling thread: the poll thread's body, and what tests and
    // benchmarks drive. Never two at once.
    void poll_once() {
        const std::shared_ptr<const Inputs> in = inputs_.load();
        if (const unsigned epoch = hint_epoch_.load(); epoch != seen_hint_epoch_) {
            seen_hint_epoch_ = epoch;
            steps_.forget_hints();
        }
        Readings fresh;
        try {
            fresh = steps_.read(*in);
        } catch (const std::exception& e) {
            log_.error(std::string("poll failed this cycle; continuing (") + e.what() + ")");
            fresh = steps_.failed(e.what());
        }
        readings_.store(std::make_shared<const Stamped<Readings>>(Stamped<Readings>{std::move(fresh), clock_.now_s()}));
    }

private:
    ClockPort& clock_;
    Logger log_;
    Steps steps_;
    std::atomic<std::shared_ptr<const Inputs>> inputs_;
    std::atomic<std::shared_ptr<const Stamped<Readings>>> readings_;
    std::atomic<unsigned> hint_epoch_{0};
    unsigned seen_hint_epoch_ = 0;  // the poll thread's own
    PollLoop loop_;  // last: stopped before anything the cycle uses goes
};

}  // namespace vessik
