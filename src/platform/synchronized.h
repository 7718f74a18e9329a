#pragma once

#include <mutex>

namespace trelvideo {

// A value that several threads use, reachable only under its lock.
template <class T>
class Synchronized {
public:
    T copy() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }

    // Calls change(T&) with the lock held.
    template <class Change>
    void update(Change&& change) {
        const std::lock_guard lock(mutex_);
        change(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace trelvideo
