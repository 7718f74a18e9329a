#include "macroblock/deblock.h"

#include <bit>

#include "kernels/deblock_edge.h"

namespace trelvideo {
namespace {

constexpr int kLumaPlane = 0;
constexpr int kSegments = 4;     // along an edge
constexpr int kEdgeSpacing = 4;  // samples from one edge to the next, and from p3 to the edge

// Strength 4 is always that of a whole edge.
constexpr bool is_strong(EdgeStrengths strengths) {
    return (strengths & 4) != 0;
}

struct EdgeFilters {
    EdgeFilter normal;
    EdgeFilter strong;
};

// The luma or one chroma plane of a macroblock, whose side has `kSize` samples.
template <int kSize>
class PlaneFilter {
public:
    // `plane` is 0 for Y, 1 for Cb and 2 for Cr.
    PlaneFilter(const DeblockParams& params, const MbInfo& mb, int plane)
        : params_(params),
          mb_(mb),
          plane_(plane),
          inner_(params.thresholds[EdgeQps{mb.qp, mb.qp_cb, mb.qp_cr}[plane]]) {
        const Stride frame_stride = kLuma ? params.luma_stride : params.chroma_stride;
        stride_ = is_field() ? 2 * frame_stride : frame_stride;
        origin_ = params.planes[plane] + (kLuma ? mb.pos_luma_y : mb.pos_chroma_y) * frame_stride +
                  (kLuma ? mb.pos_luma_x : mb.pos_chroma_x);
    }

    // The vertical edges from left to right, then the horizontal ones from top to bottom.
    template <bool kMbaff>
    void filter_edges() const {
        if (kMbaff && mb_.bs_left_second != 0) {
            filter_mixed_left_edge();
        } else {
            filter_vertical_edge(0, mb_.bs_left, thresholds(mb_.qp_left));
        }
        for (int x = kEdgeSpacing; x < kSize; x += kEdgeSpacing) {
            filter_vertical_edge(x, mb_.bs_internal_v[luma_edge(x)], inner_);
        }

        if (kMbaff && mb_.bs_top_second != 0) {
            filter_horizontal_edge(0, 2 * stride_, mb_.bs_top, thresholds(mb_.qp_top));
            filter_horizontal_edge(1, 2 * stride_, mb_.bs_top_second, thresholds(mb_.qp_top_second));
        } else {
            filter_horizontal_edge(0, stride_, mb_.bs_top, thresholds(mb_.qp_top));
        }
        for (int y = kEdgeSpacing; y < kSize; y += kEdgeSpacing) {
            filter_horizontal_edge(y, stride_, mb_.bs_internal_h[luma_edge(y)], inner_);
        }
    }

private:
    static constexpr bool kLuma = kSize == kMbSize;
    static constexpr int kSegmentLines = kSize / kSegments;

    // The internal luma edge whose strengths hold at a position of this plane.
    static constexpr int luma_edge(int position) { return position * kMbSize / kSize / kEdgeSpacing - 1; }

    bool is_field() const { return (mb_.flags & kMbField) != 0; }
    const EdgeThresholds& thresholds(const EdgeQps& qps) const { return params_.thresholds[qps[plane_]]; }

    static void filter_segments(EdgeFilters filters, std::uint8_t* p3, Stride segment_step, Stride stride,
                                EdgeStrengths strengths, const EdgeThresholds& limits) {
        if (is_strong(strengths)) {
            for (int i = 0; i < kSegments; ++i)
                filters.strong(p3 + i * segment_step, stride, limits.alpha, limits.beta, 0);
            return;
        }
        while (strengths != 0) {
            const int segment = std::countr_zero(strengths) / 8;
            const EdgeStrengths strength = strengths >> 8 * segment & 0xFF;
            filters.normal(p3 + segment * segment_step, stride, limits.alpha, limits.beta, limits.tc0[strength]);
            strengths ^= strength << 8 * segment;
        }
    }

    void filter_vertical_edge(int x, EdgeStrengths strengths, const EdgeThresholds& limits) const {
        if (strengths == 0 || limits.alpha == 0) return;
        const KernelTable& table = *params_.kernels;
        const EdgeFilters filters =
            kLuma ? EdgeFilters{table.deblock_luma_normal_vert_edge, deblock_luma_strong_vert_edge_c}
                  : EdgeFilters{table.deblock_chroma_normal_vert_edge, deblock_chroma_strong_vert_edge_c};
        filter_segments(filters, origin_ + x - kEdgeSpacing, kSegmentLines * stride_, stride_, strengths, limits);
    }

    // The edge above the macroblock's line `y`, across lines that lie `stride` apart.
    void filter_horizontal_edge(int y, Stride stride, EdgeStrengths strengths, const EdgeThresholds& limits) const {
        if (strengths == 0 || limits.alpha == 0) return;
        const KernelTable& table = *params_.kernels;
        const EdgeFilters filters =
            kLuma ? EdgeFilters{table.deblock_luma_normal_horz_edge, deblock_luma_strong_horz_edge_c}
                  : EdgeFilters{table.deblock_chroma_normal_horz_edge, deblock_chroma_strong_horz_edge_c};
        filter_segments(filters, origin_ + y * stride_ - kEdgeSpacing * stride, kSegmentLines, stride, strengths,
                        limits);
    }

    // The two macroblocks on the left border on the halves of a field macroblock, or on the fields of a frame
    // macroblock. Either way each has half of the lines, and a strength holds for half a segment's worth of them.
    void filter_mixed_left_edge() const {
        const Stride line_step = is_field() ? stride_ : 2 * stride_;
        const Stride second_half = is_field() ? kSize / 2 * stride_ : stride_;
        filter_left_lines(origin_, line_step, mb_.bs_left, thresholds(mb_.qp_left));
        filter_left_lines(origin_ + second_half, line_step, mb_.bs_left_second, thresholds(mb_.qp_left_second));
    }

    static void filter_left_lines(std::uint8_t* q0, Stride line_step, EdgeStrengths strengths,
                                  const EdgeThresholds& limits) {
        if (limits.alpha == 0) return;
        const EdgeFilters filters =
            kLuma ? EdgeFilters{deblock_luma_normal_vert_edge_row_c, deblock_luma_strong_vert_edge_row_c}
                  : EdgeFilters{deblock_chroma_normal_vert_edge_row_c, deblock_chroma_strong_vert_edge_row_c};
        for (int line = 0; line < kSegmentLines / 2; ++line) {
            filter_segments(filters, q0 + line * line_step - kEdgeSpacing, kSegmentLines / 2 * line_step, line_step,
                            strengths, limits);
        }
    }

    const DeblockParams& params_;
    const MbInfo& mb_;
    int plane_;
    const EdgeThresholds& inner_;
    Stride stride_;  // from one of the macroblock's lines to the next
    std::uint8_t* origin_;
};

}  // namespace

void deblock_mb_luma(const DeblockParams& params, const MbInfo& mb) {
    PlaneFilter<kMbSize>(params, mb, kLumaPlane).filter_edges<false>();
}

void deblock_mb_luma_mixed(const DeblockParams& params, const MbInfo& mb) {
    PlaneFilter<kMbSize>(params, mb, kLumaPlane).filter_edges<true>();
}

void deblock_mb_chroma(const DeblockParams& params, const MbInfo& mb, int plane) {
    PlaneFilter<kMbChromaSize>(params, mb, 1 + plane).filter_edges<false>();
}

void deblock_mb_chroma_mixed(const DeblockParams& params, const MbInfo& mb, int plane) {
    PlaneFilter<kMbChromaSize>(params, mb, 1 + plane).filter_edges<true>();
}

}  // namespace trelvideo
