#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/plane.h"
#include "core/pred_weight.h"
#include "kernels/cpu.h"
#include "kernels/residual_records.h"

namespace trelvideo {

// Kernels are reentrant leaves. A packed block has its width as its stride. Heights are multiples of 4. Samples
// need no alignment, though 16-byte aligned blocks are faster on older processors.

// Index of a row of block kernels.
enum BlockWidth : int { kWidth4, kWidth8, kWidth16 };

constexpr BlockWidth block_width_index(int width) {
    return static_cast<BlockWidth>(width >> 3);
}

// One measure at one width. A height of 0 gives 0, and SSD takes any even height.
struct DistortionKernels {
    int (*packed)(const std::uint8_t* cur, const std::uint8_t* ref);
    int (*strided)(const std::uint8_t* cur, const std::uint8_t* ref, Stride cur_stride, Stride ref_stride, int height);
    // Against the rounded average of two blocks
    int (*averaged)(const std::uint8_t* cur, const std::uint8_t* ref1, const std::uint8_t* ref2, Stride cur_stride,
                    Stride ref_stride, int height);
};
using DistortionRow = std::array<DistortionKernels, 3>;

// The average may work in place.
struct CopyKernels {
    void (*packed)(std::uint8_t* dst, const std::uint8_t* src);
    void (*strided)(std::uint8_t* dst, const std::uint8_t* src, Stride dst_stride, Stride src_stride, int height);
    void (*average)(std::uint8_t* dst, const std::uint8_t* src1, const std::uint8_t* src2, Stride dst_stride,
                    Stride src_stride, int height);
};

// The SADs of the parts of a macroblock, and where each kind begins.
inline constexpr int kPartQuarters = 0;  // four, in raster order
inline constexpr int kPartColumns = 4;   // the left and the right 8x16 half
inline constexpr int kPartRows = 6;      // the upper and the lower 16x8 half
inline constexpr int kPartCount = 8;

// `cur` has stride 16. The 16x16 kernel also stores the sums of its parts; the others ignore `parts`.
using MeSadKernel = int (*)(const std::uint8_t* cur, const std::uint8_t* ref, Stride ref_stride, std::uint16_t* parts);
enum MeSadSize : int { kMeSad8x8, kMeSad8x16, kMeSad16x8, kMeSad16x16 };

// Which sub-blocks mad_16x16 measures against their own means.
enum MadBlocks : int { kMadBy4x4, kMadBy8x8, kMadWhole };

// `dst` is packed. Both arrays hold the corner at index -1 and are readable up to index 23.
using IntraPredictor = void (*)(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left);

// The output of halfpel_planes: each row holds four planes side by side. Row 3, column 1 is the source position.
// Columns 0 to width + 1 are filled, in rows 0 to height + 5 of the first two planes and rows 2 to height + 2 of the
// others. The vector members read and write up to 7 columns more.
inline constexpr int kHalfpelStride = 128;
enum HalfpelPlane : int { kHalfpelFull = 0, kHalfpelRight = 32, kHalfpelBelow = 64, kHalfpelCentre = 96 };

// 8 samples wide into stride 16. A fraction of 3 uses the kernel of fraction 1 with its flag set.
using LumaInterpolator = void (*)(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride, bool x_flag,
                                  bool y_flag);

// Into stride 8, with fractions in eighths; reads one more row and column than it writes.
using ChromaInterpolator = void (*)(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride,
                                    int x_fraction, int y_fraction);
enum ChromaWidth : int { kChromaWidth2, kChromaWidth4, kChromaWidth8 };

// Transforms, quantises and reconstructs; the result tells which blocks have levels.
using ResidualCoder = unsigned (*)(ResidualCandidate& candidate, const QuantParams& quant);
using ChromaResidualCoder = unsigned (*)(ChromaResidualCandidate& candidate, const QuantParams& quant, int plane);

// Filters one segment of an edge, 4 lines of luma or 2 of chroma; `p3` is 4 samples before the edge.
using EdgeFilter = void (*)(std::uint8_t* p3, Stride stride, int alpha, int beta, int tc0);

// The best member of every kernel family for one set of processor features. All members of a family give the same
// results.
struct KernelTable {
    CpuFlags cpu_flags;

    ResidualCoder code_residual_intra16x16;      // 15 when there are AC levels
    ResidualCoder code_residual_intra8x8;        // 1 when there are levels
    ResidualCoder code_residual_intra4x4;        // likewise
    ResidualCoder code_residual_inter16x16_8x8;  // the luma coded block pattern
    ResidualCoder code_residual_inter16x16_4x4;  // likewise
    ChromaResidualCoder code_residual_chroma;    // kChromaDcCoded, kChromaAcCoded

    EdgeFilter deblock_luma_normal_vert_edge;
    EdgeFilter deblock_luma_normal_horz_edge;
    EdgeFilter deblock_chroma_normal_vert_edge;
    EdgeFilter deblock_chroma_normal_horz_edge;

    // By the standard's mode numbers. Chroma DC takes the values of its upper and lower two 4x4 blocks as arrays.
    std::array<IntraPredictor, 9> intra_pred_4x4;
    std::array<IntraPredictor, 9> intra_pred_8x8;
    std::array<IntraPredictor, 4> intra_pred_16x16;
    std::array<IntraPredictor, 4> intra_pred_chroma;
    void (*intra_pred_8x8_filter_refs)(std::uint8_t* top, std::uint8_t* left, bool corner_available, bool top_available,
                                       bool left_available);

    void (*halfpel_planes)(const std::uint8_t* src, std::uint8_t* out, int width, int height, Stride stride);
    std::array<LumaInterpolator, 9> mc_luma8;  // 3 x vertical fraction + horizontal fraction
    std::array<ChromaInterpolator, 3> mc_chroma;

    void (*analysis_transform_8x8_forward)(const std::uint8_t* src, std::int16_t* coefficients, Stride stride);
    void (*analysis_transform_8x8_inverse)(std::uint8_t* dst, const std::int16_t* coefficients, Stride stride);

    DistortionRow sad;
    DistortionRow ssd;
    DistortionRow satd;
    std::array<MeSadKernel, 4> me_sad;
    std::array<int (*)(const std::uint8_t* block), 3> mad_16x16;         // packed
    int (*row_abs_dev)(const std::uint8_t* row, int centre, int count);  // count is a multiple of 8

    std::array<CopyKernels, 3> copy_avg;
    std::array<void (*)(std::uint8_t* block, int height, Stride stride, const SampleWeight& weight), 3> weight_block;
    // count is a multiple of 8, and the weight not negative
    void (*row_weight)(const std::uint8_t* src, std::uint8_t* dst, const SampleWeight& weight, int count);
    void (*fast_copy)(std::uint8_t* dst, const std::uint8_t* src, std::size_t count);  // leaves the MMX state itself
};

KernelTable make_kernel_table(CpuFlags flags);

// Makes the table for "CpuOpt" 0 to 6 the one that every instance of the process uses from now on. Tables never
// change or go away, so a thread may keep using an earlier one.
void select_cpu_kernels(int cpu_opt);

// The table selected last; before any selection, that of "CpuOpt" 0.
const KernelTable& kernels();

inline bool cpu_has(CpuFlags mask) {
    return (kernels().cpu_flags & mask) != 0;
}

}  // namespace trelvideo
