#pragma once

#include "kernels/kernel_table.h"

namespace trelvideo {

// Fills the two slots of the 8x8 transform that measures and denoises source pictures; it plays no part in coding.
// The coefficient of horizontal frequency h and vertical frequency v lies at 8h + v, and is about 0.89 times that of
// the orthonormal DCT. The members are plain at every level.
void init_analysis_transform_kernels(KernelTable& table);

}  // namespace trelvideo
