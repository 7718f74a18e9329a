/*
 * Weighs a macroblock's candidates by squared error and bits, and keeps the cheapest in `mb.best`.
 * Luma, chroma and motion candidates each come in pairs: a trial writes current(), and a win flips
 * the pair, so that the next trial overwrites the loser. Luma flips at once in rd_try_candidate,
 * but chroma and motion only after the last luma trial, since the trials of an inter candidate
 * share them. rd_evaluate_luma_candidate gives up before the costly bit count when distortion
 * alone rules a candidate out.
 */
#include "macroblock/rate_distortion.h"

#include <algorithm>

#include "macroblock/candidate_bits.h"
#include "macroblock/motion/motion_compensation.h"
#include "macroblock/neighbours.h"

namespace trelvideo {
namespace {

constexpr int kDistortionScale = 16;
constexpr unsigned kCloseThirtySeconds = 24;  // a candidate is close when this share of its cost beats the best

// What a new candidate replaces in mb_flags; the rest, such as availability and the field flag,
// outlives every trial.
constexpr MbFlags kMbTypeFlags = kMbAnyIntra | kMbAnyInter | kMbTransform8x8;

// Stays below kNoCost, so that the first candidate always wins.
int rd_cost(const MbEncoder& mb, int bits, int distortion) {
    const std::int64_t cost = std::int64_t{mb.lambdas.rd_lambda} * bits + std::int64_t{kDistortionScale} * distortion;
    return static_cast<int>(std::min<std::int64_t>(cost, kNoCost - 1));
}

MbFlags flags_with_type(const MbEncoder& mb, MbFlags type) {
    return (mb.mb_flags & ~kMbTypeFlags) | type;
}

// A pair of two skipped macroblocks carries no field flag.
bool skip_would_lose_field_flag(const MbEncoder& mb) {
    // The test of pair_bottom comes first because only then is the record before this one the top
    // of the same pair.
    return mb.position.pair_bottom && (mb.cur_mbinfo[-1].flags & kMbSkip) != 0 &&
           mb.field_mb != mbaff_inferred_field_flag(mb);
}

// Reads both cbp values, so luma and chroma must be coded before the call. Skip motion with levels
// left becomes direct in a B slice and plain inter otherwise, as a skipped macroblock cannot carry
// a residual.
MbFlags inter_candidate_flags(const MbEncoder& mb, bool is_skip_direct) {
    if (!is_skip_direct) return mb.motion_cand.current().partition == Partition::P8x8 ? kMbInter8x8 : kMbInter;
    const bool has_levels = (mb.luma_cand.current().cbp | mb.chroma_cand.current().cbp) != 0;
    if (!has_levels && !skip_would_lose_field_flag(mb)) return kMbSkip;
    return mb.b_slice ? kMbDirect : kMbInter;
}

void drop_luma_residual(MbEncoder& mb) {
    ResidualCandidate& luma = mb.luma_cand.current();
    luma.cbp = 0;
    mb.kernel_table->copy_avg[kWidth16].packed(luma.reconstruction, luma.prediction);
}

// Tries the 8x8 transform, the 4x4 transform and no residual, leaving out transforms once the best
// cost is within rd_margin. Each trial fetches current() anew, because a win in the one before has
// flipped the pair.
void try_inter_luma(MbEncoder& mb, bool is_skip_direct, RateDistortion chroma) {
    const KernelTable& kernel_table = *mb.kernel_table;
    const int transforms = mb.params.settings.TransformType;
    if (transforms != kTransform4x4Only && mb.best.cost > mb.lambdas.rd_margin) {
        ResidualCandidate& luma = mb.luma_cand.current();
        luma.cbp = static_cast<int>(kernel_table.code_residual_inter16x16_8x8(luma, mb.quant.luma8x8));
        // The stream has a transform size flag only where luma levels follow, so without them the
        // type must not claim 8x8.
        const MbFlags transform = luma.cbp != 0 ? kMbTransform8x8 : 0;
        rd_evaluate_luma_candidate(mb, inter_candidate_flags(mb, is_skip_direct) | transform, chroma);
    }
    if (transforms != kTransform8x8Only && mb.best.cost > mb.lambdas.rd_margin) {
        ResidualCandidate& luma = mb.luma_cand.current();
        luma.cbp = static_cast<int>(kernel_table.code_residual_inter16x16_4x4(luma, mb.quant.luma4x4));
        rd_evaluate_luma_candidate(mb, inter_candidate_flags(mb, is_skip_direct), chroma);
    }
    // other() is the best candidate so far; when that has no luma levels, the trial without
    // residual is left out.
    if (mb.luma_cand.other().cbp != 0) {
        drop_luma_residual(mb);
        rd_evaluate_luma_candidate(mb, inter_candidate_flags(mb, is_skip_direct), chroma);
    }
}

}  // namespace

void code_chroma_candidate(MbEncoder& mb, const ChromaPair<ChromaBlock>& prediction) {
    ChromaResidualCandidate& chroma = mb.chroma_cand.current();
    chroma.prediction = {prediction[kCb].data(), prediction[kCr].data()};
    unsigned coded = 0;
    for (const int plane : {kCb, kCr}) {
        coded |= mb.kernel_table->code_residual_chroma(chroma, mb.quant.chroma[plane], plane);
    }
    // One value covers both planes and the higher wins: DC levels in Cb and AC levels in Cr give
    // kCbpChromaAc.
    chroma.cbp = coded & kChromaAcCoded ? kCbpChromaAc : coded & kChromaDcCoded ? kCbpChromaDc : 0;
}

// With exact_bits the rate is 0 here, and mb_exact_bits supplies all the bits in
// rd_evaluate_luma_candidate.
RateDistortion chroma_candidate_cost(const MbEncoder& mb, bool with_mode) {
    const ChromaResidualCandidate& chroma = mb.chroma_cand.current();
    const auto ssd = mb.kernel_table->ssd[kWidth8].packed;
    return {mb.switches.exact_bits ? 0 : chroma_estimate_bits(mb, with_mode),
            ssd(chroma.source[kCb], chroma.reconstruction[kCb]) + ssd(chroma.source[kCr], chroma.reconstruction[kCr])};
}

// True means won or close, so it does not prove a win. Against a best of 3000, a cost of 3900
// scales to 2925 and is close, while 4000 scales to 3000 and is not. A loser changes nothing in
// `mb`.
bool rd_try_candidate(MbEncoder& mb, MbFlags type, RateDistortion total) {
    const int cost = rd_cost(mb, total.bits, total.distortion);
    if (cost >= mb.best.cost) return mb.best.cost > static_cast<int>(cost * kCloseThirtySeconds) / 32;
    mb.luma_cand.flip();
    mb.best.cost = cost;
    mb.best.bits = total.bits;
    mb.best.distortion = total.distortion;
    mb.mb_flags = flags_with_type(mb, type);
    if (mb.switches.exact_bits && mb.cabac) mb.counter.best_contexts = mb.counter.contexts;
    return true;
}

bool rd_evaluate_luma_candidate(MbEncoder& mb, MbFlags type, RateDistortion chroma) {
    const ResidualCandidate& luma = mb.luma_cand.current();
    int distortion = mb.kernel_table->ssd[kWidth16].packed(luma.source, luma.reconstruction) + chroma.distortion;
    // Added as distortion, the penalty is scaled by kDistortionScale and stays in the distortion
    // recorded for a winner.
    if (type & kMbAnyIntra) distortion += mb.intra_penalty;
    const int partial_cost = rd_cost(mb, chroma.bits, distortion);
    // Luma bits can only add to this cost. The first candidate has no best to lose to and is
    // always counted.
    if (mb.best.cost != kNoCost && mb.best.cost <= partial_cost + mb.lambdas.rd_margin) return false;

    const MbFlags flags = flags_with_type(mb, type);
    const int bits = mb.switches.exact_bits ? mb_exact_bits(mb, flags) : mb_estimate_bits(mb, flags, partial_cost);
    return rd_try_candidate(mb, type, {bits + chroma.bits, distortion});
}

void rd_inter_candidate(MbEncoder& mb, bool is_skip_direct) {
    const int cost_before = mb.best.cost;
    RateDistortion chroma;
    if (mb.has_chroma) {
        const MotionCandidate& candidate = mb.motion_cand.current();
        const ChromaPair<ChromaBlock>* costed = mb.pred.candidate_chroma;
        const bool predicted = costed != nullptr && chroma_cost_predicts(mb, candidate);
        code_chroma_candidate(mb, predicted ? *costed : mc_chroma_mb(mb, candidate, ChromaUse::Prediction));
        chroma = chroma_candidate_cost(mb, false);
    }
    try_inter_luma(mb, is_skip_direct, chroma);
    // Compares costs because the trials' results do not tell a win from a near miss. Flipping any
    // earlier would make the next luma trial read the wrong chroma cbp and partition.
    if (mb.best.cost < cost_before) {
        mb.chroma_cand.flip();
        mb.motion_cand.flip();
    }
}

// Takes the current motion as a skip without weighing it: the reconstruction becomes the
// prediction in all planes.
void accept_as_skip(MbEncoder& mb) {
    drop_luma_residual(mb);
    if (mb.has_chroma) {
        const ChromaPair<ChromaBlock>& prediction = mc_chroma_mb(mb, mb.motion_cand.current(), ChromaUse::Prediction);
        ChromaResidualCandidate& chroma = mb.chroma_cand.current();
        chroma.cbp = 0;
        for (const int plane : {kCb, kCr}) {
            mb.kernel_table->copy_avg[kWidth8].packed(chroma.reconstruction[plane], prediction[plane].data());
        }
    }
    // An empty total costs 0, which no later candidate can beat. The flips below are
    // unconditional, so this counts on a best cost above 0 at entry.
    rd_try_candidate(mb, kMbSkip, {});
    mb.chroma_cand.flip();
    mb.motion_cand.flip();
}

}  // namespace trelvideo
