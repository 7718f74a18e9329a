#include "platform/thread_priority.h"

namespace trelvideo {

int PriorityBoost::raise_thread_priority() {
    return 0;
}

void PriorityBoost::restore_thread_priority(int /*priority*/) {}

}  // namespace trelvideo
