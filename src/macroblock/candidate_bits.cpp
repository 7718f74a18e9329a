/*
 * Prices a candidate macroblock in one of two ways. The exact way stores the candidate as the
 * macroblock's record, packs its levels into a local buffer and runs the entropy coder's counting
 * writer over both. The estimates leave the encoder unchanged: they add up table costs in half
 * bits and halve the sum on return.
 */
#include "macroblock/candidate_bits.h"

#include <algorithm>
#include <utility>

#include "bitstream/cabac/cabac_macroblock.h"
#include "bitstream/cavlc/cavlc_macroblock.h"
#include "macroblock/level_blocks.h"
#include "macroblock/mb_record.h"

namespace trelvideo {
namespace {

// The estimates count half bits.

// Type, coded block pattern and QP, by SliceType.
using HeaderCosts = std::array<int, 3>;
constexpr HeaderCosts kIntra16x16Header = {12, 18, 12};
constexpr HeaderCosts kIntraNxNHeader = {22, 28, 16};
constexpr HeaderCosts kInter8x8Header = {26, 38, 0};
constexpr int kInterHeader = 16;

// One flag bit when the mode is the predicted one, otherwise that flag and three more bits for the
// mode.
constexpr int kPredictedModeCost = 2;
constexpr int kOtherModeCost = 8;
constexpr int kBlockCost = 2;  // of a block in the coded block pattern, with or without levels
constexpr int kChromaAcPatternCost = 2;
constexpr std::array<int, 4> kChromaModeCosts = {4, 12, 12, 20};

// Zeros are charged too, half a bit each: levels 3, 0, -1, 0 cost 11 + 1 + 7 + 1 = 20, or 10 bits.
int level_run(const MbEncoder& mb, Levels levels) {
    int cost = 0;
    for (const std::int16_t level : levels) cost += mb.coding.level_cost[level];
    return cost;
}

int intra_modes_cost(const ResidualCandidate& luma, MbFlags flags) {
    const auto cost_of = [](IntraMode mode) {
        return mode.mode == mode.predicted ? kPredictedModeCost : kOtherModeCost;
    };
    int cost = 0;
    if (flags & kMbTransform8x8) {
        // The 8x8 transform has one mode per quarter, so only the quarter's first block is
        // charged.
        for (const auto& blocks : kBlocksOfQuarter) cost += cost_of(luma.intra_modes[blocks[0]]);
    } else {
        for (const IntraMode mode : luma.intra_modes) cost += cost_of(mode);
    }
    return cost;
}

int motion_cost(const MbEncoder& mb) {
    const MotionCandidate& candidate = mb.motion_cand.current();
    int bits = 0;
    for (int list = 0; list < mb.list_count(); ++list) {
        for (const PartitionBlock& block : partition_blocks(candidate.partition)) {
            const Motion& motion = candidate.motion[list][block.first_quarter()];
            // A negative index means that the block does not use this list. A vector off by (3, 0)
            // with reference 1 takes 5 + 1 + 2 = 8 bits, doubled below to 16.
            if (motion.ref >= 0) bits += motion_bits(motion, candidate.predicted[list][block.first_quarter()]);
        }
    }
    return 2 * bits;
}

// All that comes before the luma blocks of the coded block pattern.
int header_cost(const MbEncoder& mb, MbFlags flags) {
    const ResidualCandidate& luma = mb.luma_cand.current();
    const auto slice_type = static_cast<int>(mb.slice->slice_type);
    if (flags & kMbIntra16x16) return kIntra16x16Header[slice_type] + level_run(mb, luma_dc_levels(luma));
    if (flags & kMbIntraNxN) return kIntraNxNHeader[slice_type] + intra_modes_cost(luma, flags);
    // Tested before the partitions, since direct motion is derived and no vector is sent.
    if (flags & kMbDirect) return kInterHeader;
    return (flags & kMbInter8x8 ? kInter8x8Header[slice_type] : kInterHeader) + motion_cost(mb);
}

int count_macroblock(MbEncoder& mb, const std::int16_t* levels) {
    BitCounter& counter = mb.counter;
    MbSyntaxWriter& syntax = counter.count_writer;
    syntax.mb = mb.cur_mbinfo;
    syntax.coef = levels;
    syntax.ref_count = mb.ref_count;
    if (mb.cabac) {
        // Coding adapts the contexts, so each candidate has to start from the same state.
        counter.contexts = counter.start_contexts;
        return cabac_mb_cost(syntax);
    }
    syntax.skip_run = counter.skip_run;
    return cavlc_mb_bits(syntax);
}

}  // namespace

int mb_exact_bits(MbEncoder& mb, MbFlags flags) {
    std::array<std::int16_t, kMaxMbCoefficients> levels;
    // Storing and packing work on the encoder's own fields, so its output pointer and flags are
    // set aside and put back afterwards.
    std::int16_t* const stream = std::exchange(mb.coeff_out, levels.data());
    const MbFlags best_flags = std::exchange(mb.mb_flags, flags);
    mb_record_store(mb);
    mb_pack_residual(mb);
    mb.coeff_out = stream;
    mb.mb_flags = best_flags;
    return std::max(count_macroblock(mb, levels.data()), 1);
}

int mb_estimate_bits(const MbEncoder& mb, MbFlags flags, int partial_cost) {
    if (flags & kMbSkip) return 1;
    int cost = header_cost(mb, flags);
    // With a header of 40 half bits, lambda 10 and partial cost 50, the limit is 20 x 10 + 50 =
    // 250: a best cost of 240 returns 40 unhalved, one of 250 goes on to the levels.
    if (mb.best.cost < std::int64_t{cost >> 1} * mb.lambdas.rd_lambda + partial_cost) return cost;
    for_each_luma_block(mb.luma_cand.current(), flags, mb.cabac,
                        [&](int /*block*/, Levels levels) { cost += kBlockCost + level_run(mb, levels); });
    return cost >> 1;
}

int chroma_estimate_bits(const MbEncoder& mb, bool with_mode) {
    const ChromaResidualCandidate& chroma = mb.chroma_cand.current();
    int cost = with_mode ? kChromaModeCosts[mb.chroma_pred_mode] : 0;
    if (chroma.cbp & kCbpChroma) {
        // Four zero DC levels still add 2 + 4 = 6 half bits.
        for (const int plane : {kCb, kCr}) cost += kBlockCost + level_run(mb, chroma_dc_levels(chroma, plane));
    }
    if (chroma.cbp & kCbpChromaAc) {
        cost += kChromaAcPatternCost;
        for (const int plane : {kCb, kCr}) {
            for (int block = 0; block < 4; ++block) {
                cost += kBlockCost + level_run(mb, chroma_ac_levels(chroma, plane, block));
            }
        }
    }
    return cost >> 1;
}

}  // namespace trelvideo
