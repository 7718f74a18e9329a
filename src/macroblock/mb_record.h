#pragma once

#include "core/mb_info.h"
#include "core/picture_type.h"
#include "macroblock/mb_encoder.h"

namespace trelvideo {

// The value of MbInfo::mb_type.
int mb_type_code(SliceType slice_type, int intra16x16_pred_mode, MbFlags flags, int cbp, const MotionCandidate& motion);

// Fills the macroblock's MbInfo and MbMotion from `mb_flags` and the current slots, as yet without any levels.
void mb_record_store(MbEncoder& mb);

// Appends the levels of the current slots at `coeff_out`, and notes them in the record that was just stored.
void mb_pack_residual(MbEncoder& mb);

}  // namespace trelvideo
