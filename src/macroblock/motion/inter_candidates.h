#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// These turn motion estimation into candidates for the mode decision. A ready candidate has its motion in the current
// motion slot and its luma prediction in both luma slots, and has lowered `best.inter_cost` to its own cost. Of equal
// costs skip or direct comes first, then list 0, list 1 and both lists.

// Always readies the cheapest 16x16 motion. True when that is the skip or direct motion.
bool inter_fast_16x16(MbEncoder& mb);

// After inter_fast_16x16: readies a partitioned candidate, if one is cheap enough.
bool inter_fast_partitions(MbEncoder& mb);

// The thorough form offers every candidate, in this order. Each returns false when it has none.
bool inter_skip_direct(MbEncoder& mb);
bool inter_search_16x16(MbEncoder& mb);  // only searches, unless the skip or direct motion is good enough
bool inter_uni_16x16(MbEncoder& mb, int list);
bool inter_bi_16x16(MbEncoder& mb);
bool inter_partition_kind(MbEncoder& mb, Partition partition);

// Readies the motion that a decoder infers when every macroblock of the slice is skipped.
void forced_skip_motion(MbEncoder& mb);

}  // namespace trelvideo
