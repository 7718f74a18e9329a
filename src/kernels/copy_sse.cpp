#include <xmmintrin.h>

#include <cstring>

#include "kernels/copy.h"

namespace trelvideo {

// SSE has only floating-point moves of 16 bytes; they carry any bits unchanged.
void fast_copy_sse(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
    constexpr std::size_t kRegister = sizeof(__m128);
    constexpr std::size_t kBlock = 8 * kRegister;
    for (; count >= kBlock; count -= kBlock, src += kBlock, dst += kBlock) {
        for (std::size_t i = 0; i < kBlock; i += kRegister) {
            _mm_storeu_ps(reinterpret_cast<float*>(dst + i), _mm_loadu_ps(reinterpret_cast<const float*>(src + i)));
        }
    }
    std::memcpy(dst, src, count);
    simd_state_reset();
}

}  // namespace trelvideo
