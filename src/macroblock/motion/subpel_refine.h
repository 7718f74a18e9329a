#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Refines a list's whole-sample result for a partition to quarter samples, gives it its cost in mode_lambda units, and
// leaves its prediction in the list's buffer of `pred.by_direction`.
void subpel_refine_sad(MbEncoder& mb, int list, const PartitionBlock& block);

// The same by SATD, and with hadamard_chroma including chroma. Points that fare badly by SAD are not measured.
void subpel_refine_satd(MbEncoder& mb, int list, const PartitionBlock& block);

}  // namespace trelvideo
