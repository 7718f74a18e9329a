#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/mb_info.h"
#include "macroblock/candidates.h"

namespace trelvideo {

// How the blocks of a candidate's levels are found: the bit estimate and the coefficient stream walk them alike.

using Levels = std::span<const std::int16_t>;

// The levels of a block from position `first` up to its last non-zero one. `size` is a multiple of 4.
inline Levels significant_levels(const std::int16_t* block, int size, int first = 0) {
    static_assert(std::endian::native == std::endian::little);
    for (int end = size; end > 0; end -= 4) {
        std::uint64_t four;
        std::memcpy(&four, block + end - 4, sizeof(four));
        if (four != 0) return {block + first, block + end - std::countl_zero(four) / 16};
    }
    return {};
}

// Calls visit(block, levels) for each luma block of the quarters in the cbp, the DC block of Intra16x16 apart, in the
// order of the residual syntax. `block` is the raster index of its 4x4 position, and `levels` may be empty.
template <class Visitor>
void for_each_luma_block(const ResidualCandidate& luma, MbFlags flags, bool cabac, Visitor&& visit) {
    const bool transform_8x8 = (flags & kMbTransform8x8) != 0;
    const int first = flags & kMbIntra16x16 ? 1 : 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
        if (((luma.cbp >> quarter) & 1) == 0) continue;
        if (transform_8x8 && cabac) {
            visit(kBlocksOfQuarter[quarter][0], significant_levels(luma.levels + kLevels8x8 * quarter, kLevels8x8));
            continue;
        }
        for (int index = 0; index < 4; ++index) {
            const int block = kBlocksOfQuarter[quarter][index];
            const std::int16_t* levels = luma.levels + kLevels4x4 * (transform_8x8 ? 4 * quarter + index : block);
            // The kernels do not mark the four interleaved parts that CAVLC makes of an 8x8 block.
            const bool may_have_levels = transform_8x8 || (luma.nonzero_bits & nonzero_bit(block)) != 0;
            visit(block, may_have_levels ? significant_levels(levels, kLevels4x4, first) : Levels{});
        }
    }
}

inline Levels luma_dc_levels(const ResidualCandidate& luma) {
    return luma.dc_nonzero ? significant_levels(luma.dc_levels, kLevels4x4) : Levels{};
}

inline Levels chroma_dc_levels(const ChromaResidualCandidate& chroma, int plane) {
    return chroma.dc_nonzero[plane] ? significant_levels(chroma.dc_levels[plane], kChromaDcLevels) : Levels{};
}

inline Levels chroma_ac_levels(const ChromaResidualCandidate& chroma, int plane, int block) {
    if ((chroma.ac_bits[plane] & chroma_ac_bit(block)) == 0) return {};
    return significant_levels(chroma.ac_levels[plane] + kLevels4x4 * block, kLevels4x4, 1);
}

}  // namespace trelvideo
