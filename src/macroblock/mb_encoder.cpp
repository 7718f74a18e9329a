/*
 * Prepares a row worker's MbEncoder in nested steps: for a slice, for a row and for each new QP.
 * The slice step takes over what the settings and the slice type decide, resets the edge caches
 * and marks the QP as unset, so that the next mb_set_qp derives lambdas and quantisers afresh for
 * the new slice. The slice step therefore comes first, and a QP must be set before a macroblock is
 * loaded. The slice is held by pointer and must stay in place meanwhile.
 */
#include "macroblock/mb_encoder.h"

#include <algorithm>

#include "core/chroma_qp.h"
#include "macroblock/quant_tables.h"

namespace trelvideo {
namespace {

// The SATD that one bit is worth, by lambda_index: 2^(index / 6), rounded.
constexpr std::array<int, 40> mode_lambda_pow2_table = {1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  4,  4,  4,
                                                        5,  6,  6,  7,  8,  9,  10, 11, 13, 14, 16, 18, 20, 23,
                                                        25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};

constexpr int kThresholdBits = 64;  // motion that costs no more than this many bits is good enough
constexpr int kMaxEarlyStopCost = 200;
constexpr int kLeastCodedBits = 6;

DecisionSwitches switches_of(const EncoderSettings& settings, bool has_chroma) {
    return {.fast_intra = settings.FastIntraDecision != 0,
            .fast_inter = settings.FastInterDecision != 0,
            .fast_subblock = settings.FastSBME != 0,
            .fast_multi_ref = settings.FastMRME != 0,
            .exact_bits = settings.EnableRDO != 0 && settings.InsaneRDO != 0,
            .hadamard = settings.HadamardTransform != 0,
            .hadamard_chroma = settings.HadamardTransform != 0 && has_chroma,
            .sub_pel_mode = settings.SubPelMode,
            .subblock_mode = settings.SubBlockMode > 0};
}

// The "Inter" keys name the intra types of P and B pictures.
IntraEnables intra_enables_of(const EncoderSettings& settings, bool inter_slice) {
    if (inter_slice) {
        return {settings.EnableInter_16x16 != 0, settings.EnableInter_8x8 != 0, settings.EnableInter_4x4 != 0};
    }
    return {settings.EnableIntra_16x16 != 0, settings.EnableIntra_8x8 != 0, settings.EnableIntra_4x4 != 0};
}

void counter_begin_slice(BitCounter& counter, const EncoderParams& params, const MbSlice& slice) {
    mb_syntax_begin_slice(counter.count_writer, params, slice.slice_type, slice.qp);
    // The writer keeps a pointer into its own BitCounter, so the counter must not move; MbEncoder
    // cannot be copied.
    counter.count_writer.contexts = &counter.contexts;
    // Read only under CABAC, so a CAVLC slice may leave the pointer null.
    if (params.pps.entropy_coding_mode_flag) counter.start_contexts = *slice.contexts;
    counter.skip_run = 0;
}

// Each smaller partition gets half the threshold, or two thirds of it when speed matters more.
std::array<int, kPartitionSizeCount> thresholds_by_size(int whole, bool fast_subblock) {
    // In 256ths, applied once per step down, smallest size first in the result: a whole of 640
    // gives {160, 320, 640}, or {282, 425, 640} with fast_subblock.
    const int share = fast_subblock ? 170 : 128;
    const int half = (whole * share) >> 8;
    return {(half * share) >> 8, half, whole};
}

// Pictures from which others are predicted are worth more bits.
int rd_lambda_of(const MbEncoder& mb) {
    if (mb.params.sps.qpprime_y_zero_transform_bypass_flag) return 1;
    const EncoderSettings& settings = mb.params.settings;
    const bool favoured = mb.inter_slice ? !mb.b_slice && settings.BFramesCount > 0 : settings.MaxIntraPeriod > 1;
    const int lambda = mb.coding.rdo_lambda[mb.qp];
    return favoured ? 2 * lambda / 3 : lambda;
}

Lambdas lambdas_of(const MbEncoder& mb) {
    const DecisionSwitches& switches = mb.switches;
    const int motion_lambda = motion_lambda_table[lambda_index(mb.qp)];
    const int mode_lambda = switches.hadamard ? mode_lambda_pow2_table[lambda_index(mb.qp)] : motion_lambda;
    // Uses mode_lambda before the doubling that Hadamard brings below. A mode_lambda of 3 gives 64
    // x 3 = 192; 4 would give 256 and is held at 200.
    const int early_stop_cost = std::min(kThresholdBits * mode_lambda, kMaxEarlyStopCost);
    const int rd_lambda = rd_lambda_of(mb);
    return {.motion_lambda = motion_lambda,
            .mode_lambda = mode_lambda << switches.hadamard,
            .rd_lambda = rd_lambda,
            .rd_margin = kLeastCodedBits * rd_lambda,
            .search_exit = thresholds_by_size(kThresholdBits * motion_lambda, switches.fast_subblock),
            .early_stop_cost = thresholds_by_size(early_stop_cost, switches.fast_subblock)};
}

// The result replaces the field_scan flags that mb_load writes into the quantisers, so a QP change
// belongs before mb_load, not after it.
MbQuantisers quantisers_of(const MbEncoder& mb) {
    const auto quantiser = [&mb](QuantBlock block, int qp) {
        return quant_params(*mb.slice->quant_tables, block, qp, mb.slice->slice_type);
    };
    return {quantiser(QuantBlock::Luma4x4, mb.qp),
            quantiser(QuantBlock::Luma8x8, mb.qp),
            {quantiser(QuantBlock::Cb, chroma_qp(mb.qp, kCb, mb.params.pps)),
             quantiser(QuantBlock::Cr, chroma_qp(mb.qp, kCr, mb.params.pps))}};
}

}  // namespace

// Members are initialised in the order of their declaration, so `params` must stay declared ahead
// of the flags and edges that read it.
MbEncoder::MbEncoder(const CodingContext& context)
    : coding(context),
      params(context.params),
      mbaff(params.sps.mb_adaptive_frame_field_flag),
      has_chroma(params.sps.has_chroma()),
      cabac(params.pps.entropy_coding_mode_flag),
      edges{EdgeCache<kMbSize>(params.luma_geometry.width),
            {EdgeCache<kMbChromaSize>(params.chroma_geometry.width),
             EdgeCache<kMbChromaSize>(params.chroma_geometry.width)}} {}

void mb_encoder_begin_slice(MbEncoder& mb, const MbSlice& slice) {
    const EncoderSettings& settings = mb.params.settings;
    mb.slice = &slice;
    mb.kernel_table = &kernels();
    mb.inter_slice = slice.slice_type != SliceType::I;
    mb.b_slice = slice.slice_type == SliceType::B;
    mb.reference_picture = slice.picture->is_reference();
    mb.intra_enables = intra_enables_of(settings, mb.inter_slice);
    mb.switches = switches_of(settings, mb.has_chroma);
    // No legal QP is negative, so the next mb_set_qp cannot return early with values from the
    // previous slice.
    mb.qp = -1;

    const auto mode = settings.EnableME != 0 ? MotionSearchMode::Full : MotionSearchMode::ZeroVectorOnly;
    motion_search_init(mb.me.search, mode, mb.coding.motion_costs);
    mb.edges.luma.reset();
    for (auto& edges : mb.edges.chroma) edges.reset();
    if (mb.switches.exact_bits) counter_begin_slice(mb.counter, mb.params, slice);
}

void mb_encoder_begin_row(MbEncoder& mb, MbEncoder& upper, std::int16_t* coeff_out) {
    mb.edges.luma.begin_row(upper.edges.luma);
    for (const int plane : {kCb, kCr}) mb.edges.chroma[plane].begin_row(upper.edges.chroma[plane]);
    // emit_levels and emit_samples move this pointer on, so the macroblocks of a row follow one
    // another without gaps.
    mb.coeff_out = coeff_out;
}

void mb_set_qp(MbEncoder& mb, int qp) {
    // Transform bypass pins the QP to 0 whatever is asked for; otherwise a request of -3 becomes
    // 0.
    const int legal_qp = mb.params.sps.qpprime_y_zero_transform_bypass_flag ? 0 : std::clamp(qp, 0, kMaxQp);
    if (legal_qp == mb.qp) return;
    // Both helpers below read mb.qp, so it is assigned first.
    mb.qp = legal_qp;
    mb.lambdas = lambdas_of(mb);
    mb.quant = quantisers_of(mb);
}

}  // namespace trelvideo
