#pragma once

#include <utility>

#include "kernels/residual_lanes.h"

namespace trelvideo {

// The same four values for each block of a register.
template <class V>
V block_lanes(short a, short b, short c, short d) {
    if constexpr (kIsWide<V>) {
        return _mm_setr_epi16(a, b, c, d, a, b, c, d);
    } else {
        return _mm_setr_pi16(a, b, c, d);
    }
}

// The 4x4 blocks that fit a register side by side: one or two. Register x holds column x of their coefficients, so that
// each transform needs one transposition only; the tables are symmetric and serve as they are.
template <class V>
struct BlockGroup {
    static constexpr int kBlocks = kLaneWords<V> / 4;

    std::array<V, 4> columns;

    void forward_transform(const BlockSamples& samples) {
        for (int y = 0; y < 4; ++y) columns[y] = load_residual<V>(samples, 0, y);
        transform<ForwardPass>();
    }

    template <class Pass>
    void transform() {
        run_pass<Pass>(columns);
        transpose4x4(columns);
        run_pass<Pass>(columns);
    }

    // Gives a register with each block's DC coefficient in its first lane, and leaves 0 in their place.
    V take_dc() { return std::exchange(columns[0], without_first(columns[0])); }

    // Gives a bit for each block with levels, the first block's highest.
    std::uint32_t quantise_all(const Quantiser& quantiser) {
        V any = zero_lanes<V>();
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t* offsets = quantiser.offset + 4 * x;
            columns[x] = quantise(columns[x], load_aligned<V>(quantiser.mul + Quantiser::kTableWidth * x),
                                  load_aligned<V>(offsets), load_aligned<V>(kIsWide<V> ? offsets : offsets + 2),
                                  quantiser.shift(4));
            any = bit_or(any, columns[x]);
        }
        const unsigned lanes = nonzero_lanes(any);
        std::uint32_t bits = 0;
        for (int k = 0; k < kBlocks; ++k) bits = bits << 1 | ((lanes >> 8 * k & 0xFF) != 0);
        return bits;
    }

    // Writes the first `kCount` blocks in scan order.
    template <int kCount = kBlocks>
    void store_levels(std::int16_t* levels, bool field_scan) const {
        const std::array<V, 4> scanned = field_scan ? in_field_order() : in_zigzag_order();
        if constexpr (kIsWide<V>) {
            for (int i = 0; i < 4; i += 2) {
                store(levels + 4 * i, low_halves(scanned[i], scanned[i + 1]));
                if (kCount == 2) store(levels + 16 + 4 * i, high_halves(scanned[i], scanned[i + 1]));
            }
        } else {
            for (int i = 0; i < 4; ++i) store(levels + 4 * i, scanned[i]);
        }
    }

    // `dc` holds, in all lanes of each block, a scaled DC coefficient that was coded apart. Fails when the inverse
    // transform might leave 16 bits.
    bool reconstruct(const BlockSamples& samples, const Quantiser& quantiser, V dc) const {
        std::array<V, 4> values;
        for (int x = 0; x < 4; ++x) {
            const V scale = load_aligned<V>(quantiser.scale + Quantiser::kTableWidth * x);
            values[x] = mul_low16(columns[x], step_sizes(scale, quantiser.qp_div6));
        }
        if (quantiser.qp_div6 >= kFirstCoarseQpDiv6 && may_leave_16_bits(values, dc)) return false;

        run_pass<InversePass>(values);
        transpose4x4(values);
        values[0] = add16(values[0], add16(dc, splat16<V>(kResidualRounding)));  // row 0 enters all rows as it is
        run_pass<InversePass>(values);
        for (int y = 0; y < 4; ++y) store_reconstruction(samples, 0, y, shift_right16(values[y], kResidualShift));
        return true;
    }

    static void reconstruct_from_dc(const BlockSamples& samples, V dc) {
        const V residual = shift_right16(add16(dc, splat16<V>(kResidualRounding)), kResidualShift);
        for (int y = 0; y < 4; ++y) store_reconstruction(samples, 0, y, residual);
    }

    // One value for each block, in all its lanes.
    static V spread(const std::int16_t* values) {
        if constexpr (kIsWide<V>) {
            const V pair = load_low<V, 4>(values), doubled = unpack_low16(pair, pair);
            return unpack_low32(doubled, doubled);
        } else {
            return splat16<V>(values[0]);
        }
    }

private:
    // These work on the four lanes of each block.
    static V up(V v, int lanes) { return shift_left64(v, 16 * lanes); }
    static V down(V v, int lanes) { return shift_right_unsigned64(v, 16 * lanes); }
    static V without_first(V v) { return bit_and(v, block_lanes<V>(0, -1, -1, -1)); }
    static V without_last(V v) { return bit_and(v, block_lanes<V>(-1, -1, -1, 0)); }

    static std::array<V, 2> interleave(V a, V b) {
        const V low = unpack_low16(a, b), high = unpack_high16(a, b);
        if constexpr (kIsWide<V>) return {low_halves(low, high), high_halves(low, high)};
        return {low, high};
    }

    // With the columns a, b, c, d: a0 b0 a1 a2, b1 c0 d0 c1, b2 a3 b3 c2, d1 d2 c3 d3.
    std::array<V, 4> in_zigzag_order() const {
        const auto [ab01, ab23] = interleave(columns[0], columns[1]);
        const auto [cd01, cd23] = interleave(columns[2], columns[3]);
        return {bit_or(without_last(ab01), up(ab23, 3)), bit_or(down(ab01, 3), up(cd01, 1)),
                bit_or(down(ab23, 1), up(cd23, 3)), bit_or(down(cd01, 3), without_first(cd23))};
    }

    // a0 a1 b0 a2, a3 b1 b2 b3, c, d.
    std::array<V, 4> in_field_order() const {
        return {shuffle16<0, 1, 3, 2>(bit_or(without_last(columns[0]), up(columns[1], 3))),
                bit_or(down(columns[0], 3), without_first(columns[1])), columns[2], columns[3]};
    }

    // No pass multiplies a coefficient by more than 1.
    static bool may_leave_16_bits(const std::array<V, 4>& values, V dc) {
        V sums = abs16(values[0]);
        for (int x = 1; x < 4; ++x) sums = add_saturated16(sums, abs16(values[x]));
        sums = add_saturated16(sums, down(sums, 2));
        sums = add_saturated16(add_saturated16(sums, down(sums, 1)), abs16(dc));
        return byte_signs(greater16(sums, splat16<V>(kSafeMagnitudeSum))) != 0;
    }
};

}  // namespace trelvideo
