#pragma once

#include "core/mb_info.h"
#include "macroblock/mb_encoder.h"

namespace trelvideo {

// The bits of the candidate in the current slots, whose complete flags are given.

// The whole macroblock as the entropy coder would write it, at least 1. Overwrites the macroblock's record.
int mb_exact_bits(MbEncoder& mb, MbFlags flags);

// An estimate for header and luma. When the header alone, on top of `partial_cost`, already costs more than the best
// candidate, the levels are not looked at and the result is twice the header's.
int mb_estimate_bits(const MbEncoder& mb, MbFlags flags, int partial_cost);

// An estimate for chroma; `with_mode` includes intra_chroma_pred_mode.
int chroma_estimate_bits(const MbEncoder& mb, bool with_mode);

}  // namespace trelvideo
