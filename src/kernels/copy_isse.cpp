/*
 * Fills the copy and weighting slots with the shared templates over 8-byte registers.
 */
#include "kernels/copy.h"
#include "kernels/copy_lanes.h"

namespace trelvideo {

void init_copy_weight_kernels_isse(KernelTable& table) {
    copy_lanes::fill_table<Lanes64>(table);
}

}  // namespace trelvideo
