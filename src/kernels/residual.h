#pragma once

#include "kernels/kernel_table.h"

namespace trelvideo {

// Fills the code_residual slots with the best members that `table.cpu_flags` admits.
void init_residual_kernels(KernelTable& table);

}  // namespace trelvideo
