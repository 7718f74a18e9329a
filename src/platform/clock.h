#pragma once

#include <chrono>
#include <cstdint>

namespace trelvideo {

// Milliseconds on a steady wall clock; only differences mean anything.
inline std::int64_t clock_ms() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

}  // namespace trelvideo
