#pragma once

#include <array>
#include <cstdint>

#include "core/coding_picture.h"
#include "core/dpb_entry.h"
#include "core/encoder_params.h"
#include "core/mb_info.h"
#include "kernels/kernel_table.h"

namespace trelvideo {

// The deblocking filter of H.264 8.7, a macroblock at a time: first its strengths, then its samples. Within a plane
// macroblocks are filtered in address order. The filters may leave the MMX state set.

// What Tables 8-16 and 8-17 give for an edge's QP, with the filter offsets applied.
struct EdgeThresholds {
    std::uint8_t alpha = 0;  // 0, as is beta, when the edge stays unfiltered
    std::uint8_t beta = 0;
    std::array<std::uint8_t, 4> tc0{};  // by strength
};

// For each reference index plus 1, a number that is the same for the same picture in either list; 0 for no reference.
using ReferenceIds = PerList<std::array<std::uint8_t, kMaxReferences + 1>>;

// What is the same for all macroblocks of a picture.
struct DeblockParams {
    const KernelTable* kernels = nullptr;
    std::array<std::uint8_t*, 3> planes{};  // the origins of Y, Cb and Cr
    Stride luma_stride = 0;                 // of the frame
    Stride chroma_stride = 0;
    int width_mbs = 0;
    SliceType slice_type = SliceType::I;
    bool mbaff = false;
    bool has_chroma = false;
    std::array<EdgeThresholds, kMaxQp + 1> thresholds{};
    ReferenceIds frame_references{};
    ReferenceIds field_references{};  // under MBAFF the lists of both parities pair up alike
};

// The picture's reference lists must be complete.
DeblockParams make_deblock_params(const EncoderParams& params, const CodingPicture& picture, const DpbEntry& recon);

// Links a macroblock to the one above it whatever its slice, so that the edge between them is filtered. `mb` lies in
// the picture's array, and the whole picture has been coded and written.
void deblock_link_across_slices(MbInfo& mb, const DeblockParams& params);

// Derives the strengths and averaged QPs of the macroblock's edges, and its `filter_flag`. Writes only to `mb`.
void deblock_mb_strengths(MbInfo& mb, const DeblockParams& params);

// Filter the luma, or one chroma plane (kCb, kCr), of a macroblock; the mixed forms serve MBAFF pictures.
void deblock_mb_luma(const DeblockParams& params, const MbInfo& mb);
void deblock_mb_luma_mixed(const DeblockParams& params, const MbInfo& mb);
void deblock_mb_chroma(const DeblockParams& params, const MbInfo& mb, int plane);
void deblock_mb_chroma_mixed(const DeblockParams& params, const MbInfo& mb, int plane);

// Filters the luma in the form that the picture needs, if there is anything to filter.
inline void deblock_filter_luma(const DeblockParams& params, const MbInfo& mb) {
    if (!mb.filter_flag) return;
    (params.mbaff ? deblock_mb_luma_mixed : deblock_mb_luma)(params, mb);
}

// Likewise both chroma planes, if the picture has them.
inline void deblock_filter_chroma(const DeblockParams& params, const MbInfo& mb) {
    if (!mb.filter_flag || !params.has_chroma) return;
    for (const int plane : {kCb, kCr}) (params.mbaff ? deblock_mb_chroma_mixed : deblock_mb_chroma)(params, mb, plane);
}

}  // namespace trelvideo
