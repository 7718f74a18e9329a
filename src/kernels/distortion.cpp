/*
 * Measures in plain C++ how far a block lies from a reference or from its own mean. Blocks are
 * passed as functions from column and row to sample, so that one measure serves strided, packed
 * and averaged references alike, and sum_over_block drives all the loops over them. Variants wraps
 * each measure in the three signatures of the table, and kRow gathers them for the three widths.
 * init_cost_kernels installs these first and then lets the vector levels replace them.
 */
#include "kernels/distortion.h"

#include <algorithm>
#include <cstdlib>

namespace trelvideo {
namespace {

// A reference is a function from column and row to sample.
auto block_at(const std::uint8_t* samples, Stride stride) {
    return [=](int x, int y) -> int { return samples[y * stride + x]; };
}

auto average_at(const std::uint8_t* first, const std::uint8_t* second, Stride stride) {
    // The average rounds up: 10 and 11 give 11.
    return [=](int x, int y) { return (first[y * stride + x] + second[y * stride + x] + 1) >> 1; };
}

// Sums `term` over every Step-th column and row.
template <int Width, int Step = 1, class Term>
int sum_over_block(int height, Term term) {
    int sum = 0;
    // With a Step above 1, `term` gets the top left corner of each sub-block and must cover the
    // rest itself. The height should then be a multiple of Step, or the last sub-blocks reach
    // below the block.
    for (int y = 0; y < height; y += Step) {
        for (int x = 0; x < Width; x += Step) sum += term(x, y);
    }
    return sum;
}

template <int Width>
struct Sad {
    static int measure(auto cur, auto ref, int height) {
        return sum_over_block<Width>(height, [&](int x, int y) { return std::abs(cur(x, y) - ref(x, y)); });
    }
};

template <int Width>
struct Ssd {
    static int measure(auto cur, auto ref, int height) {
        return sum_over_block<Width>(height, [&](int x, int y) {
            const int difference = cur(x, y) - ref(x, y);
            // An int is wide enough: the largest sum for 16x16 is 256 * 65,025 = 16,646,400.
            return difference * difference;
        });
    }
};

// One dimension of the forward 4x4 core transform.
std::array<int, 4> core_transform(int x0, int x1, int x2, int x3) {
    const int outer_sum = x0 + x3, inner_sum = x1 + x2;
    const int outer_difference = x0 - x3, inner_difference = x1 - x2;
    // Inputs 1, 2, 3, 4 have sums 5 and 5 and differences -3 and -1, which gives 10, -7, 0, -1.
    return {outer_sum + inner_sum, 2 * outer_difference + inner_difference, outer_sum - inner_sum,
            outer_difference - 2 * inner_difference};
}

int satd_4x4(auto difference) {
    std::array<std::array<int, 4>, 4> rows;
    // Rows are transformed first, then the columns of the result. The sum is not scaled down: a
    // difference of 1 in all 16 samples leaves one coefficient of 16, so the result is 16.
    for (int y = 0; y < 4; ++y) {
        rows[y] = core_transform(difference(0, y), difference(1, y), difference(2, y), difference(3, y));
    }
    int sum = 0;
    for (int x = 0; x < 4; ++x) {
        for (int coefficient : core_transform(rows[0][x], rows[1][x], rows[2][x], rows[3][x])) {
            sum += std::abs(coefficient);
        }
    }
    return sum;
}

template <int Width>
struct Satd {
    static int measure(auto cur, auto ref, int height) {
        return sum_over_block<Width, 4>(height, [&](int left, int top) {
            return satd_4x4([&](int x, int y) { return cur(left + x, top + y) - ref(left + x, top + y); });
        });
    }
};

template <template <int> class Measure, int Width>
struct Variants {
    static int strided(const std::uint8_t* cur, const std::uint8_t* ref, Stride cur_stride, Stride ref_stride,
                       int height) {
        return Measure<Width>::measure(block_at(cur, cur_stride), block_at(ref, ref_stride), height);
    }

    static int packed(const std::uint8_t* cur, const std::uint8_t* ref) {
        // Packed blocks are square with no gap between rows, so the width serves as both strides
        // and as the height.
        return strided(cur, ref, Width, Width, Width);
    }

    static int averaged(const std::uint8_t* cur, const std::uint8_t* ref1, const std::uint8_t* ref2, Stride cur_stride,
                        Stride ref_stride, int height) {
        return Measure<Width>::measure(block_at(cur, cur_stride), average_at(ref1, ref2, ref_stride), height);
    }

    static constexpr DistortionKernels kKernels = {packed, strided, averaged};
};

template <template <int> class Measure>
constexpr DistortionRow kRow = {Variants<Measure, 4>::kKernels, Variants<Measure, 8>::kKernels,
                                Variants<Measure, 16>::kKernels};

template <int Width, int Height>
int me_sad_c(const std::uint8_t* cur, const std::uint8_t* ref, Stride ref_stride, std::uint16_t* /*parts*/) {
    // The current block lies inside a macroblock buffer, so its rows are kMbSize apart even when
    // it is 8 wide.
    return Sad<Width>::measure(block_at(cur, kMbSize), block_at(ref, ref_stride), Height);
}

int me_sad_16x16_quad_c(const std::uint8_t* cur, const std::uint8_t* ref, Stride ref_stride, std::uint16_t* parts) {
    // The loop below adds to the parts, so they must start at 0.
    std::fill_n(parts, kPartCount, 0);
    return sum_over_block<2>(2, [=](int x, int y) {
        const int sad =
            me_sad_c<8, 8>(cur + 8 * (y * kMbSize + x), ref + 8 * (y * ref_stride + x), ref_stride, nullptr);
        // Each quarter counts toward itself, its column and its row: x = 1, y = 0 adds to quarter
        // 1, column 1 and row 0. A half reaches at most 128 * 255 = 32,640, which fits 16 bits.
        for (const int part : {kPartQuarters + 2 * y + x, kPartColumns + x, kPartRows + y}) parts[part] += sad;
        return sad;
    });
}

// Sub-blocks of Size x Size samples, each against its truncated mean.
template <int Size>
int mad_16x16_c(const std::uint8_t* block) {
    return sum_over_block<kMbSize, Size>(kMbSize, [block](int left, int top) {
        const auto samples = block_at(block + top * kMbSize + left, kMbSize);
        // `samples` serves here as the term to add up, and below as the block to measure. A 4x4
        // sum of 1000 gives a mean of 1000 / 16 = 62.
        const int mean = sum_over_block<Size>(Size, samples) / (Size * Size);
        return Sad<Size>::measure(
            samples, [mean](int, int) { return mean; }, Size);
    });
}

int row_abs_dev_c(const std::uint8_t* row, int centre, int count) {
    int sum = 0;
    // With a centre of 0 this is the plain sum of the samples; a count of 0 gives 0.
    for (int i = 0; i < count; ++i) sum += std::abs(row[i] - centre);
    return sum;
}

}  // namespace

void init_cost_kernels(KernelTable& table) {
    table.sad = kRow<Sad>;
    table.ssd = kRow<Ssd>;
    table.satd = kRow<Satd>;
    table.me_sad = {me_sad_c<8, 8>, me_sad_c<8, 16>, me_sad_c<16, 8>, me_sad_16x16_quad_c};
    table.mad_16x16 = {mad_16x16_c<4>, mad_16x16_c<8>, mad_16x16_c<16>};
    table.row_abs_dev = row_abs_dev_c;
    if (table.cpu_flags & kCpuIntegerSse) init_cost_kernels_isse(table);
    // SSE2 must come after integer SSE, so that its kernels win where both flags are set.
    if (table.cpu_flags & kCpuSse2) init_cost_kernels_sse2(table);
}

}  // namespace trelvideo
