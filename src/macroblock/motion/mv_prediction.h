#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Fills `mvp_table` with a partition's predicted vectors for every active reference (H.264 8.4.1.3). The motion of the
// macroblock's earlier partitions stands in its record.
void mv_pred_table(MbEncoder& mb, const PartitionBlock& block);

// The motion that a decoder infers for P_Skip (H.264 8.4.1.1) and by spatial direct prediction (8.4.1.2.2), after
// mv_pred_table for the whole macroblock. False when a vector points too near the window's edge to be interpolated.
bool p_skip_motion(const MbEncoder& mb, MbMotionField& motion);
bool b_direct_spatial_motion(const MbEncoder& mb, MbMotionField& motion);

// How many whole samples a vector with a fraction must lie inside the window, for the taps of its interpolation.
inline constexpr int kInterpolationMargin = 5;

}  // namespace trelvideo
