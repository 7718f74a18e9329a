#include "kernels/deblock_edge.h"
#include "kernels/lanes.h"

// The filter treats both sides of an edge alike, so a register holds the same sample of both: the p side of all lines
// in its low half, the q side in its high half.

namespace trelvideo {
namespace {

using V = Lanes64;

V swap_sides(V v) {
    return shuffle16<2, 3, 0, 1>(v);
}

// Not 0 in the bytes where a and b differ by less than the limit.
V margin8(V a, V b, V limit) {
    return sub_saturated_unsigned8(limit, abs_difference8(a, b));
}

// (a + b) >> 1 for bytes.
V average_down8(V a, V b) {
    return sub8(average8(a, b), bit_and(bit_xor(a, b), splat8<V>(1)));
}

// The samples of four lines, as bytes, by their distance from the edge.
struct LumaSides {
    V first;
    V second;
    V third;
};

// Moves p0 and q0 toward each other by at most the low bytes of `tc`.
V narrow_step(const LumaSides& sides, V tc) {
    const V p0 = widen_low(sides.first), q0 = widen_high(sides.first);
    const V slope = add16(sub16(widen_low(sides.second), widen_high(sides.second)), splat16<V>(4));
    const V delta = clamp_magnitude16(shift_right16(add16(shift_left16(sub16(q0, p0), 2), slope), 3), widen_low(tc));
    return pack_unsigned16(add16(p0, delta), sub16(q0, delta));
}

[[gnu::always_inline]] inline void filter_luma(LumaSides& sides, int alpha, int beta, int tc0) {
    const V zero = zero_lanes<V>(), betas = splat8<V>(beta), tc0s = splat8<V>(tc0);
    const V opposite = swap_sides(sides.first);
    const V margin =
        min_unsigned8(margin8(sides.first, opposite, splat8<V>(alpha)), margin8(sides.second, sides.first, betas));
    const V unfiltered = equal8(min_unsigned8(margin, swap_sides(margin)), zero);
    const V rough = equal8(margin8(sides.third, sides.first, betas), zero);

    // A rough side counts as -1 here, so this is tc0 plus 1 for each smooth side.
    const V tc = add8(add8(tc0s, splat8<V>(2)), add8(rough, swap_sides(rough)));
    const V first = narrow_step(sides, bit_clear(tc, unfiltered));

    const V reach = bit_clear(tc0s, bit_or(rough, unfiltered));
    const V target = average_down8(sides.third, average8(sides.first, opposite));
    sides.second = min_unsigned8(max_unsigned8(target, sub_saturated_unsigned8(sides.second, reach)),
                                 add_saturated_unsigned8(sides.second, reach));
    sides.first = first;
}

void deblock_luma_normal_horz_edge_isse(std::uint8_t* p3, Stride stride, int alpha, int beta, int tc0) {
    std::uint8_t* p0 = p3 + 3 * stride;
    LumaSides sides = {load_rows<V, 4>(p0, stride), load_rows<V, 4>(p0 - stride, 3 * stride),
                       load_rows<V, 4>(p0 - 2 * stride, 5 * stride)};
    filter_luma(sides, alpha, beta, tc0);
    store_rows<4>(p0, stride, sides.first);
    store_rows<4>(p0 - stride, 3 * stride, sides.second);
}

void deblock_luma_normal_vert_edge_isse(std::uint8_t* p3, Stride stride, int alpha, int beta, int tc0) {
    const V row0 = load<V>(p3), row1 = load<V>(p3 + stride), row2 = load<V>(p3 + 2 * stride),
            row3 = load<V>(p3 + 3 * stride);
    const V upper_p = unpack_low8(row0, row1), lower_p = unpack_low8(row2, row3);
    const V upper_q = swap_sides(unpack_high8(row0, row1)), lower_q = swap_sides(unpack_high8(row2, row3));
    const V p3p2 = unpack_low16(upper_p, lower_p), p1p0 = unpack_high16(upper_p, lower_p);
    const V q2q3 = unpack_low16(upper_q, lower_q), q1q0 = swap_sides(unpack_high16(upper_q, lower_q));
    LumaSides sides = {high_halves(p1p0, q1q0), low_halves(p1p0, q1q0), low_halves(swap_sides(p3p2), q2q3)};

    filter_luma(sides, alpha, beta, tc0);

    const V left = unpack_low8(sides.second, sides.first), right = unpack_high8(sides.first, sides.second);
    store_rows<4>(p3 + 2, stride, unpack_low16(left, right));
    store_rows<4>(p3 + 2 + 2 * stride, stride, unpack_high16(left, right));
}

// Takes p0 and q0, and p1 and q1, of two lines in 16-bit lanes, and gives the new p0 and q0 as bytes.
[[gnu::always_inline]] inline V filter_chroma(V first, V second, int alpha, int beta, int tc0) {
    const V step = sub16(swap_sides(first), first);
    const V small =
        bit_and(greater16(splat16<V>(alpha), step), greater16(splat16<V>(beta), abs16(sub16(second, first))));
    const V tc = bit_and(splat16<V>(tc0 + 1), bit_and(small, swap_sides(small)));

    // The q side moves by -((x + 4) >> 3), which is (-x + 3) >> 3.
    const V slope = add16(sub16(second, swap_sides(second)), _mm_setr_pi16(4, 4, 3, 3));
    const V moved = add16(first, clamp_magnitude16(shift_right16(add16(shift_left16(step, 2), slope), 3), tc));
    return pack_unsigned16(moved, moved);
}

void deblock_chroma_normal_horz_edge_isse(std::uint8_t* p3, Stride stride, int alpha, int beta, int tc0) {
    const auto load_sides = [=](int p_row, int q_row) {
        const V p = from32<V>(load<std::uint16_t>(p3 + p_row * stride));
        return widen_low(unpack_low16(p, from32<V>(load<std::uint16_t>(p3 + q_row * stride))));
    };
    const int filtered = first32(filter_chroma(load_sides(3, 4), load_sides(2, 5), alpha, beta, tc0));
    store(p3 + 3 * stride, static_cast<std::uint16_t>(filtered));
    store(p3 + 4 * stride, static_cast<std::uint16_t>(filtered >> 16));
}

void deblock_chroma_normal_vert_edge_isse(std::uint8_t* p3, Stride stride, int alpha, int beta, int tc0) {
    const V columns = unpack_low8(load_low<V, 4>(p3 + 2), load_low<V, 4>(p3 + 2 + stride));
    const V sides = filter_chroma(widen_low(shuffle16<1, 2, 1, 2>(columns)), widen_low(shuffle16<0, 3, 0, 3>(columns)),
                                  alpha, beta, tc0);
    const int rows = first32(unpack_low8(sides, shift_bytes_down<2>(sides)));
    store(p3 + 3, static_cast<std::uint16_t>(rows));
    store(p3 + 3 + stride, static_cast<std::uint16_t>(rows >> 16));
}

}  // namespace

void init_deblock_kernels_isse(KernelTable& table) {
    table.deblock_luma_normal_vert_edge = deblock_luma_normal_vert_edge_isse;
    table.deblock_luma_normal_horz_edge = deblock_luma_normal_horz_edge_isse;
    table.deblock_chroma_normal_vert_edge = deblock_chroma_normal_vert_edge_isse;
    table.deblock_chroma_normal_horz_edge = deblock_chroma_normal_horz_edge_isse;
}

}  // namespace trelvideo
