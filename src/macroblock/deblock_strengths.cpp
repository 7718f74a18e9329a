#include <cstdlib>

#include "macroblock/deblock.h"

// The boundary strengths of H.264 8.7.2.1. The block on the near side of an edge is q, the one beyond it p.

namespace trelvideo {
namespace {

// Strength 1 on some segments; a multiple gives them a higher one.
constexpr EdgeStrengths kFirstHalf = 0x00000101;
constexpr EdgeStrengths kSecondHalf = 0x01010000;
constexpr EdgeStrengths kWholeEdge = kFirstHalf | kSecondHalf;

constexpr EdgeStrengths kIntraEdge = 3 * kWholeEdge;
constexpr EdgeStrengths kStrongEdge = 4 * kWholeEdge;

// The index of the edge at 8 among the internal ones.
constexpr int kMiddleEdge = 1;

bool is_intra(const MbInfo& mb) {
    return (mb.flags & kMbAnyIntra) != 0;
}

bool is_field(const MbInfo& mb) {
    return (mb.flags & kMbField) != 0;
}

// 1 for the bottom macroblock of a pair.
int place_in_pair(const MbInfo& mb) {
    return mb.address & 1;
}

// 1 for each segment whose 4x4 block in a row of the macroblock has levels.
EdgeStrengths coded_in_row(const MbInfo& mb, int row) {
    const std::uint32_t bits = mb.coded_bits / coded_luma_bit(0, row) & 0xF;
    return (bits | bits << 7 | bits << 14 | bits << 21) & kWholeEdge;
}

EdgeStrengths coded_in_column(const MbInfo& mb, int col) {
    const std::uint32_t bits = mb.coded_bits / coded_luma_bit(col, 0) & 0x1111;
    const std::uint32_t halves = (bits & 0x11) | (bits & 0x1100) << 8;
    return (halves | halves << 4) & kWholeEdge;
}

// 2 where a block has levels, else 1 where the predictions differ.
constexpr EdgeStrengths inter_strengths(EdgeStrengths coded, EdgeStrengths moved) {
    return coded + (coded | moved);
}

// Compares the predictions of two quarters, both of frame or both of field macroblocks.
class MotionTest {
public:
    MotionTest(const MbInfo& mb, const DeblockParams& params)
        : ids_(is_field(mb) ? params.field_references : params.frame_references),
          vertical_limit_(is_field(mb) ? kWholeSample / 2 : kWholeSample),
          b_slice_(params.slice_type == SliceType::B) {}

    // 1 on each half of an edge whose quarters differ. The quarters named are those of the first half, and `step`
    // leads to those of the second.
    EdgeStrengths along_edge(const MbInfo& p, int p_quarter, const MbInfo& q, int q_quarter, int step) const {
        return (alike(p, p_quarter, q, q_quarter) ? 0 : kFirstHalf) |
               (alike(p, p_quarter + step, q, q_quarter + step) ? 0 : kSecondHalf);
    }

private:
    static constexpr int kWholeSample = 4;

    bool near(MotionVector a, MotionVector b) const {
        return (std::abs(a.x - b.x) < kWholeSample) & (std::abs(a.y - b.y) < vertical_limit_);
    }

    bool alike(const MbInfo& p, int p_quarter, const MbInfo& q, int q_quarter) const {
        if (!b_slice_) {
            const Motion &a = p.motion[0][p_quarter], &b = q.motion[0][q_quarter];
            return (a.ref == b.ref) & near(a.mv, b.mv);
        }
        const auto match = [&](int p_list, int q_list) {
            const Motion &a = p.motion[p_list][p_quarter], &b = q.motion[q_list][q_quarter];
            return ids_[p_list][a.ref + 1] == ids_[q_list][b.ref + 1] && (a.ref == kNoReference || near(a.mv, b.mv));
        };
        return (match(0, 0) && match(1, 1)) || (match(0, 1) && match(1, 0));
    }

    const ReferenceIds& ids_;
    int vertical_limit_;
    bool b_slice_;
};

// From a quarter to the next one along an edge.
constexpr int kQuarterRight = 1;
constexpr int kQuarterBelow = 2;

EdgeQps average_qps(const MbInfo& p, const MbInfo& q) {
    const auto average = [](int a, int b) { return static_cast<std::uint8_t>((a + b + 1) >> 1); };
    return {average(p.qp, q.qp), average(p.qp_cb, q.qp_cb), average(p.qp_cr, q.qp_cr)};
}

EdgeStrengths top_edge_strengths(const MbInfo& p, const MbInfo& q, const MotionTest& motion) {
    if (is_intra(p) || is_intra(q)) return is_field(p) || is_field(q) ? kIntraEdge : kStrongEdge;
    const bool mixed = is_field(p) != is_field(q);
    return inter_strengths(coded_in_row(p, 3) | coded_in_row(q, 0),
                           mixed ? kWholeEdge : motion.along_edge(p, kQuarterBelow, q, 0, kQuarterRight));
}

void deblock_top_strengths(MbInfo& mb, const MotionTest& motion) {
    mb.bs_top = mb.bs_top_second = 0;
    const MbInfo* above = mb.top_mb;
    if (!above) return;
    if (is_field(*above) && !is_field(mb)) {
        // The link leads to the bottom field macroblock of the pair above, and the edge borders on both.
        mb.bs_top_second = top_edge_strengths(*above, mb, motion);
        mb.qp_top_second = average_qps(*above, mb);
        --above;
    }
    mb.bs_top = top_edge_strengths(*above, mb, motion);
    mb.qp_top = average_qps(*above, mb);
}

// The strengths against macroblock `p` of a left pair of the other kind: one for every two of the eight lines that
// border on it. Those lines span two rows of blocks in the frame macroblock, and all four in the field macroblock.
EdgeStrengths mixed_left_strengths(const MbInfo& p, const MbInfo& q) {
    if (is_intra(p) || is_intra(q)) return kStrongEdge;
    const EdgeStrengths in_p = coded_in_column(p, 3), in_q = coded_in_column(q, 0);
    const auto stretch_half = [](EdgeStrengths coded, int half) {
        coded >>= 16 * half;
        return (coded & 1) * kFirstHalf | (coded >> 8 & 1) * kSecondHalf;
    };
    const EdgeStrengths coded =
        is_field(q) ? in_p | stretch_half(in_q, place_in_pair(p)) : in_q | stretch_half(in_p, place_in_pair(q));
    return inter_strengths(coded, kWholeEdge);
}

EdgeStrengths left_edge_strengths(const MbInfo& p, const MbInfo& q, const MotionTest& motion) {
    if (is_intra(p) || is_intra(q)) return kStrongEdge;
    return inter_strengths(coded_in_column(p, 3) | coded_in_column(q, 0),
                           motion.along_edge(p, kQuarterRight, q, 0, kQuarterBelow));
}

void deblock_left_strengths(MbInfo& mb, const MotionTest& motion) {
    mb.bs_left = mb.bs_left_second = 0;
    const MbInfo* left = mb.left_mb;
    if (!left) return;
    if (is_field(*left) == is_field(mb)) {
        mb.bs_left = left_edge_strengths(*left, mb, motion);
        mb.qp_left = average_qps(*left, mb);
        return;
    }
    const MbInfo* pair = left - place_in_pair(*left);
    mb.bs_left = mixed_left_strengths(pair[0], mb);
    mb.qp_left = average_qps(pair[0], mb);
    mb.bs_left_second = mixed_left_strengths(pair[1], mb);
    mb.qp_left_second = average_qps(pair[1], mb);
}

// Direct prediction derives its motion quarter by quarter.
Partition motion_partition(const MbInfo& mb, SliceType slice_type) {
    if ((mb.flags & (kMbSkip | kMbDirect)) == 0) return mb.partition;
    return slice_type == SliceType::B ? Partition::P8x8 : Partition::P16x16;
}

void deblock_coef_strengths(MbInfo& mb) {
    for (int edge = 0; edge < 3; ++edge) {
        if (edge != kMiddleEdge && (mb.flags & kMbTransform8x8)) continue;
        mb.bs_internal_v[edge] = 2 * (coded_in_column(mb, edge) | coded_in_column(mb, edge + 1));
        mb.bs_internal_h[edge] = 2 * (coded_in_row(mb, edge) | coded_in_row(mb, edge + 1));
    }
}

void deblock_partition_strengths(MbInfo& mb, Partition partition, const MotionTest& motion) {
    if (partition == Partition::P8x16 || partition == Partition::P8x8) {
        EdgeStrengths& edge = mb.bs_internal_v[kMiddleEdge];
        edge = inter_strengths(edge / 2, motion.along_edge(mb, 0, mb, kQuarterRight, kQuarterBelow));
    }
    if (partition == Partition::P16x8 || partition == Partition::P8x8) {
        EdgeStrengths& edge = mb.bs_internal_h[kMiddleEdge];
        edge = inter_strengths(edge / 2, motion.along_edge(mb, 0, mb, kQuarterBelow, kQuarterRight));
    }
}

void deblock_internal_strengths(MbInfo& mb, SliceType slice_type, const MotionTest& motion) {
    if (is_intra(mb)) {
        const EdgeStrengths outer = (mb.flags & kMbTransform8x8) ? 0 : kIntraEdge;
        mb.bs_internal_v = mb.bs_internal_h = {outer, kIntraEdge, outer};
        return;
    }
    mb.bs_internal_v = mb.bs_internal_h = {};
    if (mb.cbp & kCbpLuma) deblock_coef_strengths(mb);
    deblock_partition_strengths(mb, motion_partition(mb, slice_type), motion);
}

// The macroblock that holds the sample at (0, -1) in an MBAFF picture (H.264 Table 6-4), or null.
const MbInfo* mbaff_top_neighbour(const MbInfo& mb, int width_mbs) {
    const int bottom = place_in_pair(mb);
    if (bottom && !is_field(mb)) return &mb - 1;
    if (mb.address < 2 * width_mbs) return nullptr;
    const MbInfo* pair = &mb - bottom - 2 * width_mbs;
    return !bottom && is_field(mb) && is_field(*pair) ? pair : pair + 1;
}

}  // namespace

void deblock_link_across_slices(MbInfo& mb, const DeblockParams& params) {
    if (params.mbaff) {
        mb.top_mb = mbaff_top_neighbour(mb, params.width_mbs);
    } else {
        mb.top_mb = mb.address >= params.width_mbs ? &mb - params.width_mbs : nullptr;
    }
}

[[gnu::flatten]] void deblock_mb_strengths(MbInfo& mb, const DeblockParams& params) {
    const MotionTest motion(mb, params);
    deblock_top_strengths(mb, motion);
    deblock_left_strengths(mb, motion);
    deblock_internal_strengths(mb, params.slice_type, motion);

    EdgeStrengths any = mb.bs_top | mb.bs_left;
    for (int edge = 0; edge < 3; ++edge) any |= mb.bs_internal_v[edge] | mb.bs_internal_h[edge];
    mb.filter_flag = any != 0;
}

}  // namespace trelvideo
