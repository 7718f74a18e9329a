#include <windows.h>

#include "platform/thread_priority.h"

namespace trelvideo {

int PriorityBoost::raise_thread_priority() {
    const int previous = GetThreadPriority(GetCurrentThread());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    return previous;
}

void PriorityBoost::restore_thread_priority(int priority) {
    SetThreadPriority(GetCurrentThread(), priority);
}

}  // namespace trelvideo
