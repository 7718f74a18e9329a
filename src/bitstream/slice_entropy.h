#pragma once

#include "bitstream/bit_writer.h"
#include "bitstream/cabac/cabac_contexts.h"
#include "bitstream/cabac/cabac_engine.h"
#include "bitstream/mb_syntax_writer.h"
#include "core/encoder_params.h"
#include "core/slice_stats.h"

namespace trelvideo {

// The entropy coder of one slice and the RBSP that it produces. Only the slice's thread uses it. A run of the slice is
// write_slice_header, slice_entropy_begin and entropy_put_mb for each macroblock; slice_entropy_end follows the last
// run.
struct SliceEntropy {
    // Has room for the worst case, so that no run allocates. `encoder_params` must outlive it. Throws std::bad_alloc.
    SliceEntropy(const EncoderParams& encoder_params, int slice_mb_count);

    const EncoderParams* params;
    int mb_count;
    BitWriter writer;
    CabacEngine cabac;
    CabacContexts contexts;
    MbSyntaxWriter syntax;  // the caller points its `coef` at each row's coefficient stream
    SliceStats stats;
    int min_payload_bytes = 0;  // for write_nal_unit; set by slice_entropy_end
};

// Starts the slice data behind the header in `writer`: clears `stats`, sets up `syntax` and, under CABAC, initialises
// the contexts and the engine.
void slice_entropy_begin(SliceEntropy& slice, SliceType slice_type, int slice_qp);

// Writes the slice's next macroblock and returns its bits. A macroblock without mb_qp_delta is given the running QP.
int entropy_put_mb(SliceEntropy& slice, MbInfo& mb, const PerList<int>& ref_count, bool last_mb);

// Ends the slice data, after which `writer` holds the whole RBSP.
void slice_entropy_end(SliceEntropy& slice);

}  // namespace trelvideo
