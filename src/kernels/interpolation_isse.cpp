/*
 * Instantiates the shared lane kernels for Lanes64, the chroma kernel of width 4 included.
 */
#include "kernels/interpolation_lanes.h"

namespace trelvideo {

void init_interpolation_kernels_isse(KernelTable& table) {
    interpolation_lanes::fill_table<Lanes64>(table);
    table.mc_chroma[kChromaWidth4] = interpolation_lanes::mc_chroma<Lanes64, 4>;
}

}  // namespace trelvideo
