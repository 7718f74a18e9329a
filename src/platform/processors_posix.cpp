#include <sched.h>

#include <algorithm>
#include <thread>

#include "platform/processors.h"

namespace trelvideo {

int processor_count() {
    cpu_set_t allowed;
    const bool known = sched_getaffinity(0, sizeof(allowed), &allowed) == 0;
    const int count = known ? CPU_COUNT(&allowed) : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(count, 1, kMaxProcessors);
}

}  // namespace trelvideo
