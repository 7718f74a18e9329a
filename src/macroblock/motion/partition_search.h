#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Sets the macroblock's window and forgets what the searches of the last macroblock found.
void me_begin_macroblock(MbEncoder& mb);

// Finds the best reference and whole-sample vector of a partition in each list, into `me.result`. The partition's
// `mvp_table` and the candidates are in place.
void me_search_partition(MbEncoder& mb, const PartitionBlock& block);

// Refines the result of a list, leaves its prediction in `pred.by_direction`, and returns its cost.
int me_refine_list(MbEncoder& mb, int list, const PartitionBlock& block);

// Averages the two refined predictions into the third buffer of `pred.by_direction`, and returns the cost of that.
int me_bipred_cost(MbEncoder& mb, const PartitionBlock& block);

}  // namespace trelvideo
