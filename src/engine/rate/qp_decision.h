#pragma once

#include "engine/rate/rate_control.h"

namespace trelvideo {

// The scales to start from and their bounds, by the bits that the average rate leaves for a macroblock.
TypeQscales rc_initial_qscales(double bits_per_tick, int frame_mbs);

// The QP for the picture that rc.record describes. In a second pass it uses up an entry of the plan.
int rc_decide_qp(RateControl& rc);

}  // namespace trelvideo
