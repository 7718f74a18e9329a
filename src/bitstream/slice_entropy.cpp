/*
 * Runs one slice through CABAC or CAVLC, as the picture parameters choose, and leaves the RBSP in
 * the slice's writer. The stages share the writer's position: CAVLC goes on at the bit where the
 * header stopped, while CABAC works from its own copy of the byte position, which the end of the
 * slice hands back.
 */
#include "bitstream/slice_entropy.h"

#include "bitstream/cabac/cabac_macroblock.h"
#include "bitstream/cavlc/cavlc_macroblock.h"
#include "bitstream/slice_header_writer.h"

namespace trelvideo {
namespace {

// More than either entropy coder spends on a macroblock in which every level has the longest code.
constexpr std::size_t kMaxMbBytes = 2048;

// The payload has at least a byte for every 32 bins beyond one a macroblock (compare H.264 7.4.2.10).
int cabac_min_payload_bytes(int bin_count, int mb_count) {
    // Rounds up: 1000 bins in 100 macroblocks leave 900, and 931 >> 5 is 29 bytes.
    return (bin_count - mb_count + 31) >> 5;
}

}  // namespace

SliceEntropy::SliceEntropy(const EncoderParams& encoder_params, int slice_mb_count)
    : params(&encoder_params),
      mb_count(slice_mb_count),
      writer(kMaxSliceHeaderBytes + static_cast<std::size_t>(slice_mb_count) * kMaxMbBytes) {}

void slice_entropy_begin(SliceEntropy& slice, SliceType slice_type, int slice_qp) {
    slice.stats = {};
    // Replaces the whole record, so `coef` has to be set after this, and `prev` no longer refers
    // to a macroblock of an earlier run.
    slice.syntax = {.bits = &slice.writer, .cabac = &slice.cabac, .contexts = &slice.contexts, .stats = &slice.stats};
    mb_syntax_begin_slice(slice.syntax, *slice.params, slice_type, slice_qp);
    if (!slice.params->pps.entropy_coding_mode_flag) return;
    cabac_ctx_init(slice.contexts, slice_type, slice_qp);
    slice.cabac = {.start = slice.writer.pos, .pos = slice.writer.pos};
}

int entropy_put_mb(SliceEntropy& slice, MbInfo& mb, const PerList<int>& ref_count, bool last_mb) {
    MbSyntaxWriter& syntax = slice.syntax;
    syntax.mb = &mb;
    syntax.ref_count = ref_count;
    syntax.last_mb = last_mb;
    const int bits = syntax.pps->entropy_coding_mode_flag ? cabac_mb_put(syntax) : cavlc_mb_put(syntax);
    // Kept for the next call, so `mb` must still exist then.
    syntax.prev = &mb;
    return bits;
}

void slice_entropy_end(SliceEntropy& slice) {
    if (slice.params->pps.entropy_coding_mode_flag) {
        cabac_put_terminate(slice.cabac, true);  // end_of_slice_flag
        cabac_flush_align(slice.cabac);
        slice.writer.pos = slice.cabac.pos;
        slice.min_payload_bytes = cabac_min_payload_bytes(slice.cabac.bin_count, slice.mb_count);
    } else {
        bitwriter_rbsp_trailing_bits(slice.writer);
        slice.min_payload_bytes = 0;
    }
}

}  // namespace trelvideo
