#pragma once

#include <cstdint>

#include "bitstream/bit_writer.h"
#include "bitstream/cabac/cabac_contexts.h"
#include "bitstream/cabac/cabac_engine.h"
#include "core/encoder_params.h"
#include "core/mb_info.h"
#include "core/picture_type.h"
#include "core/slice_stats.h"

namespace trelvideo {

// What every walk over a macroblock's syntax works on. A slice has one for writing, and each macroblock encoder one for
// counting the bits of its candidates. It owns nothing.
struct MbSyntaxWriter {
    // The slice
    const SequenceParams* sps = nullptr;
    const PictureParams* pps = nullptr;
    SliceType slice_type = SliceType::I;
    int width_mbs = 0;

    // Where the result goes. Counting needs none of them but, under CABAC, the contexts.
    BitWriter* bits = nullptr;
    CabacEngine* cabac = nullptr;
    CabacContexts* contexts = nullptr;
    SliceStats* stats = nullptr;

    // The macroblock. Its record lies in the picture's array, and a partition's `motion` and `mvd` stand in every
    // quarter that it covers.
    MbInfo* mb = nullptr;
    const std::int16_t* coef = nullptr;  // its first entry in the coefficient stream; moves past its last
    PerList<int> ref_count{};            // active reference indices; doubled for a field macroblock under MBAFF
    bool last_mb = false;                // the slice ends with it; never set for counting

    // Carried from one macroblock to the next
    const MbInfo* prev = nullptr;  // null at the start of a slice; never set for counting
    int last_qp = 0;               // QP_Y,PRED of H.264 7.4.5
    int last_dqp = 0;              // the previous macroblock's mb_qp_delta, or 0 when it had none
    int skip_run = 0;              // CAVLC: macroblocks skipped since the last coded one
};

// Binds the record to a new run of a slice. `last_dqp` and the four destinations stay as they are.
void mb_syntax_begin_slice(MbSyntaxWriter& syntax, const EncoderParams& params, SliceType slice_type, int slice_qp);

}  // namespace trelvideo
