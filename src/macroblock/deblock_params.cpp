/*
 * Prepares the per-picture constants of the deblocking filter. Thresholds are tabulated for every
 * QP, so that the sample filters can look them up by an edge's averaged QP. References are
 * numbered by picture, so that the strength derivation can tell whether two blocks of a B slice
 * predict from the same picture although their lists or indices differ.
 */
#include <algorithm>

#include "macroblock/deblock.h"

namespace trelvideo {
namespace {

using ByIndex = std::array<std::uint8_t, kMaxQp + 1>;

// H.264 Table 8-16
constexpr ByIndex kAlpha = {0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  4,  4,
                            5,  6,  7,  8,  9,  10, 12,  13,  15,  17,  20,  22,  25,  28,  32,  36, 40, 45,
                            50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
constexpr ByIndex kBeta = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 2,  2,
                           2,  3,  3,  3,  3,  4,  4,  4,  6,  6,  7,  7,  8,  8,  9,  9, 10, 10,
                           11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};

// H.264 Table 8-17, for strengths 1 to 3
constexpr std::array<ByIndex, 3> kTc0 = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  1,  1,
      1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 6, 6, 7, 8, 9, 10, 11, 13},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  1,  1,  1,  1,  1,
      1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6, 7, 8, 8, 10, 11, 12, 13, 15, 17},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  1,  1,  1,  1,  1,  1,  1,  1,
      1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 23, 25}}};

EdgeThresholds edge_thresholds(int qp, const EncoderSettings& settings) {
    // The settings hold half the offset, as the stream syntax does. QP 30 with AlphaC0Offset -2
    // and BetaOffset 0 reads alpha at 26, which is 15, and beta at 30, which is 8.
    const int index_a = std::clamp(qp + 2 * settings.AlphaC0Offset, 0, kMaxQp);
    const int index_b = std::clamp(qp + 2 * settings.BetaOffset, 0, kMaxQp);
    // The filter tests only alpha, so a zero beta has to clear it too: alpha index 20 gives 7, but
    // beta index 15 gives 0 and the edge is skipped.
    if (kAlpha[index_a] == 0 || kBeta[index_b] == 0) return {};
    return {kAlpha[index_a], kBeta[index_b], {0, kTc0[0][index_a], kTc0[1][index_a], kTc0[2][index_a]}};
}

// Numbers the entries of both lists in turn; an entry of list 1 that list 0 holds too keeps its number from there.
ReferenceIds number_references(const PerList<RefList>& lists, const PerList<int>& counts) {
    ReferenceIds ids{};
    for (int i = 0; i < counts[0]; ++i) ids[0][i + 1] = static_cast<std::uint8_t>(i + 1);
    for (int i = 0; i < counts[1]; ++i) {
        const auto in_list0 = std::find(lists[0].begin(), lists[0].begin() + counts[0], lists[1][i]) - lists[0].begin();
        // With A, B in list 0 and B, C in list 1, B gets 2 again and C gets 2 + 1 + 1 = 4. Gaps do
        // no harm, as the numbers are only compared for equality.
        ids[1][i + 1] = static_cast<std::uint8_t>((in_list0 < counts[0] ? in_list0 : counts[0] + i) + 1);
    }
    return ids;
}

}  // namespace

DeblockParams make_deblock_params(const EncoderParams& params, const CodingPicture& picture, const DpbEntry& recon) {
    DeblockParams deblock;
    deblock.kernels = &kernels();
    deblock.planes = {recon.luma, recon.chroma[kCb], recon.chroma[kCr]};
    deblock.luma_stride = params.luma_geometry.stride;
    deblock.chroma_stride = params.chroma_geometry.stride;
    deblock.width_mbs = params.mb_geometry.width;
    deblock.slice_type = slice_type_of(picture.type);
    // A field picture has no macroblock pairs, so it takes the plain filters even when the stream
    // allows MBAFF.
    deblock.mbaff = params.sps.mb_adaptive_frame_field_flag && !picture.is_field();
    deblock.has_chroma = params.sps.has_chroma();
    for (int qp = 0; qp <= kMaxQp; ++qp) deblock.thresholds[qp] = edge_thresholds(qp, params.settings);
    deblock.frame_references = number_references(picture.ref_list[kFrameRefs], picture.ref_count[kFrameRefs]);
    deblock.field_references = number_references(picture.ref_list[kFieldRefs], picture.ref_count[kFieldRefs]);
    return deblock;
}

}  // namespace trelvideo
