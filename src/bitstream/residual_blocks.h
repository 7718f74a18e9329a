#pragma once

#include <array>

#include "bitstream/mb_syntax_rules.h"
#include "core/mb_info.h"

// The blocks of residual() in their order (H.264 7.3.5.3), which is also that of the coefficient stream.
namespace trelvideo {

enum class ResidualBlockKind { LumaDC, LumaAC, Luma8x8, Luma4x4, ChromaDC, ChromaAC };

constexpr int max_num_coeff(ResidualBlockKind kind) {
    constexpr std::array<int, 6> kByKind = {16, 15, 64, 16, 4, 15};
    return kByKind[static_cast<int>(kind)];
}

struct ResidualBlock {
    ResidualBlockKind kind;
    int count;    // of non-zero levels
    int col = 0;  // in 4x4 blocks
    int row = 0;
    int plane = 0;  // of a chroma block
};

inline constexpr int kLumaBlocksPerSide = 4;
inline constexpr int kChromaBlocksPerSide = 2;

inline int luma_total_coeff(const MbInfo& mb, int col, int row) {
    return mb.total_coeff[kLumaBlocksPerSide * col + row];
}

inline int chroma_total_coeff(const MbInfo& mb, int plane, int col, int row) {
    return mb.total_coeff_chroma[plane][kChromaBlocksPerSide * col + row];
}

// Calls `put(block)` for each luma block. CABAC takes a block of the 8x8 transform whole, CAVLC as four 4x4 blocks.
template <class Put>
void for_each_luma_block(const MbInfo& mb, bool whole_8x8_blocks, Put put) {
    ResidualBlockKind kind = whole_8x8_blocks ? ResidualBlockKind::Luma8x8 : ResidualBlockKind::Luma4x4;
    if (mb.flags & kMbIntra16x16) {
        put(ResidualBlock{ResidualBlockKind::LumaDC, mb.total_coeff_dc[0]});
        kind = ResidualBlockKind::LumaAC;
    }
    for (int quarter = 0; quarter < 4; ++quarter) {
        if (!(mb.cbp >> quarter & 1)) continue;
        for (int i = 0; i < (kind == ResidualBlockKind::Luma8x8 ? 1 : 4); ++i) {
            const int raster = kBlocksOfQuarter[quarter][i];
            const int col = raster % kLumaBlocksPerSide;
            const int row = raster / kLumaBlocksPerSide;
            put(ResidualBlock{kind, luma_total_coeff(mb, col, row), col, row});
        }
    }
}

// Calls `put(block)` for each chroma block.
template <class Put>
void for_each_chroma_block(const MbInfo& mb, Put put) {
    if (!(mb.cbp & kCbpChroma)) return;
    for (int plane = kCb; plane <= kCr; ++plane) {
        put(ResidualBlock{.kind = ResidualBlockKind::ChromaDC, .count = mb.total_coeff_dc[1 + plane], .plane = plane});
    }
    if (!(mb.cbp & kCbpChromaAc)) return;
    for (int plane = kCb; plane <= kCr; ++plane) {
        for (int raster = 0; raster < 4; ++raster) {
            const int col = raster % kChromaBlocksPerSide;
            const int row = raster / kChromaBlocksPerSide;
            put(ResidualBlock{ResidualBlockKind::ChromaAC, chroma_total_coeff(mb, plane, col, row), col, row, plane});
        }
    }
}

}  // namespace trelvideo
