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

}  // namespace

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
