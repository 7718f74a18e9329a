/*
 * Fills the cost slots with the shared distortion templates over 8-byte registers.
 */
#include "kernels/distortion.h"
#include "kernels/distortion_lanes.h"

namespace trelvideo {

void init_cost_kernels_isse(KernelTable& table) {
    distortion_lanes::fill_table<Lanes64>(table);
}

}  // namespace trelvideo
