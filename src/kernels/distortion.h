#pragma once

#include "kernels/kernel_table.h"

namespace trelvideo {

// Fills sad, ssd, satd, me_sad, mad_16x16 and row_abs_dev for the table's processor features.
void init_cost_kernels(KernelTable& table);

// Its steps for the vector levels.
void init_cost_kernels_isse(KernelTable& table);
void init_cost_kernels_sse2(KernelTable& table);

}  // namespace trelvideo
