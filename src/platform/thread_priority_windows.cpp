#include <windows.h>

#include "platform/thread_priority.h"

namespace trelvideo {

int RaisedPriority::raise() {
    const int previous = GetThreadPriority(GetCurrentThread());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    return previous;
}

void RaisedPriority::restore(int priority) {
    SetThreadPriority(GetCurrentThread(), priority);
}

}  // namespace trelvideo
