/*
 * Implements the block copy, averaging and sample weighting kernels once for registers of either
 * size. Each kernel cuts its block into runs no wider than a register, and fill_table puts the
 * instantiations for one lane type into the table. Weighting goes through Weigher, which widens
 * samples to 16 bits, scales them and packs them back into bytes.
 */
#pragma once

#include <algorithm>

#include "kernels/kernel_table.h"
#include "kernels/lanes.h"

// The copy, average and weighting kernels over a lane type.

namespace trelvideo::copy_lanes {

// Calls `visit(x, y)` for each run of Columns samples of a block.
template <int Width, int Columns>
void for_each_run(int height, auto visit) {
    // Rows go in groups of four, so a height that is not a multiple of 4 is in effect rounded up:
    // 6 visits 8 rows.
    for (int top = 0; top < height; top += 4) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < Width; x += Columns) visit(x, top + y);
        }
    }
}

template <class V, int Width>
struct BlockCopy {
    static constexpr int kRun = std::min(Width, kLaneBytes<V>);

    static void packed(std::uint8_t* dst, const std::uint8_t* src) {
        // Even the 4x4 block holds 16 bytes, so whole registers fill each block exactly.
        for (int i = 0; i < Width * Width; i += kLaneBytes<V>) store(dst + i, load<V>(src + i));
    }

    static void strided(std::uint8_t* dst, const std::uint8_t* src, Stride dst_stride, Stride src_stride, int height) {
        for_each_run<Width, kRun>(height, [=](int x, int y) {
            store_low<kRun>(dst + y * dst_stride + x, load_low<V, kRun>(src + y * src_stride + x));
        });
    }

    static void average(std::uint8_t* dst, const std::uint8_t* src1, const std::uint8_t* src2, Stride dst_stride,
                        Stride src_stride, int height) {
        for_each_run<Width, kRun>(height, [=](int x, int y) {
            const Stride at = y * src_stride + x;
            const V mean = average8(load_low<V, kRun>(src1 + at), load_low<V, kRun>(src2 + at));
            store_low<kRun>(dst + y * dst_stride + x, mean);
        });
    }

    static constexpr CopyKernels kKernels = {packed, strided, average};
};

// With the weights that H.264 allows, a weighted sample fits 16 bits until the offset is added.
template <class V>
class Weigher {
public:
    explicit Weigher(const SampleWeight& weight)
        : factor_(splat16<V>(weight.weight)),
          rounding_(splat16<V>(weight.rounding)),
          offset_(splat16<V>(weight.offset)),
          shift_(weight.shift) {}

    V operator()(V samples) const { return pack_unsigned16(weigh(widen_low(samples)), weigh(widen_high(samples))); }

private:
    // Rounding must precede the shift and the offset must follow it; the final pack clamps to 0 to
    // 255. With weight 3, rounding 1, shift 1 and offset -5, a sample of 100 gives (300 + 1) >> 1
    // = 150, then 145.
    V weigh(V words) const {
        return add_saturated16(shift_right16(add16(mul_low16(words, factor_), rounding_), shift_), offset_);
    }

    V factor_;
    V rounding_;
    V offset_;
    int shift_;
};

template <class V>
void row_weight(const std::uint8_t* src, std::uint8_t* dst, const SampleWeight& weight, int count) {
    const Weigher<V> weigh(weight);
    int i = 0;
    for (; i + kLaneBytes<V> <= count; i += kLaneBytes<V>) store(dst + i, weigh(load<V>(src + i)));
    // At most one 8-byte step follows the full registers, so count must be a multiple of 8: with
    // 16-byte registers, 24 takes one full and one half.
    if (i < count) store_low<8>(dst + i, weigh(load_low<V, 8>(src + i)));
}

template <class V, int Width>
void weight_block(std::uint8_t* block, int height, Stride stride, const SampleWeight& weight) {
    constexpr int kRun = std::min(Width, kLaneBytes<V>);
    const Weigher<V> weigh(weight);
    // A narrow run leaves room for several rows in one register: width 8 in 16 bytes takes two
    // rows a step, so the height must then be even.
    for (int y = 0; y < height; y += kLaneBytes<V> / kRun) {
        for (int x = 0; x < Width; x += kRun) {
            std::uint8_t* run = block + y * stride + x;
            store_rows<kRun>(run, stride, weigh(load_rows<V, kRun>(run, stride)));
        }
    }
}

template <class V>
void fill_table(KernelTable& table) {
    table.copy_avg = {BlockCopy<V, 4>::kKernels, BlockCopy<V, 8>::kKernels, BlockCopy<V, 16>::kKernels};
    table.weight_block[kWidth8] = weight_block<V, 8>;
    table.weight_block[kWidth16] = weight_block<V, 16>;
    table.row_weight = row_weight<V>;
}

}  // namespace trelvideo::copy_lanes
