#include "macroblock/motion/inter_candidates.h"

#include <algorithm>

#include "core/arithmetic.h"
#include "macroblock/motion/motion_compensation.h"
#include "macroblock/motion/mv_prediction.h"
#include "macroblock/motion/partition_search.h"
#include "macroblock/motion/search_candidates.h"

namespace trelvideo {
namespace {

constexpr int kDirectBonusBits = 10;  // half of it in a reference picture
constexpr int kSubMbTypeBits = 4;     // twice that in a B slice

// With fast_subblock partitions are given up at the lower of two costs.
struct LimitShares {
    int of_motion_cost;  // sixteenths of the best motion's cost
    int of_bits_cost;    // sixteenths of what the best candidate's bits cost
};
constexpr LimitShares kFastLimit = {16, 4};
constexpr LimitShares kThoroughLimit = {17, 5};

struct DirectionChoice {
    Direction direction;
    int cost;
};

// `chroma` is what the cost measured of the candidate's chroma, if anything.
void set_ready(MbEncoder& mb, const LumaBlock& prediction, int cost, const ChromaPair<ChromaBlock>* chroma) {
    mb.luma_cand.current().prediction = mb.luma_cand.other().prediction = prediction.data();
    mb.pred.candidate_chroma = chroma;
    mb.best.inter_cost = std::min(mb.best.inter_cost, cost);
}

// Where skip_direct_cost and me_bipred_cost leave the chroma that they measure.
const ChromaPair<ChromaBlock>* measured_chroma(const MbEncoder& mb) {
    return mb.switches.hadamard_chroma ? &mb.pred.chroma.front() : nullptr;
}

bool good_enough(const MbEncoder& mb, int cost) {
    return cost <= mb.lambdas.early_stop_cost[kSizeWhole];
}

// Later searches start from these vectors.
void note_best_vectors(MbEncoder& mb) {
    const MbMotionField& motion = mb.motion_cand.current().motion;
    mb.cur_mbinfo->best16_mv = {motion[0].front().mv, motion[1].front().mv};
}

// Puts the skip or direct motion into the current slot and its prediction into `pred.luma`, unless it is inadmissible.
int skip_direct_cost(MbEncoder& mb) {
    MotionCandidate& candidate = mb.motion_cand.current();
    candidate.partition = Partition::P16x16;
    mv_pred_table(mb, kWholeMb);
    if (!(mb.b_slice ? b_direct_spatial_motion : p_skip_motion)(mb, candidate.motion)) return kNoCost;

    mc_luma_mb(mb, candidate);
    int dist = (*mb.distortion_kernels)[kWidth16].packed(mb.source.y.data(), mb.pred.luma.data());
    if (mb.switches.hadamard_chroma) {
        dist += chroma_distortion(mb, mc_chroma_mb(mb, candidate, ChromaUse::Cost), kWholeMb);
    }
    if (mb.b_slice) return dist - (kDirectBonusBits >> mb.reference_picture) * mb.lambdas.mode_lambda;

    // With a residual the skip motion is coded as an ordinary vector.
    const MotionVector predicted = mb.me.mvp_table[0][0];
    candidate.predicted[0].fill(predicted);
    if (good_enough(mb, dist)) return dist;
    return dist + mb.lambdas.mode_lambda * motion_bits(candidate.motion[0].front(), predicted);
}

DirectionChoice search_and_refine(MbEncoder& mb, const PartitionBlock& block) {
    me_search_partition(mb, block);
    DirectionChoice best = {kFromList0, me_refine_list(mb, 0, block)};
    if (!mb.b_slice) return best;
    if (const int cost = me_refine_list(mb, 1, block); cost < best.cost) best = {kFromList1, cost};
    if (const int cost = me_bipred_cost(mb, block); cost < best.cost) best = {kFromBothLists, cost};
    return best;
}

// Gives a partition the refined results of the lists that `direction` uses.
void set_partition_motion(const MotionEstimation& me, MotionCandidate& candidate, const PartitionBlock& block,
                          Direction direction) {
    for (int list = 0; list < 2; ++list) {
        const bool used = direction == list || direction == kFromBothLists;
        const Motion motion = used ? me.result[list].motion : Motion{};
        const MotionVector predicted = used ? me.mvp_table[list][motion.ref] : MotionVector{};
        motion_fill_partition(candidate.motion[list], motion, block);
        motion_fill_partition(candidate.predicted[list], predicted, block);
    }
}

void set_ready_16x16(MbEncoder& mb, DirectionChoice choice) {
    MotionCandidate& candidate = mb.motion_cand.current();
    candidate.partition = Partition::P16x16;
    set_partition_motion(mb.me, candidate, kWholeMb, choice.direction);
    const ChromaPair<ChromaBlock>* chroma =
        choice.direction == kFromBothLists ? measured_chroma(mb) : mb.pred.refined_chroma[choice.direction];
    set_ready(mb, mb.pred.by_direction[choice.direction], choice.cost, chroma);
}

// Adds the costs of the candidate's partitions to `total`, and gives up when that reaches `limit`.
int search_partitions(MbEncoder& mb, MotionCandidate& candidate, int total, int limit) {
    for (const PartitionBlock& block : partition_blocks(candidate.partition)) {
        mv_pred_table(mb, block);
        const DirectionChoice choice = search_and_refine(mb, block);
        set_partition_motion(mb.me, candidate, block, choice.direction);
        mb.cur_mbinfo->motion = candidate.motion;
        total += choice.cost;
        if (total >= limit) break;
    }
    return total;
}

// Makes the candidate just searched the current one, and gathers its partitions' predictions in `pred.luma`.
void adopt_partitions(MbEncoder& mb, const MotionCandidate& candidate) {
    mb.motion_cand.current() = candidate;
    for (const PartitionBlock& block : partition_blocks(candidate.partition)) {
        const LumaBlock& prediction = mb.pred.by_direction[direction_of(candidate.motion, block.first_quarter())];
        const int offset = block.luma_offset();
        mb.kernel_table->copy_avg[block.luma_kernels()].strided(&mb.pred.luma[offset], &prediction[offset], kMbSize,
                                                                kMbSize, block.height());
    }
}

MotionCandidate empty_candidate(Partition partition) {
    return {.motion = {}, .predicted = {}, .partition = partition};
}

int sub_mb_types_cost(const MbEncoder& mb) {
    return (kSubMbTypeBits * mb.lambdas.mode_lambda) << mb.b_slice;
}

int partition_cost_limit(const MbEncoder& mb, LimitShares shares) {
    if (!mb.switches.fast_subblock) return kNoCost;
    const std::int64_t bits_cost = (std::int64_t{mb.lambdas.rd_lambda} * mb.best.bits) << mb.switches.hadamard;
    const std::int64_t motion_cost = mb.best.inter_cost;
    return saturate_to_int(std::min(shares.of_motion_cost * motion_cost, shares.of_bits_cost * bits_cost) / 16);
}

}  // namespace

bool inter_fast_16x16(MbEncoder& mb) {
    const int skip_cost = skip_direct_cost(mb);
    me_candidates_16x16(mb);
    const bool search = !good_enough(mb, skip_cost);
    const DirectionChoice searched = search ? search_and_refine(mb, kWholeMb) : DirectionChoice{kFromList0, kNoCost};
    const bool is_skip_direct = skip_cost <= searched.cost;
    if (is_skip_direct) {
        // The cost of bi-prediction overwrites the chroma of the skip or direct motion.
        set_ready(mb, mb.pred.luma, skip_cost, search && mb.b_slice ? nullptr : measured_chroma(mb));
    } else {
        set_ready_16x16(mb, searched);
    }
    note_best_vectors(mb);
    return is_skip_direct;
}

// The kinds are not compared with each other: the one with the fewest vectors that stays below the limit is taken,
// 16x8 before 8x16. If even 8x8 partitions do not match well enough, no other kind is searched.
bool inter_fast_partitions(MbEncoder& mb) {
    const int limit = partition_cost_limit(mb, kFastLimit);
    me_candidates_partition(mb);
    MotionCandidate candidate = empty_candidate(Partition::P8x8);
    int total = search_partitions(mb, candidate, 0, limit);
    if (total >= limit) return false;
    total += sub_mb_types_cost(mb);
    if (total < limit) adopt_partitions(mb, candidate);

    for (const Partition partition : {Partition::P16x8, Partition::P8x16}) {
        candidate.partition = partition;
        const int halves_total = search_partitions(mb, candidate, 0, limit);
        if (halves_total >= limit) continue;
        adopt_partitions(mb, candidate);
        total = halves_total;
        break;
    }
    if (total < limit) set_ready(mb, mb.pred.luma, total, nullptr);
    return total < limit;
}

bool inter_skip_direct(MbEncoder& mb) {
    const int cost = skip_direct_cost(mb);
    if (cost == kNoCost) return false;
    note_best_vectors(mb);
    set_ready(mb, mb.pred.luma, cost, measured_chroma(mb));
    return true;
}

bool inter_search_16x16(MbEncoder& mb) {
    if (good_enough(mb, mb.best.inter_cost)) return false;
    me_candidates_16x16(mb);
    me_search_partition(mb, kWholeMb);
    return true;
}

bool inter_uni_16x16(MbEncoder& mb, int list) {
    if (good_enough(mb, mb.best.inter_cost)) return false;
    const int cost = me_refine_list(mb, list, kWholeMb);
    if (cost < mb.best.inter_cost) mb.cur_mbinfo->best16_mv[list] = mb.me.result[list].motion.mv;
    set_ready_16x16(mb, {static_cast<Direction>(list), cost});
    return true;
}

bool inter_bi_16x16(MbEncoder& mb) {
    if (good_enough(mb, mb.best.inter_cost)) return false;
    set_ready_16x16(mb, {kFromBothLists, me_bipred_cost(mb, kWholeMb)});
    return true;
}

bool inter_partition_kind(MbEncoder& mb, Partition partition) {
    const int limit = partition_cost_limit(mb, kThoroughLimit);
    me_candidates_partition(mb);
    MotionCandidate candidate = empty_candidate(partition);
    const int total = search_partitions(mb, candidate, partition == Partition::P8x8 ? sub_mb_types_cost(mb) : 0, limit);
    if (total >= limit) return false;
    adopt_partitions(mb, candidate);
    set_ready(mb, mb.pred.luma, total, nullptr);
    return true;
}

void forced_skip_motion(MbEncoder& mb) {
    MotionCandidate& candidate = mb.motion_cand.current();
    candidate = {};
    for (int list = 0; list < mb.list_count(); ++list) candidate.motion[list].fill({{}, 0});
    mc_luma_mb(mb, candidate);
    set_ready(mb, mb.pred.luma, 0, nullptr);
}

}  // namespace trelvideo
