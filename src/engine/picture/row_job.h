#pragma once

#include "engine/picture/slice_context.h"

namespace trelvideo {

// Has the coding pool decide and reconstruct the macroblocks of a row behind the row above, and deblock them when the
// slice does that inline. The row's worker must be free, and the row above started; the worker's `done` tells the end.
void start_row(SliceContext& slice, int row);

}  // namespace trelvideo
