#pragma once

#include <mmintrin.h>

#include <cstdint>

namespace trelvideo {

using CpuFlags = std::uint32_t;
inline constexpr CpuFlags kCpuMmx = 0x20;
inline constexpr CpuFlags kCpu3dNow = 0x80;
inline constexpr CpuFlags kCpuIntegerSse = 0x200;
inline constexpr CpuFlags kCpuSse = 0x2000;
inline constexpr CpuFlags kCpuSse2 = 0x4000;

// The features of this processor that `mask` admits.
CpuFlags cpu_detect(CpuFlags mask);

// Leaves the MMX state, which shares its registers with the x87 unit. Kernels do not do this themselves: their caller
// does, before floating-point work and before control returns to the host.
inline void simd_state_reset() {
    _mm_empty();
}

}  // namespace trelvideo
