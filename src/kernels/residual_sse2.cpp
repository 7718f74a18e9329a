/*
 * Fills the kernel table with the 128-bit members: the shared area and 8x8 coders on Lanes128, and
 * an intra 4x4 coder of its own. That coder keeps a whole block in two registers, so one pass
 * handles all four lines at once. Samples are loaded with their last two rows exchanged,
 * quantised, scaled, checked for range and transformed back, and the rows are exchanged again just
 * before storing.
 */
#include "kernels/residual_8x8_lanes.h"
#include "kernels/residual_area_lanes.h"

namespace trelvideo {
namespace {

using V = Lanes128;

// A single 4x4 block fills two registers with two lines each. Samples lie in the order of the butterflies, lines 0 and
// 1 against lines 3 and 2; frequencies lie in their natural order.
struct TwoByTwoLines {
    V first;
    V second;
};

V swap_halves(V v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}

// Exchanges the last two rows of a packed block, and so puts them in the order of the butterflies or back.
V swap_lower_rows(V samples) {
    return _mm_shuffle_epi32(samples, _MM_SHUFFLE(2, 3, 1, 0));
}

// The mask is zero in the low half, so only the high half is added to itself.
V double_high_half(V v) {
    return add16(v, bit_and(v, _mm_setr_epi32(0, 0, -1, -1)));
}

// _mm_move_sd takes the low half from `v` and leaves the high half of the shifted copy.
V halve_high_half(V v) {
    return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(shift_right16(v, 1)), _mm_castsi128_pd(v)));
}

// From lines in their natural order.
TwoByTwoLines transpose(V first, V second) {
    // With lines a, b, c, d, the first step gives a0 c0 a1 c1 ... and b0 d0 b1 d1 ..., and the
    // second a0 b0 c0 d0 a1 b1 c1 d1, which is columns 0 and 1.
    const V even = unpack_low16(first, second), odd = unpack_high16(first, second);
    return {unpack_low16(even, odd), unpack_high16(even, odd)};
}

TwoByTwoLines forward_pass(V first, V second) {
    const V sums = add16(first, second), differences = sub16(first, second);
    const V outer = low_halves(sums, differences), inner = high_halves(sums, differences);
    return {add16(double_high_half(outer), inner), sub16(outer, double_high_half(inner))};
}

TwoByTwoLines inverse_pass(const TwoByTwoLines& d) {
    const V e0_e3 = add16(d.first, halve_high_half(d.second)), e1_e2 = sub16(halve_high_half(d.first), d.second);
    const V even = low_halves(e0_e3, e1_e2), odd = high_halves(e0_e3, e1_e2);
    return {add16(even, odd), sub16(even, odd)};
}

// Two lines of a table that holds each twice.
V table_lines(const std::int16_t* table, int first_line) {
    // Starting four entries in, the load takes the second copy of one line and the first copy of
    // the next. That address is 8 bytes off the table's alignment, so an aligned load would not
    // do.
    return load<V>(table + Quantiser::kTableWidth * first_line + 4);
}

V quantise_lines(V coefficients, int first_line, const Quantiser& quantiser) {
    // Unlike the other tables, the offsets hold each line once, so the next line is four entries
    // on.
    const std::uint32_t* offsets = quantiser.offset + 4 * first_line;
    return quantise(coefficients, table_lines(quantiser.mul, first_line), load_aligned<V>(offsets),
                    load_aligned<V>(offsets + 4), quantiser.shift(4));
}

V dequantise_lines(V levels, int first_line, const Quantiser& quantiser) {
    // No rounding shift is needed, because the step has already lost its factor of 16: a scale of
    // 160 at qp_div6 1 gives step 20, and level 3 becomes 60.
    return mul_low16(levels, step_sizes(table_lines(quantiser.scale, first_line), quantiser.qp_div6));
}

// Gives the levels column by column.
TwoByTwoLines quantise_block(V source, V prediction, const Quantiser& quantiser) {
    const TwoByTwoLines rows = forward_pass(sub16(widen_low(source), widen_low(prediction)),
                                            sub16(widen_high(source), widen_high(prediction)));
    const TwoByTwoLines columns = transpose(rows.first, rows.second);
    const TwoByTwoLines coefficients = forward_pass(columns.first, swap_halves(columns.second));
    // The lanes now run down columns while the tables are read by lines. This works because the
    // tables are symmetric about their diagonal.
    return {quantise_lines(coefficients.first, 0, quantiser), quantise_lines(coefficients.second, 2, quantiser)};
}

bool may_leave_16_bits(const TwoByTwoLines& scaled) {
    // Neither pass multiplies a 4x4 coefficient by more than 1, so a plain sum of magnitudes is
    // enough. A saturated lane is 32767, already above the limit of 32511.
    const V magnitudes = add_saturated16(abs16(scaled.first), abs16(scaled.second));
    return sum32(madd16(magnitudes, splat16<V>(1))) > kSafeMagnitudeSum;
}

V reconstruct(TwoByTwoLines scaled, V prediction) {
    scaled.first = add16(scaled.first, from32<V>(kResidualRounding));  // DC enters all samples as it is
    const TwoByTwoLines columns = inverse_pass(scaled);
    // The first pass combined columns, so the block is turned to rows for the second. Its output
    // has rows 3 and 2 last, the order in which `prediction` comes.
    const TwoByTwoLines rows = inverse_pass(transpose(columns.first, swap_halves(columns.second)));
    return pack_unsigned16(add16(widen_low(prediction), shift_right16(rows.first, kResidualShift)),
                           add16(widen_high(prediction), shift_right16(rows.second, kResidualShift)));
}

[[gnu::flatten]] unsigned code_residual_intra4x4_sse2(ResidualCandidate& candidate, const QuantParams& quant) {
    const Quantiser quantiser(quant, kIntraTables);
    // Starts as the prediction, which is what gets stored if the block has no levels.
    V samples = swap_lower_rows(load<V>(candidate.prediction));
    const TwoByTwoLines levels = quantise_block(swap_lower_rows(load<V>(candidate.source)), samples, quantiser);
    const bool coded = nonzero_lanes(bit_or(levels.first, levels.second)) != 0;
    if (coded) {
        const TwoByTwoLines scaled = {dequantise_lines(levels.first, 0, quantiser),
                                      dequantise_lines(levels.second, 2, quantiser)};
        if (quantiser.qp_div6 >= kFirstCoarseQpDiv6 && may_leave_16_bits(scaled))
            return code_residual_intra4x4_c(candidate, quant);
        samples = reconstruct(scaled, samples);
        // store_levels expects one column in the low half of each register, so the swaps bring
        // columns 1 and 3 down.
        const BlockGroup<V> block = {
            {levels.first, swap_halves(levels.first), levels.second, swap_halves(levels.second)}};
        block.store_levels<1>(candidate.levels, quantiser.field_scan);
    }
    store_rows<4>(candidate.reconstruction, kMbSize, swap_lower_rows(samples));
    return coded;
}

}  // namespace

void init_residual_kernels_sse2(KernelTable& table) {
    table.code_residual_intra4x4 = code_residual_intra4x4_sse2;
    install_area_coders<V>(table);
    install_8x8_coders<V>(table);
}

}  // namespace trelvideo
