/*
 * Copies in rounds of 64 bytes through 8-byte MMX registers, gives the remaining 0 to 63 bytes to
 * memcpy, and resets the MMX state before returning.
 */
#include "kernels/copy.h"
#include "kernels/lanes.h"

namespace trelvideo {

void fast_copy_mmx(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
    constexpr std::size_t kRegister = sizeof(Lanes64);
    constexpr std::size_t kBlock = 8 * kRegister;
    for (; count >= kBlock; count -= kBlock, src += kBlock, dst += kBlock) {
        for (std::size_t i = 0; i < kBlock; i += kRegister) store(dst + i, load<Lanes64>(src + i));
    }
    std::memcpy(dst, src, count);
    simd_state_reset();
}

}  // namespace trelvideo
