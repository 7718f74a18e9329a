#pragma once

namespace trelvideo {

// Lets the calling thread run above normal priority for the lifetime of this object. Only Windows allows that to an
// ordinary process; elsewhere it does nothing.
class RaisedPriority {
public:
    RaisedPriority() : previous_(raise()) {}
    ~RaisedPriority() { restore(previous_); }

    RaisedPriority(const RaisedPriority&) = delete;
    RaisedPriority& operator=(const RaisedPriority&) = delete;

private:
    static int raise();
    static void restore(int priority);

    int previous_;
};

}  // namespace trelvideo
