/*
 * Fills the copy and weighting slots with the shared templates over 16-byte registers.
 */
#include "kernels/copy.h"
#include "kernels/copy_lanes.h"

namespace trelvideo {

void init_copy_weight_kernels_sse2(KernelTable& table) {
    copy_lanes::fill_table<Lanes128>(table);
}

}  // namespace trelvideo
