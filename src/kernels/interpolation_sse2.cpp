#include "kernels/interpolation_lanes.h"

namespace trelvideo {

void init_interpolation_kernels_sse2(KernelTable& table) {
    interpolation_lanes::fill_table<Lanes128>(table);
}

}  // namespace trelvideo
