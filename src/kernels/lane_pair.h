/*
 * Gives a pair of 64-bit registers the function names of Lanes128, so that templates written for a
 * 16-byte line also compile without SSE2. Bitwise and bytewise functions treat the halves apart,
 * while shifts, packs and unpacks carry bytes between them to match one 16-byte register.
 * Functions without a lane argument specialise the templates of lanes.h and are reached by naming
 * LanePair.
 */
#pragma once

#include "kernels/lanes.h"

namespace trelvideo {

// Sixteen bytes in two 64-bit registers, with as much of the vocabulary of Lanes128 as the directional intra
// predictors use. Work on a half that nothing reads is dropped by the compiler.
struct LanePair {
    Lanes64 low;
    Lanes64 high;
};

// clang-format off
inline LanePair bit_and(LanePair a, LanePair b)      { return {bit_and(a.low, b.low), bit_and(a.high, b.high)}; }
inline LanePair bit_or(LanePair a, LanePair b)       { return {bit_or(a.low, b.low), bit_or(a.high, b.high)}; }
inline LanePair bit_xor(LanePair a, LanePair b)      { return {bit_xor(a.low, b.low), bit_xor(a.high, b.high)}; }
inline LanePair sub8(LanePair a, LanePair b)         { return {sub8(a.low, b.low), sub8(a.high, b.high)}; }
inline LanePair average8(LanePair a, LanePair b)     { return {average8(a.low, b.low), average8(a.high, b.high)}; }
// Eight bytes from each operand make sixteen, so both halves of the result come from the low
// registers alone.
inline LanePair unpack_low8(LanePair a, LanePair b)  { return {unpack_low8(a.low, b.low), unpack_high8(a.low, b.low)}; }
inline LanePair unpack_low32(LanePair a, LanePair b) { return {low_halves(a.low, b.low), high_halves(a.low, b.low)}; }
inline LanePair low_halves(LanePair a, LanePair b)   { return {a.low, b.low}; }
// clang-format on

inline LanePair pack_unsigned16(LanePair a, LanePair b) {
    // Each operand's eight words become eight bytes: those of `a` fill the low register, those of
    // `b` the high one.
    return {pack_unsigned16(a.low, a.high), pack_unsigned16(b.low, b.high)};
}

// Both shifts go up to 8 bytes.
template <int Bytes>
LanePair shift_bytes_down(LanePair v) {
    if constexpr (Bytes == 0) return v;
    if constexpr (Bytes == 8) return {v.high, zero_lanes<Lanes64>()};
    // For Bytes = 3 the low register keeps its bytes 3 to 7 as bytes 0 to 4, and bytes 0 to 2 of
    // the high one move up by 5 to follow them.
    return {bit_or(shift_bytes_down<Bytes>(v.low), shift_bytes_up<8 - Bytes>(v.high)), shift_bytes_down<Bytes>(v.high)};
}

template <int Bytes>
LanePair shift_bytes_up(LanePair v) {
    if constexpr (Bytes == 8) return {zero_lanes<Lanes64>(), v.low};
    return {shift_bytes_up<Bytes>(v.low), bit_or(shift_bytes_up<Bytes>(v.high), shift_bytes_down<8 - Bytes>(v.low))};
}

template <>
inline LanePair from32(int value) {
    return {from32<Lanes64>(value), zero_lanes<Lanes64>()};
}

template <>
inline LanePair splat32(int value) {
    return {splat32<Lanes64>(value), splat32<Lanes64>(value)};
}

template <>
inline LanePair load(const void* from) {
    return {load<Lanes64>(from), load<Lanes64>(static_cast<const std::uint8_t*>(from) + sizeof(Lanes64))};
}

template <int Bytes>
void store_low(void* to, LanePair v) {
    static_assert(Bytes == 8 || Bytes == 16);
    store(to, v.low);
    if constexpr (Bytes == 16) store(static_cast<std::uint8_t*>(to) + sizeof(Lanes64), v.high);
}

}  // namespace trelvideo
