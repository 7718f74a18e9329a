#pragma once

#include "core/mb_info.h"
#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Decides and reconstructs a macroblock at the QP set last, fills its record and appends its levels to the row's
// coefficient stream. The row above has finished the next column. `field_mb` holds in field pictures and field pairs.
MbInfo& mb_code(MbEncoder& mb, int address, bool field_mb);

// Whether to code an MBAFF pair as field macroblocks. `field` is the choice of the pair before, which stands unless
// quick trials show that the pair is costly that way and cheaper the other way.
bool mb_pair_field_decision(MbEncoder& mb, int top_address, bool field);

}  // namespace trelvideo
