#include "kernels/distortion.h"
#include "kernels/distortion_lanes.h"

namespace trelvideo {
namespace {

// A 4x4 block of 16-bit values, two rows to a register.
struct RowPairs {
    Lanes128 upper;
    Lanes128 lower;
};

// The forward core transform down the columns.
RowPairs transform_columns(RowPairs block) {
    const Lanes128 mirrored = _mm_shuffle_epi32(block.lower, _MM_SHUFFLE(1, 0, 3, 2));
    const Lanes128 sums = add16(block.upper, mirrored), differences = sub16(block.upper, mirrored);
    const Lanes128 outer = low_halves(sums, differences), inner = high_halves(sums, differences);
    const Lanes128 weights = _mm_setr_epi16(1, 1, 1, 1, 2, 2, 2, 2);
    return {add16(mul_low16(outer, weights), inner), sub16(outer, mul_low16(inner, weights))};
}

RowPairs transpose(RowPairs block) {
    const Lanes128 even = unpack_low16(block.upper, block.lower), odd = unpack_high16(block.upper, block.lower);
    return {unpack_low16(even, odd), unpack_high16(even, odd)};
}

// The differences of the samples of the even and of the odd columns, in 16-bit lanes.
struct ColumnDifferences {
    Lanes128 even;
    Lanes128 odd;
};

ColumnDifferences column_differences(Lanes128 cur, Lanes128 ref) {
    const Lanes128 low_bytes = splat16<Lanes128>(0xFF);
    return {sub16(bit_and(cur, low_bytes), bit_and(ref, low_bytes)),
            sub16(shift_right_unsigned16(cur, 8), shift_right_unsigned16(ref, 8))};
}

// Each 32-bit lane of the products of `v` and `first`, `second` in turn.
Lanes128 weigh_pairs(Lanes128 v, int first, int second) {
    return madd16(v, splat32<Lanes128>(static_cast<std::uint16_t>(first) | second << 16));
}

// The forward core transform across each group of four columns: coefficients 0 and 1 of the four groups, then 2 and 3.
// Samples 0 and 2 of a group share a 32-bit lane of `even`, 1 and 3 one of `odd`; with the odd pair mirrored, the
// butterflies pair the right samples without transposing.
std::array<Lanes128, 2> transform_across(ColumnDifferences block) {
    const Lanes128 mirrored = shuffle16<1, 0, 3, 2>(block.odd);
    const Lanes128 sums = add16(block.even, mirrored);         // the outer and the inner sum
    const Lanes128 differences = sub16(block.even, mirrored);  // the outer and the negated inner difference
    return {pack32(weigh_pairs(sums, 1, 1), weigh_pairs(differences, 2, -1)),
            pack32(weigh_pairs(sums, 1, -1), weigh_pairs(differences, 1, 2))};
}

// The SATD of 4x4 blocks whose rows lie in the 16 bytes that `row(y)` gives for y = 0 to 3, spread over 32-bit lanes.
// The transform runs across first, which gives the same coefficients and lets the columns stay where they are; a 16-bit
// lane then adds up a column of magnitudes, which is bounded as a row is.
Lanes128 magnitudes_across_first(auto row) {
    std::array<Lanes128, 4> low, high;
    for (int y = 0; y < 4; ++y) {
        const auto [first, second] = transform_across(row(y));
        low[y] = first;
        high[y] = second;
    }
    return add32(distortion_lanes::second_stage_magnitudes(distortion_lanes::Butterflies<Lanes128>(low)),
                 distortion_lanes::second_stage_magnitudes(distortion_lanes::Butterflies<Lanes128>(high)));
}

}  // namespace

// Sixteen columns fill a register with four blocks side by side.
template <>
struct distortion_lanes::Satd<Lanes128, 16> {
    static int measure(auto cur, auto ref, int height) {
        Lanes128 total = zero_lanes<Lanes128>();
        for (int top = 0; top < height; top += 4) {
            total = add32(total, magnitudes_across_first([&](int y) {
                              return column_differences(cur.template rows<Lanes128, 16, 1>(0, top + y),
                                                        ref.template rows<Lanes128, 16, 1>(0, top + y));
                          }));
        }
        return sum32(total);
    }
};

// A single block would leave half of each register idle in the general form.
template <>
struct distortion_lanes::Satd<Lanes128, 4> {
    static int measure(auto cur, auto ref, int height) {
        Lanes128 total = zero_lanes<Lanes128>();
        for (int top = 0; top < height; top += 4) {
            const auto two_rows = [&](int y) {
                return sub16(widen_low(cur.template rows<Lanes128, 4, 2>(0, top + y)),
                             widen_low(ref.template rows<Lanes128, 4, 2>(0, top + y)));
            };
            const RowPairs block = transform_columns(transpose(transform_columns({two_rows(0), two_rows(2)})));
            total = add32(total, madd16(add16(abs16(block.upper), abs16(block.lower)), splat16<Lanes128>(1)));
        }
        return sum32(total);
    }
};

void init_cost_kernels_sse2(KernelTable& table) {
    distortion_lanes::fill_table<Lanes128>(table);
}

}  // namespace trelvideo
