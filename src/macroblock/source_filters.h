#pragma once

#include <cstdint>

#include "core/plane.h"
#include "kernels/kernel_table.h"
#include "macroblock/candidates.h"

namespace trelvideo {

// Turns luma samples up to `level` into black. Levels up to 16 change nothing; from 30 on, a sample changes only when
// at least four of its eight neighbours within the block are dark too.
void black_level_clamp(LumaBlock& luma, int level);

// Shrinks the small AC coefficients of an 8x8 block, the more the higher their frequency.
void dct_denoise_8x8(const KernelTable& kernel_table, std::uint8_t* block, Stride stride, int strength);

// The energy of an 8x8 block's coefficients that have both a horizontal and a vertical frequency: its grain.
int block_ac_energy(const KernelTable& kernel_table, const std::uint8_t* block, Stride stride);

}  // namespace trelvideo
