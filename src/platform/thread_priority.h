#pragma once

namespace trelvideo {

// Lets the thread that owns it run above normal priority, from raise() to the end of its lifetime. Only Windows allows
// that to an ordinary process; elsewhere it does nothing.
class PriorityBoost {
public:
    PriorityBoost() = default;
    ~PriorityBoost() {
        if (raised_) restore_thread_priority(previous_);
    }

    PriorityBoost(const PriorityBoost&) = delete;
    PriorityBoost& operator=(const PriorityBoost&) = delete;

    void raise() {
        if (!raised_) previous_ = raise_thread_priority();
        raised_ = true;
    }

private:
    static int raise_thread_priority();
    static void restore_thread_priority(int priority);

    bool raised_ = false;
    int previous_ = 0;
};

}  // namespace trelvideo
