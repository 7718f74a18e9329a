#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/lanes.h"
#include "kernels/residual_common.h"
#include "kernels/residual_transform.h"

// The steps that the vector members of the residual family share, over 16-bit lanes.

namespace trelvideo {

// Below this QP / 6 the quantisation error is too small to take an inverse transform out of 16 bits.
inline constexpr int kFirstCoarseQpDiv6 = 5;

// Gives a register the operators that the transform passes use. Sums wrap, which does no harm to a result that fits.
template <class V>
struct Words {
    V lanes;

    Words operator+(Words other) const { return {add16(lanes, other.lanes)}; }
    Words operator-(Words other) const { return {sub16(lanes, other.lanes)}; }
    Words operator>>(int bits) const { return {shift_right16(lanes, bits)}; }
};

// Takes every lane through a pass, whose inputs and outputs are the registers in turn.
template <class Pass, class V, std::size_t N>
void run_pass(std::array<V, N>& registers) {
    std::array<Words<V>, N> words;
    for (std::size_t i = 0; i < N; ++i) words[i] = {registers[i]};
    words = Pass{}(words);
    for (std::size_t i = 0; i < N; ++i) registers[i] = words[i].lanes;
}

template <class V>
V load_residual(const BlockSamples& samples, int x, int y) {
    const Stride offset = y * samples.stride + x;
    return sub16(load_widened<V>(samples.source + offset), load_widened<V>(samples.prediction + offset));
}

// `residual` has had its final shift.
template <class V>
void store_reconstruction(const BlockSamples& samples, int x, int y, V residual) {
    store_clipped(samples.reconstruction + y * samples.reconstruction_stride + x,
                  add16(load_widened<V>(samples.prediction + y * samples.stride + x), residual));
}

template <int kSize>
void copy_prediction(const BlockSamples& samples) {
    for (int y = 0; y < kSize; ++y) {
        std::memcpy(samples.reconstruction + y * samples.reconstruction_stride, samples.prediction + y * samples.stride,
                    kSize);
    }
}

// The offsets of the low and the high half of the lanes come in 32 bits each.
template <class V>
V quantise(V coefficients, V mul, V low_offsets, V high_offsets, int shift) {
    const V sign = shift_right16(coefficients, 15);
    const V magnitudes = sub16(bit_xor(coefficients, sign), sign);
    const V low = mul_low16(magnitudes, mul), high = mul_high16(magnitudes, mul);
    const V levels = pack32(shift_right32(add32(unpack_low16(low, high), low_offsets), shift),
                            shift_right32(add32(unpack_high16(low, high), high_offsets), shift));
    return sub16(bit_xor(levels, sign), sign);
}

// Flat weighting makes LevelScale a multiple of 16, so that the shift of H.264 8.5.12.1 can come first.
template <class V>
V step_sizes(V level_scale, int qp_div6) {
    return shift_left16(shift_right16(level_scale, 4), qp_div6);
}

// (levels x steps + rounding) >> kShift, for a product that fits 16 bits only after the shift.
template <int kShift, class V>
V scale_and_shift(V levels, V steps, int rounding) {
    const V remainder = mul_low16(levels, bit_and(steps, splat16<V>((1 << kShift) - 1)));
    return add16(mul_low16(levels, shift_right16(steps, kShift)),
                 shift_right16(add16(remainder, splat16<V>(rounding)), kShift));
}

// Two bits for each lane that is not 0.
template <class V>
unsigned nonzero_lanes(V v) {
    return byte_signs(equal16(v, zero_lanes<V>())) ^ (kIsWide<V> ? 0xFFFF : 0xFF);
}

}  // namespace trelvideo
