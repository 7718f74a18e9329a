// The distortion, copy, intra prediction and interpolation kernels.

#include "kernels/kernel_bench.h"

namespace trelvideo {
namespace {

// 64 samples more than kRowLength, so the rows of a block lie as far apart in memory as they would
// in a picture.
constexpr Stride kStride = 784;  // of a padded standard-definition picture
constexpr int kRowLength = 720;
constexpr SampleWeight kFade = {29, 3, 16, 5};

// A block in a plane of its own, at no particular alignment and with room around it.
const std::uint8_t* reference_block() {
    // The samples start at a multiple of 64 bytes and 4 * 784 = 3136 is one too, so the block lies
    // 21 bytes past such a boundary. It has 4 rows above it and 28 from its own first row on,
    // which leaves a 16-row block 12 rows below.
    return bench_samples(32 * kStride) + 4 * kStride + 21;
}

// An entry of a row of kernels, named by its index unless `suffix` is given.
void add_entry(const std::string& name, auto row, int index, auto call, const std::string& suffix = "") {
    const auto pick = [=](const KernelTable& table) { return (table.*row)[index]; };
    add_kernel(name + " " + (suffix.empty() ? std::to_string(index) : suffix), pick, call);
}

// Each size gets three comparisons, one for each form of the kernel. The kernel calls capture by
// value because they outlive this function; `add` may capture by reference because it is used up
// inside the loop.
void add_measure(const std::string& measure, DistortionRow KernelTable::*row) {
    const std::uint8_t *cur = bench_samples(256), *packed = bench_samples(256);
    const std::uint8_t *ref1 = reference_block(), *ref2 = reference_block();
    for (int size : {4, 8, 16}) {
        const auto add = [&](const char* variant, auto member, auto call) {
            // Two steps lead to the kernel: the width selects an entry of the row, and `member`
            // selects the form within it.
            const auto pick = [=](const KernelTable& table) { return (table.*row)[block_width_index(size)].*member; };
            add_kernel(measure + " " + std::to_string(size) + variant, pick, call);
        };
        add(" packed", &DistortionKernels::packed, [=](auto kernel) { kernel(cur, packed); });
        add(" strided", &DistortionKernels::strided, [=](auto kernel) { kernel(cur, ref1, kMbSize, kStride, size); });
        add(" averaged", &DistortionKernels::averaged,
            [=](auto kernel) { kernel(cur, ref1, ref2, kMbSize, kStride, size); });
    }
}

void add_distortion() {
    add_measure("sad", &KernelTable::sad);
    add_measure("ssd", &KernelTable::ssd);
    add_measure("satd", &KernelTable::satd);

    const std::uint8_t *cur = bench_samples(256), *ref = reference_block();
    // The kernel writes its results into `parts`, so the closure owns the array and has to be
    // mutable. Every benchmark made from it gets its own copy.
    const auto search = [=, parts = std::array<std::uint16_t, kPartCount>()](auto kernel) mutable {
        kernel(cur, ref, kStride, parts.data());
    };
    for (int i = 0; i < 4; ++i) {
        // The labels must stand in the order of the indices of me_sad, as nothing else ties them
        // together.
        add_entry("me_sad", &KernelTable::me_sad, i, search, std::array{"8x8", "8x16", "16x8", "16x16"}[i]);
    }
    for (int i = 0; i < 3; ++i) add_entry("mad_16x16", &KernelTable::mad_16x16, i, [=](auto kernel) { kernel(cur); });
    // std::mem_fn turns the pointer to member into a function of the table, which is the form
    // add_kernel() expects for a slot outside an array.
    add_kernel("row_abs_dev", std::mem_fn(&KernelTable::row_abs_dev),
               [=](auto kernel) { kernel(ref, 99, kRowLength); });
}

void add_copies() {
    // The block kernels and the row kernels share this destination, so it has the length of a row,
    // which also exceeds the 256 samples of a 16x16 block.
    std::uint8_t* dst = bench_samples(kRowLength);
    const std::uint8_t *packed = bench_samples(256), *src1 = reference_block(), *src2 = reference_block();
    for (int size : {4, 8, 16}) {
        const BlockWidth index = block_width_index(size);
        const auto add = [&](const char* variant, auto member, auto call) {
            const auto pick = [=](const KernelTable& table) { return table.copy_avg[index].*member; };
            add_kernel("copy_avg " + std::to_string(size) + variant, pick, call);
        };
        add(" packed", &CopyKernels::packed, [=](auto kernel) { kernel(dst, packed); });
        add(" strided", &CopyKernels::strided, [=](auto kernel) { kernel(dst, src1, kMbSize, kStride, size); });
        add(" average", &CopyKernels::average, [=](auto kernel) { kernel(dst, src1, src2, kMbSize, kStride, size); });
        const auto weigh = [=](auto kernel) { kernel(dst, size, kMbSize, kFade); };
        add_entry("weight_block", &KernelTable::weight_block, index, weigh, std::to_string(size));
    }
    add_kernel("row_weight", std::mem_fn(&KernelTable::row_weight),
               [=](auto kernel) { kernel(src1, dst, kFade, kRowLength); });
    add_kernel("fast_copy", std::mem_fn(&KernelTable::fast_copy), [=](auto kernel) { kernel(dst, src1, kRowLength); });
}

void add_intra_prediction() {
    // The offset leaves 16 samples before each pointer and 48 from it on. H.264 prediction also
    // uses the corner above and to the left, which needs room before the edge, and 16 keeps the
    // pointers aligned.
    std::uint8_t *dst = bench_samples(256), *top = bench_samples(64) + 16, *left = bench_samples(64) + 16;
    const auto predict = [=](auto kernel) { kernel(dst, top, left); };
    for (int mode = 0; mode < 9; ++mode) add_entry("intra_pred_4x4", &KernelTable::intra_pred_4x4, mode, predict);
    for (int mode = 0; mode < 9; ++mode) add_entry("intra_pred_8x8", &KernelTable::intra_pred_8x8, mode, predict);
    for (int mode = 0; mode < 4; ++mode) add_entry("intra_pred_16x16", &KernelTable::intra_pred_16x16, mode, predict);
    for (int mode = 0; mode < 4; ++mode) add_entry("intra_pred_chroma", &KernelTable::intra_pred_chroma, mode, predict);

    // The filter works in place, so it takes several blocks in turn and never waits for its own last result.
    const auto filter = [blocks = bench_samples(16 * 64), turn = 0u](auto kernel) mutable {
        // This reads as (turn++ % 16) * 64, so turn 17 uses the block at 64. The counter is
        // unsigned and may wrap, since 2^32 is a multiple of 16.
        std::uint8_t* block = blocks + turn++ % 16 * 64;
        // The two edges start 8 bytes into the halves of the 64-byte block, so each has room
        // before it and neither runs into the other.
        kernel(block + 8, block + 40, true, true, true);
    };
    add_kernel("intra_pred_8x8_filter_refs", std::mem_fn(&KernelTable::intra_pred_8x8_filter_refs), filter);
}

void add_interpolation() {
    std::uint8_t* dst = bench_samples(22 * kHalfpelStride);
    const std::uint8_t* src = reference_block();
    const auto planes = std::mem_fn(&KernelTable::halfpel_planes);
    add_kernel("halfpel_planes 8x8", planes, [=](auto kernel) { kernel(src, dst, 8, 8, kStride); });
    add_kernel("halfpel_planes 18x16", planes, [=](auto kernel) { kernel(src, dst, 18, 16, kStride); });

    // In the order of the indices of mc_luma8; the names serve as labels only.
    constexpr std::array kClasses = {"full", "ac", "b", "dn", "egpr", "fq", "h", "ik", "j"};
    const auto luma = [=](auto kernel) { kernel(dst, src, 16, kStride, true, false); };
    for (int i = 0; i < 9; ++i) add_entry("mc_luma8", &KernelTable::mc_luma8, i, luma, kClasses[i]);
    for (int i = 0; i < 3; ++i) {
        const auto chroma = [=](auto kernel) { kernel(dst, src, i == kChromaWidth8 ? 8 : 4, kStride, 3, 5); };
        // 2 << i gives the labels 2, 4 and 8 for the three indices.
        add_entry("mc_chroma", &KernelTable::mc_chroma, i, chroma, std::to_string(2 << i));
    }
}

// The constructors add their comparisons while static objects are being initialised, before main()
// runs. Within this file the order of these lines is also the order in the printed result.
const BenchSuite kDistortion(add_distortion);
const BenchSuite kCopies(add_copies);
const BenchSuite kIntraPrediction(add_intra_prediction);
const BenchSuite kInterpolation(add_interpolation);

}  // namespace
}  // namespace trelvideo
