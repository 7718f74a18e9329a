#pragma once

#include <deque>

#include "engine/picture/slice_context.h"
#include "platform/thread_pool.h"

namespace trelvideo {

// Deblocks the slices of a finished picture whose rows could not do that inline. `jobs` admits one job a slice, and at
// least two.
void run_deblock_passes(std::deque<SliceContext>& slices, JobGroup& jobs);

}  // namespace trelvideo
