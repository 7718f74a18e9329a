/*
 * Instantiates the intra predictors for 64-bit registers, with LanePair as the 16-byte line.
 */
#include "kernels/intra_pred_lanes.h"
#include "kernels/lane_pair.h"

namespace trelvideo {

void init_intra_pred_kernels_isse(KernelTable& table) {
    intra_pred_lanes::fill_table<Lanes64, LanePair>(table);
}

}  // namespace trelvideo
