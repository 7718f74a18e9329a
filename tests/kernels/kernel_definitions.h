#pragma once

#include "kernels/kernel_table.h"

namespace trelvideo {

// The distortion, copy, intra prediction and interpolation slots written sample by sample from their definitions, for
// the most part the equations of H.264 8.3 and 8.4.2. They share no code with the library.
KernelTable make_definition_table();

}  // namespace trelvideo
