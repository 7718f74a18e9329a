#pragma once

#include "bitstream/mb_syntax_writer.h"

namespace trelvideo {

// Writes `syntax.mb` with CABAC, after the end_of_slice_flag of the macroblock before it, and returns the bits
// produced. Updates the statistics, and gives a macroblock without mb_qp_delta the running QP.
int cabac_mb_put(MbSyntaxWriter& syntax);

// What cabac_mb_put would spend, estimated from the context states and rounded to whole bits, so possibly 0. It leaves
// `*syntax.contexts` as writing would and needs no engine: to try several candidates, copy the contexts before each.
// `last_qp` and `last_dqp` change only when there is an mb_qp_delta. No record is changed, and I_PCM samples are not
// read.
int cabac_mb_cost(MbSyntaxWriter& syntax);

}  // namespace trelvideo
