/*
 * Keeps the record that a slice's syntax walks share in step. The slice start binds the parameter
 * sets and resets the carried state, and each written macroblock then ends in a call that books
 * its bits and settles its QP.
 */
#include "bitstream/mb_syntax_writer.h"

#include <algorithm>

#include "bitstream/mb_syntax_rules.h"
#include "core/chroma_qp.h"

namespace trelvideo {
namespace {

void count_macroblock(SliceStats& stats, const MbInfo& mb) {
    stats.min_qp = std::min<int>(stats.min_qp, mb.qp);
    stats.max_qp = std::max<int>(stats.max_qp, mb.qp);
    stats.qp_sum += mb.qp;
    if (mb.flags & kMbAnyIntra) {
        ++stats.intra_mbs;
    } else {
        // The cbp alone decides, so a macroblock with motion but no residual counts as uncoded.
        ++(mb.cbp != 0 ? stats.inter_coded_mbs : stats.inter_uncoded_mbs);
    }
}

}  // namespace

void mb_syntax_begin_slice(MbSyntaxWriter& syntax, const EncoderParams& params, SliceType slice_type, int slice_qp) {
    syntax.sps = &params.sps;
    syntax.pps = &params.pps;
    syntax.slice_type = slice_type;
    syntax.width_mbs = params.mb_geometry.width;
    syntax.last_mb = false;
    syntax.prev = nullptr;
    // The first mb_qp_delta of the slice is thus taken against the slice QP.
    syntax.last_qp = slice_qp;
    syntax.skip_run = 0;
}

void mb_syntax_finish_mb(MbSyntaxWriter& syntax, int header_bits, int residual_bits) {
    MbInfo& mb = *syntax.mb;
    syntax.stats->header_bits += header_bits;
    syntax.stats->residual_bits += residual_bits;
    // This must precede the QP change below, so the statistics hold the QP that the macroblock
    // came with.
    count_macroblock(*syntax.stats, mb);
    if (has_mb_qp_delta(mb)) return;

    // While the QP is constant, row workers deblock with it at this very moment: an equal value must not be stored.
    syntax.last_dqp = 0;
    if (mb.qp != syntax.last_qp) store_mb_qp(mb, syntax.last_qp, *syntax.pps);
}

}  // namespace trelvideo
