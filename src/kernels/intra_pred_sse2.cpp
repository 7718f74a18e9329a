/*
 * Instantiates the intra predictors with Lanes128 as both lane and line type.
 */
#include "kernels/intra_pred_lanes.h"

namespace trelvideo {

void init_intra_pred_kernels_sse2(KernelTable& table) {
    intra_pred_lanes::fill_table<Lanes128, Lanes128>(table);
}

}  // namespace trelvideo
