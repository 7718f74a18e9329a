#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Positions the encoder on a macroblock and fetches its neighbours, references and source. `field_mb` and the QP are
// set. It changes nothing that later macroblocks depend on, so a macroblock may be loaded and decided again.
void mb_load(MbEncoder& mb, int address);

// Makes the winner of mb_decide permanent: writes its reconstruction, and keeps what the next macroblocks need of it.
void mb_commit(MbEncoder& mb);

}  // namespace trelvideo
