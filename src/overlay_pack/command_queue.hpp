#pragma once
// Actions handed to the GUI thread: the one boundary between the threads that must not
// touch a window (the update checks, the tray's menu commands) and the thread that owns
// them all. Any thread pushes; the GUI thread's drain takes everything queued and runs it
// in order.
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vessik::pack {

class CommandQueue {
public:
    using Action = std::function<void()>;

    void push(Action action) {
        const std::lock_guard lock(mutex_);
        actions_.push_back(std::move(action));
    }

    // Everything queued so far, oldest first; the queue is empty afterwards.
    std::vector<Action> take_all() {
        const std::lock_guard lock(mutex_);
        std::vector<Action> taken(std::make_move_iterator(actions_.begin()),
                                  std::make_move_iterator(actions_.end()));
        actions_.clear();
        return taken;
    }

    std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return actions_.size();
    }

    // Runs every queued action in order, outside the lock, so an action may queue another
    // (it runs at the next drain). One that throws is reported with its reason and the next
    // one runs. Gives how many ran.
    std::size_t drain(const std::function<void(const std::string& reason)>& on_failure) {
        std::vector<Action> actions = take_all();
        for (Action& action : actions) {
            try {
                if (action) action();
            } catch (const std::exception& e) {
                if (on_failure) on_failure(e.what());
            } catch (...) {
                if (on_failure) on_failure("unknown exception");
            }
        }
        return actions.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<Action> actions_;
};

}  // namespace vessik::pack
