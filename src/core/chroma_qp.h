#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/encoder_settings.h"
#include "core/mb_info.h"
#include "core/parameter_sets.h"

namespace trelvideo {

// QPc by qPI, H.264 Table 8-15.
inline constexpr std::array<std::uint8_t, kMaxQp + 1> chroma_qp_table = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 28, 29, 29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

constexpr std::uint8_t chroma_qp(int luma_qp, int plane, const PictureParams& pps) {
    const int offset = plane == kCb ? pps.chroma_qp_index_offset : pps.second_chroma_qp_index_offset;
    return chroma_qp_table[std::clamp(luma_qp + offset, 0, kMaxQp)];
}

// Gives a macroblock its luma QP and the two chroma QPs that follow from it.
constexpr void store_mb_qp(MbInfo& mb, int qp, const PictureParams& pps) {
    mb.qp = static_cast<std::uint8_t>(qp);
    mb.qp_cb = chroma_qp(qp, kCb, pps);
    mb.qp_cr = chroma_qp(qp, kCr, pps);
}

}  // namespace trelvideo
