#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Asks the cache for the samples that the macroblocks further right will read and write. A macroblock row walks along
// more lines at once than a processor's own prefetcher follows. Comes after mb_load.
void mb_prefetch(const MbEncoder& mb);

}  // namespace trelvideo
