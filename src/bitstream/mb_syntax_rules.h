#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "bitstream/mb_syntax_writer.h"

// What CAVLC and CABAC have in common: which elements a macroblock has, their values, and where its neighbours lie.
namespace trelvideo {

// Whether the macroblock is available and has one of the flags.
inline bool mb_has(const MbInfo* mb, MbFlags flags) {
    return mb && (mb->flags & flags);
}

inline bool is_mbaff(const MbSyntaxWriter& syntax) {
    return syntax.sps->mb_adaptive_frame_field_flag;
}

inline bool is_bottom_of_pair(const MbSyntaxWriter& syntax) {
    return is_mbaff(syntax) && syntax.mb->address % 2 != 0;
}

// A 4x4 or 8x8 block of a macroblock, which is null when it is not available.
struct BlockPlace {
    const MbInfo* mb;
    int col;
    int row;
};

// The block left of (col, row) in a macroblock of `side` by `side` blocks (H.264 6.4.11). Beside a pair of the other
// structure, `left_mb` is that pair's top macroblock and the rows spread or shrink by H.264 Table 6-4.
inline BlockPlace left_block(const MbInfo& mb, int col, int row, int side) {
    if (col > 0) return {&mb, col - 1, row};
    const MbInfo* left = mb.left_mb;
    if (!left || !((left->flags ^ mb.flags) & kMbField)) return {left, side - 1, row};
    if (mb.flags & kMbField) return {left + 2 * row / side, side - 1, 2 * row % side};
    return {left, side - 1, (row + side * (mb.address & 1)) / 2};
}

// The block above it.
inline BlockPlace upper_block(const MbInfo& mb, int col, int row, int side) {
    return row > 0 ? BlockPlace{&mb, col, row - 1} : BlockPlace{mb.top_mb, col, side - 1};
}

// The first 8x8 quarter of each partition.
inline std::span<const std::uint8_t> partition_quarters(Partition partition) {
    static constexpr std::array<std::uint8_t, 4> kInOrder = {0, 1, 2, 3};
    static constexpr std::array<std::uint8_t, 2> kUpperAndLower = {0, 2};
    if (partition == Partition::P16x8) return kUpperAndLower;
    if (partition == Partition::P8x8) return kInOrder;
    return std::span(kInOrder).first(partition == Partition::P8x16 ? 2 : 1);
}

// Calls `put_ref_idx(list, quarter)` and `put_mvd(list, quarter)` in the order of H.264 7.3.5.1 and 7.3.5.2.
template <class PutRefIdx, class PutMvd>
void for_each_motion_element(const MbSyntaxWriter& syntax, PutRefIdx put_ref_idx, PutMvd put_mvd) {
    const MbInfo& mb = *syntax.mb;
    const auto for_each_predicted = [&](int min_ref_count, auto& put) {
        for (int list = 0; list < 2; ++list) {
            if (syntax.ref_count[list] < min_ref_count) continue;
            for (const int quarter : partition_quarters(mb.partition)) {
                if (mb.motion[list][quarter].ref >= 0) put(list, quarter);
            }
        }
    };
    for_each_predicted(2, put_ref_idx);
    for_each_predicted(1, put_mvd);
}

// sub_mb_type of H.264 Tables 7-17 and 7-18. No quarter is split further or predicted directly.
enum class SubMbType { P_L0_8x8, B_L0_8x8, B_L1_8x8, B_Bi_8x8 };

inline SubMbType sub_mb_type(const MbSyntaxWriter& syntax, int quarter) {
    if (syntax.slice_type == SliceType::P) return SubMbType::P_L0_8x8;
    if (syntax.mb->motion[1][quarter].ref < 0) return SubMbType::B_L0_8x8;
    return syntax.mb->motion[0][quarter].ref < 0 ? SubMbType::B_L1_8x8 : SubMbType::B_Bi_8x8;
}

// The standard's mb_type of a macroblock that is not skipped.
inline int mb_type_value(const MbSyntaxWriter& syntax) {
    return syntax.mb->mb_type - (syntax.slice_type == SliceType::P ? 1 : 0);
}

// Calls `put(mode)` for each prediction block of an I_NxN macroblock.
template <class Put>
void for_each_intra_mode(const MbInfo& mb, Put put) {
    const int per_quarter = mb.flags & kMbTransform8x8 ? 1 : 4;
    for (const auto& blocks : kBlocksOfQuarter) {
        for (int i = 0; i < per_quarter; ++i) put(mb.intra_modes[blocks[i]]);
    }
}

// rem_intra4x4_pred_mode or rem_intra8x8_pred_mode of a mode that is not the predicted one.
inline unsigned remaining_intra_mode(IntraMode mode) {
    return mode.mode < mode.predicted ? mode.mode : mode.mode - 1U;
}

inline bool has_chroma_pred_mode(const MbSyntaxWriter& syntax) {
    return mb_has(syntax.mb, kMbIntraNxN | kMbIntra16x16) && syntax.sps->has_chroma();
}

// Whether transform_size_8x8_flag follows the coded_block_pattern. No motion is finer than 8x8, so every inter
// macroblock may choose.
inline bool has_inter_transform_size_flag(const MbSyntaxWriter& syntax) {
    return syntax.pps->transform_8x8_mode_flag && !(syntax.mb->flags & kMbAnyIntra) && (syntax.mb->cbp & kCbpLuma);
}

inline bool has_mb_qp_delta(const MbInfo& mb) {
    return !(mb.flags & (kMbSkip | kMbPcm)) && (mb.cbp != 0 || (mb.flags & kMbIntra16x16));
}

// Makes the macroblock's QP the running one and returns the mb_qp_delta that says so, -26 to 25 (H.264 7.4.5).
inline int advance_running_qp(MbSyntaxWriter& syntax) {
    constexpr int kQpCount = kMaxQp + 1;
    int delta = syntax.mb->qp - syntax.last_qp;
    if (delta >= kQpCount / 2) delta -= kQpCount;
    if (delta < -kQpCount / 2) delta += kQpCount;
    syntax.last_qp = syntax.mb->qp;
    syntax.last_dqp = delta;
    return delta;
}

inline int pcm_sample_count(const SequenceParams& sps) {
    return kMbSize * kMbSize + (sps.has_chroma() ? 2 * kMbChromaSize * kMbChromaSize : 0);
}

// What a writer does after a macroblock and a counter does not: adds it to the slice's statistics and, when it has no
// mb_qp_delta, gives it the running QP as a decoder will.
void mb_syntax_finish_mb(MbSyntaxWriter& syntax, int header_bits, int residual_bits);

}  // namespace trelvideo
