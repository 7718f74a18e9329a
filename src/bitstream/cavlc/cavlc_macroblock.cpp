/*
 * Walks the CAVLC syntax of one macroblock over a sink: a BitWriter emits the bits, a CavlcCounter
 * adds up their number. Both entry points take the same path of skip run, prediction and coded
 * block pattern, then levels or PCM samples. The order matters, since the steps advance the skip
 * run, the running QP and `coef` inside the MbSyntaxWriter as they go.
 */
#include "bitstream/cavlc/cavlc_macroblock.h"

#include "bitstream/cavlc/cavlc_residual.h"
#include "bitstream/cavlc/cavlc_sinks.h"
#include "bitstream/mb_syntax_rules.h"

namespace trelvideo {
namespace {

// mb_skip_run (H.264 7.3.4), which waits for a coded macroblock or the end of the slice. Returns whether the macroblock
// is skipped.
template <class Sink>
bool cavlc_put_skip(Sink& sink, MbSyntaxWriter& syntax) {
    const bool skipped = mb_has(syntax.mb, kMbSkip);
    if (skipped) ++syntax.skip_run;
    if (syntax.slice_type != SliceType::I && (!skipped || syntax.last_mb)) {
        put_ue(sink, syntax.skip_run);
        syntax.skip_run = 0;
    }
    return skipped;
}

// The first macroblock of a pair that is not skipped carries the flag.
bool has_field_decoding_flag(const MbSyntaxWriter& syntax) {
    // A bottom macroblock carries no flag of its own if its top one, the record just before it,
    // was coded.
    return is_bottom_of_pair(syntax) ? mb_has(syntax.mb - 1, kMbSkip) : is_mbaff(syntax);
}

template <class Sink>
void cavlc_put_intra_pred_modes(Sink& sink, const MbInfo& mb) {
    for_each_intra_mode(mb, [&](IntraMode mode) {
        const bool predicted = mode.mode == mode.predicted;
        // A remaining mode fits in three bits, so the leading 0 of the four-bit field is the flag:
        // 5 goes out as 0101.
        put_bits(sink, predicted ? 1 : 4, predicted ? 1 : remaining_intra_mode(mode));
    });
}

// From mb_field_decoding_flag to intra_chroma_pred_mode.
template <class Sink>
void cavlc_put_mb_header(Sink& sink, const MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    if (has_field_decoding_flag(syntax)) put_bits(sink, 1, mb_has(&mb, kMbField));
    put_ue(sink, mb_type_value(syntax));
    if (mb.flags & kMbInter8x8) {
        for (int quarter = 0; quarter < 4; ++quarter) put_ue(sink, static_cast<int>(sub_mb_type(syntax, quarter)));
    }
    if (mb.flags & kMbIntraNxN) {
        // The transform size precedes the modes because it decides how many of them follow.
        if (syntax.pps->transform_8x8_mode_flag) put_bits(sink, 1, mb_has(&mb, kMbTransform8x8));
        cavlc_put_intra_pred_modes(sink, mb);
    }
    if (has_chroma_pred_mode(syntax)) put_ue(sink, mb.chroma_pred_mode);
}

template <class Sink>
void cavlc_put_inter_pred(Sink& sink, const MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    const auto put_ref_idx = [&](int list, int quarter) {
        const int ref = mb.motion[list][quarter].ref;
        if (syntax.ref_count[list] == 2) {
            put_bits(sink, 1, ref == 0);  // te(v) of H.264 9.1
        } else {
            put_ue(sink, ref);
        }
    };
    const auto put_mvd_pair = [&](int list, int quarter) {
        put_se(sink, mb.mvd[list][quarter].x);
        put_se(sink, mb.mvd[list][quarter].y);
    };
    for_each_motion_element(syntax, put_ref_idx, put_mvd_pair);
}

template <class Sink>
void cavlc_put_cbp(Sink& sink, const MbSyntaxWriter& syntax) {
    const CbpCodeNumbers& codes = syntax.sps->has_chroma() ? kCbpCodeNumbers : kMonochromeCbpCodeNumbers;
    put_ue(sink, (mb_has(syntax.mb, kMbIntraNxN) ? codes.intra : codes.inter)[syntax.mb->cbp]);
}

// All of a coded macroblock that precedes its levels or samples (H.264 7.3.5).
template <class Sink>
void put_prediction_and_pattern(Sink& sink, MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    cavlc_put_mb_header(sink, syntax);
    if (mb.flags & kMbPartitioned) cavlc_put_inter_pred(sink, syntax);
    // Intra 16x16 carries its pattern within mb_type, and I_PCM has none.
    if (!(mb.flags & (kMbIntra16x16 | kMbPcm))) cavlc_put_cbp(sink, syntax);
    if (has_inter_transform_size_flag(syntax)) put_bits(sink, 1, mb_has(&mb, kMbTransform8x8));
    // advance_running_qp changes `syntax`, so it must run once per macroblock, and just when the
    // delta is coded.
    if (has_mb_qp_delta(mb)) put_se(sink, advance_running_qp(syntax));
}

// A counter does not know where in a byte the macroblock will lie.
void put_pcm_alignment(CavlcCounter&) {}
void put_pcm_alignment(BitWriter& writer) {
    bitwriter_flush_byte_aligned(writer);
}

template <class Sink>
void cavlc_put_pcm_samples(Sink& sink, MbSyntaxWriter& syntax) {
    put_pcm_alignment(sink);
    // Samples lie where levels would, one per 16-bit entry, and `coef` ends up past them.
    for (int i = pcm_sample_count(*syntax.sps); i > 0; --i)
        put_bits(sink, 8, static_cast<std::uint8_t>(*syntax.coef++));
}

template <class Sink>
void put_levels_or_samples(Sink& sink, MbSyntaxWriter& syntax) {
    if (syntax.mb->flags & kMbPcm) {
        cavlc_put_pcm_samples(sink, syntax);
    } else {
        cavlc_put_luma_residual(sink, syntax);
        cavlc_put_chroma_residual(sink, syntax);
    }
}

}  // namespace

int cavlc_mb_put(MbSyntaxWriter& syntax) {
    BitWriter& writer = *syntax.bits;
    const std::int64_t start = bitwriter_bit_count(writer);
    int header_bits = 0;
    if (!cavlc_put_skip(writer, syntax)) {
        put_prediction_and_pattern(writer, syntax);
        // This share includes a skip run written just before; the alignment bits of I_PCM fall
        // into the other one.
        header_bits = static_cast<int>(bitwriter_bit_count(writer) - start);
        put_levels_or_samples(writer, syntax);
    }
    const int bits = static_cast<int>(bitwriter_bit_count(writer) - start);
    mb_syntax_finish_mb(syntax, header_bits, bits - header_bits);
    return bits;
}

// As `syntax` advances, a caller that goes on to write the same macroblock has to restore it
// first: otherwise a skipped one would enter the run twice, and a coded one would start past its
// levels.
int cavlc_mb_bits(MbSyntaxWriter& syntax) {
    CavlcCounter counter;
    if (!cavlc_put_skip(counter, syntax)) {
        put_prediction_and_pattern(counter, syntax);
        put_levels_or_samples(counter, syntax);
    }
    return counter.bit_count;
}

}  // namespace trelvideo
