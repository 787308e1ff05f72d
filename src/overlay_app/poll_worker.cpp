#include "overlay_app/poll_worker.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vessik {

// Owned jointly by the loop and its thread, so a thread left to run out after a stop
// that timed out still has its flags.
struct PollLoop::Shared {
    std::mutex lock;
    std::condition_variable signal;
    bool stopping = false;
    bool finished = false;
};

struct PollLoop::Thread {
    std::thread thread;
};

PollLoop::PollLoop() = default;

PollLoop::~PollLoop() { stop(POLL_STOP_FOREVER); }

void PollLoop::start(std::function<double()> cycle) {
    if (thread_) return;
    auto shared = std::make_shared<Shared>();
    shared_ = shared;
    thread_ = std::make_unique<Thread>();
    thread_->thread = std::thread([shared, cycle = std::move(cycle)] {
        for (;;) {
            const double wait_s = cycle();
            std::unique_lock lock(shared->lock);
            // A wait that is not a number, or absurdly long, is never a reason to stop polling.
            const double bounded = std::isfinite(wait_s) ? std::clamp(wait_s, 0.0, 86400.0) : 1.0;
            if (shared->signal.wait_for(lock, std::chrono::duration<double>(bounded), [&] { return shared->stopping; }))
                break;
        }
        std::lock_guard lock(shared->lock);
        shared->finished = true;
        shared->signal.notify_all();
    });
}

bool PollLoop::stop(std::chrono::milliseconds grace) {
    if (!thread_) return true;
    bool finished = false;
    {
        std::unique_lock lock(shared_->lock);
        shared_->stopping = true;
        shared_->signal.notify_all();
        finished = shared_->signal.wait_for(lock, grace, [&] { return shared_->finished; });
    }
    if (finished) {
        thread_->thread.join();
    } else {
        thread_->thread.detach();
    }
    thread_.reset();
    shared_.reset();
    return finished;
}

bool PollLoop::running() const { return thread_ != nullptr; }

}  // namespace vessik
