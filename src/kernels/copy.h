#pragma once

#include "kernels/kernel_table.h"

namespace trelvideo {

// Fills copy_avg, weight_block and row_weight for the table's processor features.
void init_copy_weight_kernels(KernelTable& table);

// Its steps for the vector levels.
void init_copy_weight_kernels_isse(KernelTable& table);
void init_copy_weight_kernels_sse2(KernelTable& table);

// Fills fast_copy, which goes by the MMX and SSE features instead.
void init_fast_copy(KernelTable& table);

void fast_copy_mmx(std::uint8_t* dst, const std::uint8_t* src, std::size_t count);
void fast_copy_sse(std::uint8_t* dst, const std::uint8_t* src, std::size_t count);

}  // namespace trelvideo
