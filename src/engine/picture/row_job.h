#pragma once

#include "engine/picture/slice_context.h"

namespace trelvideo {

// Decides and reconstructs the macroblocks of the worker's row, behind the row above, and deblocks them when the slice
// does that inline. It waits for nothing but the job of the row above, which must have been started.
void mb_row_job(RowWorker& worker);

}  // namespace trelvideo
