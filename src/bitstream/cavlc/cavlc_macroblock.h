#pragma once

#include "bitstream/mb_syntax_writer.h"

namespace trelvideo {

// Writes `syntax.mb` with CAVLC, or adds it to the skip run, and returns the bits written. Updates the statistics, and
// gives a macroblock without mb_qp_delta the running QP.
int cavlc_mb_put(MbSyntaxWriter& syntax);

// The bits that cavlc_mb_put would write; 0 for a skipped macroblock. `coef` and `skip_run` advance as in writing, and
// so do `last_qp` and `last_dqp` when there is an mb_qp_delta. No record is changed, and I_PCM alignment is not
// counted.
int cavlc_mb_bits(MbSyntaxWriter& syntax);

}  // namespace trelvideo
