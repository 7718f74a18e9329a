#pragma once

#include "engine/picture/slice_context.h"

namespace trelvideo {

// Codes the slice for the current pass and leaves its RBSP in `entropy.writer`. Its rows run as further jobs on the
// coding pool, while this thread entropy codes the finished ones. Nothing is allocated.
void slice_job(SliceContext& slice);

}  // namespace trelvideo
