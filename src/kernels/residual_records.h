#pragma once

#include <array>
#include <cstdint>

#include "core/mb_info.h"
#include "core/plane.h"

namespace trelvideo {

// Indices into the tables of QuantParams.
inline constexpr int kIntraTables = 0;
inline constexpr int kInterTables = 1;

// The quantiser of one plane and transform size at one QP. The luma kernels pick their tables by the kind of block
// they code, the chroma kernel by `inter_slice`. The tables are 16-byte aligned, symmetric about their diagonal and
// those of flat weighting, and an offset is at most half a step.
struct QuantParams {
    int qp_div6 = 0;
    bool cabac = false;  // 8x8 levels lie in scan order, not interleaved as four 4x4 blocks
    bool inter_slice = false;
    bool field_scan = false;
    int dc_level_limit = INT16_MAX;  // the largest Intra16x16 or chroma DC level that the entropy coder can write

    // Entry x + 8y. A 4x4 table holds each row twice, so that it serves two blocks side by side.
    std::array<const std::int16_t*, 2> quant_mul{};
    std::array<const std::int16_t*, 2> dequant_scale{};  // LevelScale of the standard

    // Entry x + 4y or x + 8y.
    std::array<const std::uint32_t*, 2> round_offset{};
};

// The levels of a macroblock's luma, and of one of its chroma planes.
inline constexpr int kLumaLevelsCapacity = 256;
inline constexpr int kChromaLevelsCapacity = 64;

// A luma area to code, and the result. Only the levels of blocks marked as non-zero are meaningful. The
// reconstruction does not overlap the prediction.
struct ResidualCandidate {
    const std::uint8_t* source = nullptr;      // packed: the stride is the area's width
    const std::uint8_t* prediction = nullptr;  // likewise
    std::uint8_t* reconstruction = nullptr;    // stride 16
    std::int16_t* dc_levels = nullptr;         // Intra16x16: 16 in scan order; 16-byte aligned
    std::int16_t* levels = nullptr;            // 16 or 64 per block in scan order, blocks in raster order; aligned
    bool dc_nonzero = false;
    std::uint32_t nonzero_bits = 0;  // 4x4 block k in raster order at bit 15 - k

    // For mode decision; the kernels leave these alone.
    int cbp = 0;
    std::array<IntraMode, 16> intra_modes;
};

// The two 8x8 chroma blocks of a macroblock to code, and the result. All strides are 8.
struct ChromaResidualCandidate {
    ChromaPair<const std::uint8_t*> source{};
    ChromaPair<const std::uint8_t*> prediction{};
    ChromaPair<std::uint8_t*> reconstruction{};
    ChromaPair<std::int16_t*> dc_levels{};  // 4 in raster order
    ChromaPair<std::int16_t*> ac_levels{};  // per 4x4 block 16, of which 1 to 15 are levels; 16-byte aligned
    ChromaPair<bool> dc_nonzero{};
    ChromaPair<std::uint32_t> ac_bits{};  // 4x4 block k in raster order at bit 3 - k

    // For mode decision; the kernel leaves it alone.
    int cbp = 0;
};

// Bits in the result of code_residual_chroma.
inline constexpr unsigned kChromaDcCoded = 1;
inline constexpr unsigned kChromaAcCoded = 2;

}  // namespace trelvideo
