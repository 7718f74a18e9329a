#include "bitstream/cabac/cabac_macroblock.h"

#include "bitstream/cabac/cabac_mb_type.h"
#include "bitstream/cabac/cabac_motion.h"
#include "bitstream/cabac/cabac_residual.h"
#include "bitstream/cabac/cabac_sinks.h"
#include "bitstream/mb_syntax_rules.h"

namespace trelvideo {
namespace {

// ctxIdxOffset of H.264 Table 9-34.
constexpr int kCtxSkipP = 11;
constexpr int kCtxSkipB = 24;
constexpr int kCtxQpDelta = 60;
constexpr int kCtxChromaPredMode = 64;
constexpr int kCtxPrevIntraModeFlag = 68;
constexpr int kCtxRemIntraMode = 69;
constexpr int kCtxFieldDecoding = 70;
constexpr int kCtxCbpLuma = 73;
constexpr int kCtxCbpChroma = 77;
constexpr int kCtxTransformSize = 399;

// Macroblocks A and B of H.264 6.4.11.1; null when not available.
struct Neighbours {
    const MbInfo* left;
    const MbInfo* upper;

    int count_with(MbFlags flags) const { return mb_has(left, flags) + mb_has(upper, flags); }
    int count_available() const { return (left != nullptr) + (upper != nullptr); }
};

Neighbours neighbours_of(const MbInfo& mb) {
    return {mb.left_mb, mb.top_mb};
}

// The top macroblocks of the neighbouring pairs under MBAFF.
Neighbours neighbouring_pairs(const MbSyntaxWriter& syntax) {
    const MbInfo* top = syntax.mb - (syntax.mb->address & 1);
    return {mb_has(syntax.mb, kMbLeftAvailable) ? top - 2 : nullptr,
            mb_has(syntax.mb, kMbTopAvailable) ? top - 2 * syntax.width_mbs : nullptr};
}

// H.264 7.4.4.
bool cabac_inferred_field_flag(const Neighbours& pairs) {
    return mb_has(pairs.left ? pairs.left : pairs.upper, kMbField);
}

// Whether a decoder has yet to read the pair's mb_field_decoding_flag. A counter has no `prev`, and so takes it as read
// for every bottom macroblock.
bool awaits_field_decoding_flag(const MbSyntaxWriter& syntax) {
    return is_bottom_of_pair(syntax) ? mb_has(syntax.prev, kMbSkip) : is_mbaff(syntax);
}

// Until it has read that flag, a decoder finds the neighbours as if the pair had the inferred structure (H.264 7.3.4,
// Table 6-4).
Neighbours inferred_neighbours(const MbSyntaxWriter& syntax) {
    const Neighbours pairs = neighbouring_pairs(syntax);
    const bool field = cabac_inferred_field_flag(pairs);
    const bool bottom = is_bottom_of_pair(syntax);
    Neighbours result = pairs;
    if (pairs.left && bottom) ++result.left;  // the left pair is where the structure was inferred from
    if (bottom && !field) {
        result.upper = syntax.mb - 1;
    } else if (pairs.upper && (bottom || !field || !mb_has(pairs.upper, kMbField))) {
        ++result.upper;
    }
    return result;
}

// Writes mb_skip_flag where the slice has it, and returns whether the macroblock is skipped.
template <class Sink>
bool put_skip_flag(Sink& sink, const MbSyntaxWriter& syntax) {
    if (syntax.slice_type == SliceType::I) return false;
    const bool skipped = mb_has(syntax.mb, kMbSkip);
    const Neighbours around =
        awaits_field_decoding_flag(syntax) ? inferred_neighbours(syntax) : neighbours_of(*syntax.mb);
    const int first = syntax.slice_type == SliceType::P ? kCtxSkipP : kCtxSkipB;
    cabac_put_decision(sink, (*syntax.contexts)[first + around.count_available() - around.count_with(kMbSkip)],
                       skipped);
    return skipped;
}

// One of the macroblock's flags, in the context that counts the neighbours which have it too.
template <class Sink>
void put_mb_flag(Sink& sink, const MbSyntaxWriter& syntax, MbFlags flag, int first_ctx, const Neighbours& around) {
    cabac_put_decision(sink, (*syntax.contexts)[first_ctx + around.count_with(flag)], mb_has(syntax.mb, flag));
}

template <class Sink>
void put_transform_size_flag(Sink& sink, const MbSyntaxWriter& syntax) {
    put_mb_flag(sink, syntax, kMbTransform8x8, kCtxTransformSize, neighbours_of(*syntax.mb));
}

template <class Sink>
void cabac_put_intra_pred_modes(Sink& sink, CabacContexts& contexts, const MbInfo& mb) {
    for_each_intra_mode(mb, [&](IntraMode mode) {
        cabac_put_decision(sink, contexts[kCtxPrevIntraModeFlag], mode.mode == mode.predicted);
        if (mode.mode == mode.predicted) return;
        const unsigned remaining = remaining_intra_mode(mode);
        for (int bit = 0; bit < 3; ++bit) cabac_put_decision(sink, contexts[kCtxRemIntraMode], remaining >> bit & 1);
    });
}

// Truncated unary up to 3 (H.264 9.3.3.1.1.8).
template <class Sink>
void cabac_put_chroma_pred_mode(Sink& sink, CabacContexts& contexts, const MbInfo& mb) {
    constexpr int kCtxLaterBins = kCtxChromaPredMode + 3;
    const auto has_mode = [](const MbInfo* neighbour) { return neighbour && neighbour->chroma_pred_mode != 0; };
    const int mode = mb.chroma_pred_mode;
    cabac_put_decision(sink, contexts[kCtxChromaPredMode + has_mode(mb.left_mb) + has_mode(mb.top_mb)], mode > 0);
    if (mode > 0) cabac_put_decision(sink, contexts[kCtxLaterBins], mode > 1);
    if (mode > 1) cabac_put_decision(sink, contexts[kCtxLaterBins], mode > 2);
}

// From the end_of_slice_flag of the previous macroblock or pair to intra_chroma_pred_mode (H.264 7.3.4, 7.3.5).
// Returns whether more follows, which is so unless the macroblock is skipped.
template <class Sink>
bool cabac_put_mb_header(Sink& sink, const MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    if (syntax.prev && !is_bottom_of_pair(syntax)) cabac_put_terminate(sink, false);
    if (put_skip_flag(sink, syntax)) return false;
    if (awaits_field_decoding_flag(syntax)) {
        put_mb_flag(sink, syntax, kMbField, kCtxFieldDecoding, neighbouring_pairs(syntax));
    }
    cabac_put_mb_type(sink, syntax);
    if (mb.flags & kMbIntraNxN) {
        if (syntax.pps->transform_8x8_mode_flag) put_transform_size_flag(sink, syntax);
        cabac_put_intra_pred_modes(sink, *syntax.contexts, mb);
    }
    if (has_chroma_pred_mode(syntax)) cabac_put_chroma_pred_mode(sink, *syntax.contexts, mb);
    return true;
}

// H.264 9.3.3.1.1.4.
template <class Sink>
void put_luma_pattern(Sink& sink, CabacContexts& contexts, const MbInfo& mb) {
    const auto is_empty = [](const BlockPlace& at) {
        return at.mb && !(at.mb->flags & kMbPcm) && !(at.mb->cbp >> (2 * at.row + at.col) & 1);
    };
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int col = quarter & 1;
        const int row = quarter >> 1;
        const int increment = is_empty(left_block(mb, col, row, 2)) + 2 * is_empty(upper_block(mb, col, row, 2));
        cabac_put_decision(sink, contexts[kCtxCbpLuma + increment], mb.cbp >> quarter & 1);
    }
}

// One bin of the chroma pattern: whether it has any of `cbp_bits`.
template <class Sink>
void put_chroma_pattern_bin(Sink& sink, CabacContexts& contexts, const MbInfo& mb, int first_ctx, int cbp_bits) {
    const auto has_bits = [&](const MbInfo* of) { return of && ((of->flags & kMbPcm) || (of->cbp & cbp_bits)); };
    cabac_put_decision(sink, contexts[first_ctx + has_bits(mb.left_mb) + 2 * has_bits(mb.top_mb)], has_bits(&mb));
}

template <class Sink>
void cabac_put_cbp(Sink& sink, const MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    put_luma_pattern(sink, *syntax.contexts, mb);
    if (!syntax.sps->has_chroma()) return;
    put_chroma_pattern_bin(sink, *syntax.contexts, mb, kCtxCbpChroma, kCbpChroma);
    if (mb.cbp & kCbpChroma) put_chroma_pattern_bin(sink, *syntax.contexts, mb, kCtxCbpChroma + 4, kCbpChromaAc);
}

// H.264 9.3.2.7 and 9.3.3.1.1.5.
template <class Sink>
void cabac_put_mb_qp_delta(Sink& sink, MbSyntaxWriter& syntax) {
    CabacState& first_bin = (*syntax.contexts)[kCtxQpDelta + (syntax.last_dqp != 0)];
    const int code = se_code_number(advance_running_qp(syntax));
    cabac_put_decision(sink, first_bin, code > 0);
    if (code > 0) cabac_put_unary(sink, *syntax.contexts, kCtxQpDelta + 2, code - 1);
}

// What follows the header of a coded macroblock and precedes its levels.
template <class Sink>
void put_motion_and_pattern(Sink& sink, MbSyntaxWriter& syntax) {
    const MbInfo& mb = *syntax.mb;
    if (mb.flags & kMbPartitioned) cabac_put_inter_pred(sink, syntax);
    if (!(mb.flags & (kMbIntra16x16 | kMbPcm))) cabac_put_cbp(sink, syntax);
    if (has_inter_transform_size_flag(syntax)) put_transform_size_flag(sink, syntax);
    if (has_mb_qp_delta(mb)) cabac_put_mb_qp_delta(sink, syntax);
}

// The samples lie as whole bytes between two arithmetic codes (H.264 9.3.1.2).
void cabac_put_pcm_samples(CabacEngine& engine, MbSyntaxWriter& syntax) {
    cabac_flush_align(engine);
    for (int i = pcm_sample_count(*syntax.sps); i > 0; --i) *engine.pos++ = static_cast<std::uint8_t>(*syntax.coef++);
    cabac_engine_reset(engine);
}

void cabac_put_pcm_samples(CabacCounter& counter, MbSyntaxWriter& syntax) {
    counter.cost += 8 * pcm_sample_count(*syntax.sps) * CabacCounter::kBit;
}

template <class Sink>
void put_levels_or_samples(Sink& sink, MbSyntaxWriter& syntax) {
    if (syntax.mb->flags & kMbPcm) {
        cabac_put_pcm_samples(sink, syntax);
    } else {
        cabac_put_luma_residual(sink, syntax);
        cabac_put_chroma_residual(sink, syntax);
    }
}

}  // namespace

int cabac_mb_put(MbSyntaxWriter& syntax) {
    CabacEngine& engine = *syntax.cabac;
    const int start = cabac_bit_count(engine);
    int header_bits = 0;
    if (cabac_put_mb_header(engine, syntax)) {
        put_motion_and_pattern(engine, syntax);
        header_bits = cabac_bit_count(engine) - start;
        put_levels_or_samples(engine, syntax);
    }
    const int bits = cabac_bit_count(engine) - start;
    mb_syntax_finish_mb(syntax, header_bits, bits - header_bits);
    return bits;
}

int cabac_mb_cost(MbSyntaxWriter& syntax) {
    CabacCounter counter;
    if (cabac_put_mb_header(counter, syntax)) {
        put_motion_and_pattern(counter, syntax);
        put_levels_or_samples(counter, syntax);
    }
    return (counter.cost + CabacCounter::kBit / 2) / CabacCounter::kBit;
}

}  // namespace trelvideo
