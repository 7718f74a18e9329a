#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Chooses how to code the loaded macroblock. Afterwards the current slots hold the winner, `mb_flags` its type and
// `best` its cost. I_PCM is never a candidate.
void mb_decide(MbEncoder& mb);

}  // namespace trelvideo
