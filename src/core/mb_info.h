#pragma once

#include <array>
#include <cstdint>

#include "core/plane.h"

namespace trelvideo {

// In quarter luma samples.
struct MotionVector {
    std::int16_t x = 0;
    std::int16_t y = 0;

    bool operator==(const MotionVector&) const = default;
};

inline constexpr int kNoReference = -1;

// How one list predicts one 8x8 quarter of a macroblock.
struct Motion {
    MotionVector mv;
    std::int8_t ref = kNoReference;

    bool operator==(const Motion&) const = default;
};

// Something that exists once for list 0 and once for list 1.
template <class T>
using PerList = std::array<T, 2>;

// Something that exists once per 8x8 quarter: upper left, upper right, lower left, lower right.
template <class T>
using PerQuarter = std::array<T, 4>;

using MbMotionField = PerList<PerQuarter<Motion>>;

// The raster index of each 4x4 luma block of each quarter, in decoding order (H.264 6.4.3).
inline constexpr PerQuarter<std::array<int, 4>> kBlocksOfQuarter = {
    {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}}};

using MbFlags = std::uint32_t;
inline constexpr MbFlags kMbIntraNxN = 0x0001;
inline constexpr MbFlags kMbIntra16x16 = 0x0002;
inline constexpr MbFlags kMbPcm = 0x0004;
inline constexpr MbFlags kMbInter = 0x0008;     // 16x16, 16x8 or 8x16 partitions
inline constexpr MbFlags kMbInter8x8 = 0x0010;  // 8x8 partitions
inline constexpr MbFlags kMbSkip = 0x0020;
inline constexpr MbFlags kMbDirect = 0x0040;
inline constexpr MbFlags kMbField = 0x0100;  // in a field picture or a field pair
inline constexpr MbFlags kMbTransform8x8 = 0x0200;
inline constexpr MbFlags kMbLeftAvailable = 0x1000;
inline constexpr MbFlags kMbTopAvailable = 0x2000;
inline constexpr MbFlags kMbTopRightAvailable = 0x4000;
inline constexpr MbFlags kMbTopLeftAvailable = 0x8000;
inline constexpr MbFlags kMbAnyIntra = kMbIntraNxN | kMbIntra16x16 | kMbPcm;
inline constexpr MbFlags kMbPartitioned = kMbInter | kMbInter8x8;  // the kinds that carry ref_idx and mvd
inline constexpr MbFlags kMbAnyInter = kMbPartitioned | kMbSkip | kMbDirect;

// Parts of coded_block_pattern.
inline constexpr int kCbpLuma = 0x0F;
inline constexpr int kCbpChromaDc = 0x10;  // DC levels only
inline constexpr int kCbpChromaAc = 0x20;
inline constexpr int kCbpChroma = kCbpChromaDc | kCbpChromaAc;

// Bits of MbInfo::coded_bits. Blocks are counted in raster order.
inline constexpr std::uint32_t kCodedLumaDc = 1;
constexpr std::uint32_t coded_luma_bit(int col, int row) {
    return 2U << (4 * row + col);
}
constexpr std::uint32_t coded_chroma_dc_bit(int plane) {
    return 1U << (17 + plane);
}
constexpr std::uint32_t coded_chroma_ac_bit(int plane, int block) {
    return 1U << (19 + 4 * plane + block);
}

// The most entries that one macroblock adds to a coefficient stream. A stream holds each coded block's levels, in the
// order of the residual syntax (H.264 7.3.5.3), in scan order up to the last non-zero one.
inline constexpr int kMaxMbCoefficients = 384;

enum class Partition : std::uint8_t { P16x16, P16x8, P8x16, P8x8 };

inline constexpr std::uint8_t kIntraNxNDcMode = 2;

// The prediction mode of a 4x4 or 8x8 intra block, and the mode that its neighbours predict for it.
struct IntraMode {
    std::uint8_t mode = kIntraNxNDcMode;
    std::uint8_t predicted = kIntraNxNDcMode;
};

// The boundary strengths of the four segments of an edge, a byte each, the first in the lowest.
using EdgeStrengths = std::uint32_t;

// The QPs of an edge for Y, Cb and Cr, averaged over the macroblocks on its two sides.
using EdgeQps = std::array<std::uint8_t, 3>;

// One coded macroblock. Its row worker writes it; later macroblocks, the entropy writers and deblocking read it.
struct MbInfo {
    int address = 0;  // index in the picture's array; under MBAFF twice the pair's index, plus 1 at the bottom
    MbFlags flags = 0;
    std::uint32_t coded_bits = 0;  // blocks with levels; an 8x8 transform block sets all four of its bits
    std::uint8_t cbp = 0;
    std::uint8_t mb_type = 0;  // the standard's value; in P slices one more, and 0 for P_Skip
    Partition partition = Partition::P16x16;
    std::uint8_t chroma_pred_mode = 0;
    std::array<IntraMode, 16> intra_modes;  // per 4x4 block in raster order

    // Non-zero levels per block, column by column: index 4x + y for luma, 2x + y for chroma AC. Under CABAC an 8x8
    // transform block counts at its upper-left 4x4 block.
    std::array<std::uint8_t, 16> total_coeff{};
    ChromaPair<std::array<std::uint8_t, 4>> total_coeff_chroma{};
    std::array<std::uint8_t, 3> total_coeff_dc{};  // luma, Cb, Cr

    // The entropy writer puts the running QP here when the macroblock carries no mb_qp_delta (H.264 7.4.5).
    std::uint8_t qp = 0;
    std::uint8_t qp_cb = 0;
    std::uint8_t qp_cr = 0;

    MbMotionField motion;
    PerList<PerQuarter<MotionVector>> mvd;

    // What the motion search leaves for its neighbours
    PerList<MotionVector> best16_mv;
    int best_inter_cost = 0;

    // The macroblocks that hold the samples at (-1, 0) and (0, -1) (H.264 6.4.12); null when not available.
    const MbInfo* left_mb = nullptr;
    const MbInfo* top_mb = nullptr;

    // The first sample, in columns and frame rows from the origin of the picture's planes
    std::uint16_t pos_luma_x = 0;
    std::uint16_t pos_luma_y = 0;
    std::uint16_t pos_chroma_x = 0;
    std::uint16_t pos_chroma_y = 0;

    // Deblocking
    bool filter_flag = false;                      // some edge has a strength above 0
    std::array<EdgeStrengths, 3> bs_internal_v{};  // the edges at 4, 8 and 12
    std::array<EdgeStrengths, 3> bs_internal_h{};

    // Under MBAFF an edge can border on both macroblocks of a pair of the other kind. The second strengths and QPs are
    // then those against the bottom one; otherwise the second strengths are 0.
    EdgeStrengths bs_left = 0;
    EdgeStrengths bs_left_second = 0;
    EdgeStrengths bs_top = 0;
    EdgeStrengths bs_top_second = 0;
    EdgeQps qp_left{};
    EdgeQps qp_left_second{};
    EdgeQps qp_top{};
    EdgeQps qp_top_second{};
};

// What a decoded picture keeps of a macroblock, for the direct prediction of later B pictures.
struct MbMotion {
    MbFlags flags = 0;
    MbMotionField motion;
};

}  // namespace trelvideo
