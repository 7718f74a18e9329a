#pragma once

#include "core/mb_info.h"
#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Every candidate is coded and reconstructed, then judged by rd_lambda x bits + 16 x squared error. Of equal costs the
// earlier candidate stays.

struct RateDistortion {
    int bits = 0;
    int distortion = 0;
};

// Codes both planes of the current chroma slot against `prediction`, and sets its cbp.
void code_chroma_candidate(MbEncoder& mb, const ChromaPair<ChromaBlock>& prediction);

// Measures the current chroma slot. Exact counts include chroma with the rest, so its bits are 0 then.
RateDistortion chroma_candidate_cost(const MbEncoder& mb, bool with_mode);

// Keeps the current luma slot, with the type flags `type`, if it is the best so far. True when it won or cost less
// than a third above the best.
bool rd_try_candidate(MbEncoder& mb, MbFlags type, RateDistortion total);

// Measures the current luma slot and tries it, unless it cannot win. The result is that of rd_try_candidate.
bool rd_evaluate_luma_candidate(MbEncoder& mb, MbFlags type, RateDistortion chroma);

// Tries the current motion slot, whose luma prediction is in place, with each transform and without luma residual.
void rd_inter_candidate(MbEncoder& mb, bool is_skip_direct);

// Makes a macroblock of the current motion slot and its luma prediction alone, whatever that costs.
void accept_as_skip(MbEncoder& mb);

}  // namespace trelvideo
