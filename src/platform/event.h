#pragma once

#include <condition_variable>
#include <mutex>

namespace trelvideo {

// A flag that threads can wait for; it stays set until it is reset. What a thread did before set() is visible to
// every thread that then finds the event set.
class Event {
public:
    void set() {
        // Notifying under the lock lets a waiter destroy the event as soon as it has seen it set.
        const std::lock_guard lock(mutex_);
        is_set_ = true;
        became_set_.notify_all();
    }

    void reset() {
        const std::lock_guard lock(mutex_);
        is_set_ = false;
    }

    bool is_set() const {
        const std::lock_guard lock(mutex_);
        return is_set_;
    }

    void wait() const {
        std::unique_lock lock(mutex_);
        became_set_.wait(lock, [this] { return is_set_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable became_set_;
    bool is_set_ = false;  // guarded by mutex_
};

}  // namespace trelvideo
