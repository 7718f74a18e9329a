#pragma once

#include <algorithm>
#include <bit>

#include "kernels/kernel_table.h"
#include "kernels/lanes.h"

// The distortion kernels over a lane type. Each kernel is flattened, so that its blocks and arrays live in registers.

namespace trelvideo::distortion_lanes {

// The three kinds of block to measure. `rows<V, Width, Rows>(x, y)` gives Rows rows of Width samples side by side.
struct StridedBlock {
    const std::uint8_t* samples;
    Stride stride;

    template <class V, int Width, int Rows>
    V rows(int x, int y) const {
        return load_rows<V, Width, Rows>(samples + y * stride + x, stride);
    }
};

template <int Size>
struct PackedBlock {
    const std::uint8_t* samples;

    template <class V, int Width, int Rows>
    V rows(int x, int y) const {
        return load_low<V, Width * Rows>(samples + y * Size + x);
    }
};

struct AveragedBlock {
    StridedBlock first;
    StridedBlock second;

    template <class V, int Width, int Rows>
    V rows(int x, int y) const {
        return average8(first.rows<V, Width, Rows>(x, y), second.rows<V, Width, Rows>(x, y));
    }
};

// Adds up `term` of each register's worth of both blocks, in 32-bit lanes. The height is a multiple of RowsPerStep.
template <class V, int Width, int RowsPerStep>
V sum_over_block(auto cur, auto ref, int height, auto term) {
    constexpr int kColumns = std::min(Width, kLaneBytes<V>);
    constexpr int kRows = std::min(RowsPerStep, kLaneBytes<V> / kColumns);
    V total = zero_lanes<V>();
#pragma GCC unroll 1
    for (int top = 0; top < height; top += RowsPerStep) {
        V step = zero_lanes<V>();
        for (int y = 0; y < RowsPerStep; y += kRows) {
            for (int x = 0; x < Width; x += kColumns) {
                const V part = term(cur.template rows<V, kColumns, kRows>(x, top + y),
                                    ref.template rows<V, kColumns, kRows>(x, top + y));
                step = x + y == 0 ? part : add32(step, part);
            }
        }
        total = add32(total, step);
    }
    return total;
}

template <class V, int Width>
struct Sad {
    // The left and the right eight columns of a wide register stay apart.
    static V sums(auto cur, auto ref, int height) {
        return sum_over_block<V, Width, 4>(cur, ref, height, [](V a, V b) { return sad8(a, b); });
    }

    static int measure(auto cur, auto ref, int height) { return sum_sads(sums(cur, ref, height)); }
};

template <class V, int Width>
struct Ssd {
    static int measure(auto cur, auto ref, int height) {
        return sum32(sum_over_block<V, Width, 2>(cur, ref, height, [](V a, V b) {
            const V difference = abs_difference8(a, b);
            const V even = bit_and(difference, splat16<V>(0xFF)), odd = shift_right_unsigned16(difference, 8);
            return add32(madd16(even, even), madd16(odd, odd));
        }));
    }
};

// The first stage of the forward 4x4 core transform.
template <class V>
struct Butterflies {
    explicit Butterflies(const std::array<V, 4>& x) : outer_sum(add16(x[0], x[3])), inner_sum(add16(x[1], x[2])) {
        const V outer = sub16(x[0], x[3]), inner = sub16(x[1], x[2]);
        first_odd = add16(add16(outer, outer), inner);
        second_odd = sub16(outer, add16(inner, inner));
    }

    V outer_sum, inner_sum;  // the even coefficients are their sum and difference
    V first_odd, second_odd;
};

// The magnitudes of the coefficients that the second stage of the transform makes of these butterflies, added up in
// each 16-bit lane and then in pairs of lanes.
template <class V>
V second_stage_magnitudes(const Butterflies<V>& stage) {
    // |a + b| + |a - b| is twice the larger of |a| and |b|.
    const V larger =
        max16(max16(stage.outer_sum, stage.inner_sum), sub16(zero_lanes<V>(), min16(stage.outer_sum, stage.inner_sum)));
    const V odd = add16(abs16(stage.first_odd), abs16(stage.second_odd));
    return madd16(add16(add16(larger, larger), odd), splat16<V>(1));
}

// The SATD of the 4x4 blocks of differences in four rows, spread over 32-bit lanes. The magnitudes of the four
// coefficients that share a 16-bit lane add up to at most 30,600.
template <class V>
V transformed_magnitudes(const std::array<V, 4>& differences) {
    const Butterflies<V> down(differences);
    std::array<V, 4> rows = {add16(down.outer_sum, down.inner_sum), down.first_odd,
                             sub16(down.outer_sum, down.inner_sum), down.second_odd};
    transpose4x4(rows);
    return second_stage_magnitudes(Butterflies<V>(rows));
}

template <class V, int Width>
struct Satd {
    static int measure(auto cur, auto ref, int height) {
        V total = zero_lanes<V>();
        for (int top = 0; top < height; top += 4) {
            for (int x = 0; x < Width; x += kLaneWords<V>) {
                const auto row = [&](int y) {
                    return sub16(widen_low(cur.template rows<V, kLaneWords<V>, 1>(x, top + y)),
                                 widen_low(ref.template rows<V, kLaneWords<V>, 1>(x, top + y)));
                };
                total = add32(total, transformed_magnitudes<V>({row(0), row(1), row(2), row(3)}));
            }
        }
        return sum32(total);
    }
};

template <class Measure, int Width>
struct Variants {
    [[gnu::flatten]] static int packed(const std::uint8_t* cur, const std::uint8_t* ref) {
        return Measure::measure(PackedBlock<Width>{cur}, PackedBlock<Width>{ref}, Width);
    }

    [[gnu::flatten]] static int strided(const std::uint8_t* cur, const std::uint8_t* ref, Stride cur_stride,
                                        Stride ref_stride, int height) {
        return Measure::measure(StridedBlock{cur, cur_stride}, StridedBlock{ref, ref_stride}, height);
    }

    [[gnu::flatten]] static int averaged(const std::uint8_t* cur, const std::uint8_t* ref1, const std::uint8_t* ref2,
                                         Stride cur_stride, Stride ref_stride, int height) {
        const AveragedBlock ref{{ref1, ref_stride}, {ref2, ref_stride}};
        return Measure::measure(StridedBlock{cur, cur_stride}, ref, height);
    }

    static constexpr DistortionKernels kKernels = {packed, strided, averaged};
};

template <template <class, int> class Measure, class V>
inline constexpr DistortionRow kRow = {Variants<Measure<V, 4>, 4>::kKernels, Variants<Measure<V, 8>, 8>::kKernels,
                                       Variants<Measure<V, 16>, 16>::kKernels};

template <class V, int Width, int Height>
[[gnu::flatten]] int me_sad(const std::uint8_t* cur, const std::uint8_t* ref, Stride ref_stride,
                            std::uint16_t* /*parts*/) {
    return Sad<V, Width>::measure(StridedBlock{cur, kMbSize}, StridedBlock{ref, ref_stride}, Height);
}

// From the SADs of the quarters in the first four lanes.
template <class V>
void store_parts(std::uint16_t* parts, V quarters) {
    const V halves = add16(shuffle16<0, 1, 0, 2>(quarters), shuffle16<2, 3, 1, 3>(quarters));
    if constexpr (kIsWide<V>) {
        store(parts, low_halves(quarters, halves));
    } else {
        store(parts + kPartQuarters, quarters);
        store(parts + kPartColumns, halves);
    }
}

template <class V>
[[gnu::flatten]] int me_sad_16x16_quad(const std::uint8_t* cur, const std::uint8_t* ref, Stride ref_stride,
                                       std::uint16_t* parts) {
    const auto sums = [=](int x, int y) {
        return Sad<V, kLaneBytes<V>>::sums(StridedBlock{cur + y * kMbSize + x, kMbSize},
                                           StridedBlock{ref + y * ref_stride + x, ref_stride}, 8);
    };
    if constexpr (kIsWide<V>) {
        const V all = pack32(sums(0, 0), sums(0, 8));
        store_parts(parts, pack32(all, all));
        return sum32(all);
    } else {
        const V upper = low_halves(sums(0, 0), sums(8, 0)), lower = low_halves(sums(0, 8), sums(8, 8));
        store_parts(parts, pack32(upper, lower));
        return sum32(add32(upper, lower));
    }
}

// The sum of absolute differences between `centre` and the registers part(0) to part(Count - 1).
template <int Count, class V>
V deviation(auto part, V centre) {
    V sums = sad8(part(0), centre);
    for (int i = 1; i < Count; ++i) sums = add32(sums, sad8(part(i), centre));
    return sums;
}

// Likewise about their mean, where each column of 8 bytes has a mean of its own.
template <class V, int Count>
V deviation_from_mean(auto part) {
    const V mean = shift_right16(deviation<Count>(part, zero_lanes<V>()), std::countr_zero(8u * Count));
    return deviation<Count>(part, shuffle16<0, 0, 0, 0>(bit_or(mean, shift_left16(mean, 8))));
}

template <class V>
[[gnu::flatten]] int mad_16x16_by4x4(const std::uint8_t* block) {
    V total = zero_lanes<V>();
    for (int top = 0; top < kMbSize; top += 4) {
        for (int x = 0; x < kMbSize; x += kLaneBytes<V>) {
            const auto row = [&](int y) { return load<V>(block + (top + y) * kMbSize + x); };
            const V low = deviation_from_mean<V, 2>([&](int i) { return unpack_low32(row(i), row(i + 2)); });
            const V high = deviation_from_mean<V, 2>([&](int i) { return unpack_high32(row(i), row(i + 2)); });
            total = add32(total, add32(low, high));
        }
    }
    return sum_sads(total);
}

template <class V>
[[gnu::flatten]] int mad_16x16_by8x8(const std::uint8_t* block) {
    V total = zero_lanes<V>();
    for (int top = 0; top < kMbSize; top += 8) {
        for (int x = 0; x < kMbSize; x += kLaneBytes<V>) {
            const auto row = [&](int y) { return load<V>(block + (top + y) * kMbSize + x); };
            total = add32(total, deviation_from_mean<V, 8>(row));
        }
    }
    return sum_sads(total);
}

template <class V>
int row_abs_dev(const std::uint8_t* row, int centre, int count) {
    constexpr int kRegistersPerStep = 4;
    constexpr int kStep = kRegistersPerStep * kLaneBytes<V>;
    const V centres = splat8<V>(centre);
    V total = zero_lanes<V>();
    for (; count >= kStep; count -= kStep, row += kStep) {
        const auto part = [row](int i) { return load<V>(row + i * kLaneBytes<V>); };
        total = add32(total, deviation<kRegistersPerStep>(part, centres));
    }
    int sum = sum_sads(total);
    for (int i = 0; i < count; i += 8) sum += first32(sad8(load_low<V, 8>(row + i), centres));
    return sum;
}

template <class V>
[[gnu::flatten]] int mad_16x16_whole(const std::uint8_t* block) {
    constexpr int kSamples = kMbSize * kMbSize;
    return row_abs_dev<V>(block, row_abs_dev<V>(block, 0, kSamples) / kSamples, kSamples);
}

template <class V>
void fill_table(KernelTable& table) {
    table.sad = kRow<Sad, V>;
    table.ssd = kRow<Ssd, V>;
    table.satd = kRow<Satd, V>;
    table.me_sad = {me_sad<V, 8, 8>, me_sad<V, 8, 16>, me_sad<V, 16, 8>, me_sad_16x16_quad<V>};
    table.mad_16x16 = {mad_16x16_by4x4<V>, mad_16x16_by8x8<V>, mad_16x16_whole<V>};
    table.row_abs_dev = row_abs_dev<V>;
}

}  // namespace trelvideo::distortion_lanes
