#pragma once

#include <array>
#include <cstdint>

namespace trelvideo {

// The tag word when all eight registers are free. Any MMX instruction marks them as used until simd_state_reset.
inline constexpr std::uint16_t kX87RegistersEmpty = 0xFFFF;

// Shows a forgotten simd_state_reset even where, as under an emulator, floating-point results stay right.
inline std::uint16_t x87_tag_word() {
    constexpr int kTagWordIndex = 2;
    std::array<std::uint32_t, 7> environment{};
    // Storing the environment masks every exception, so it is loaded back.
    asm volatile("fnstenv %0\n\tfldenv %0" : "+m"(environment) : : "memory");
    return static_cast<std::uint16_t>(environment[kTagWordIndex]);
}

}  // namespace trelvideo
