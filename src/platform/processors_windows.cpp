#include <windows.h>

#include <algorithm>
#include <bit>

#include "platform/processors.h"

namespace trelvideo {

int processor_count() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    int count = static_cast<int>(system.dwNumberOfProcessors);

    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && (process_mask & system_mask)) {
        count = std::popcount(process_mask & system_mask);
    }
    return std::clamp(count, 1, kMaxProcessors);
}

}  // namespace trelvideo
