/*
 * Chooses how a macroblock is coded by running searches and comparing the cost of what they find.
 * A search leaves its candidate in the current slots, while the best so far rests in the other
 * ones until select_winner swaps them. Inter candidates go first, because the gates that spare
 * intra work read the cost, bits and levels of the inter winner. Forced slices bypass the
 * comparison and take a single skip or intra candidate. Afterwards the current slots hold the
 * winner for recording and commit.
 */
#include "macroblock/mode_decision.h"

#include <algorithm>

#include "macroblock/intra/intra_search.h"
#include "macroblock/motion/inter_candidates.h"
#include "macroblock/motion/partition_search.h"
#include "macroblock/rate_distortion.h"

namespace trelvideo {
namespace {

constexpr MbFlags kMbIntra8x8 = kMbIntraNxN | kMbTransform8x8;

// In rd_margins: the least cost of the best candidate at which motion, and with fast_subblock partitions, are searched.
constexpr int kMarginsWorthSearching = 4;
constexpr int kMarginsWorthPartitions = 16;

// The gates of fast_intra
constexpr int kNegligibleDistortion = 192;
constexpr int kFlatDeviation = 2048;
constexpr int kCostPerDeviation = 32;
constexpr int kLeastIntraBits = 6;

void reset_best(MbEncoder& mb) {
    mb.best = {};
    mb.luma_cand.other().cbp = kNoCbp;
    // Without chroma both slots get 0, because either may become current and mb_record_store
    // merges its pattern with that of luma.
    mb.chroma_cand.current().cbp = mb.chroma_cand.other().cbp = mb.has_chroma ? kNoCbp : 0;
    mb.motion_cand.other().partition = Partition::P16x16;
}

bool best_has_luma_levels(const MbEncoder& mb) {
    // The best candidate stays in the other slot until select_winner.
    return mb.luma_cand.other().cbp != 0;
}

bool touches_picture_edge(const MbEncoder& mb) {
    const PlaneGeometry& luma = mb.params.luma_geometry;
    const MbPosition& position = mb.position;
    return position.luma_x == 0 || position.luma_x >= luma.width - kMbSize || position.luma_y <= 1 ||
           position.luma_y >= luma.height - kMbSize;
}

// Whether the SADs of the best and the worst quarter differ by a seventh or more.
bool quarters_match_unevenly(const PerList<PartitionBest>& partition_best) {
    PerQuarter<int> sad;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int part = kPartQuarters + quarter;
        sad[quarter] = std::min(partition_best[0].sad[part], partition_best[1].sad[part]);
    }
    const auto [least, most] = std::minmax_element(sad.begin(), sad.end());
    // With a least SAD of 700 the worst must reach 800, as 7 x 800 = 8 x 700. Four zero SADs pass
    // as well.
    return 7 * *most >= 8 * *least;
}

bool subblock_search_wanted(const MbEncoder& mb) {
    if (!mb.switches.subblock_mode) return false;
    if (!mb.switches.fast_subblock || touches_picture_edge(mb)) return true;
    // rd_margin is worth 6 bits, so partitions need a best cost of at least 96 bits' worth, and
    // twice that in B slices.
    if (mb.best.cost < (kMarginsWorthPartitions * mb.lambdas.rd_margin) << mb.b_slice) return false;
    const PerList<PartitionBest>& partition_best = mb.me.partition_best;
    const int whole_sad = std::min(partition_best[0].whole_sad, partition_best[1].whole_sad);
    return whole_sad >= mb.lambdas.search_exit[kSizeWhole] << mb.b_slice && quarters_match_unevenly(partition_best);
}

// Motion costs pick one 16x16 candidate and one partitioned candidate, and only these are coded.
void try_inter_fast(MbEncoder& mb) {
    const bool is_skip_direct = inter_fast_16x16(mb);
    rd_inter_candidate(mb, is_skip_direct);
    // The order matters: inter_fast_partitions does the search itself, so it runs only after the
    // cheap tests pass. A 16x16 winner without luma levels leaves partitions little to save.
    if (best_has_luma_levels(mb) && subblock_search_wanted(mb) && inter_fast_partitions(mb)) {
        rd_inter_candidate(mb, false);
    }
}

void try_inter_thorough(MbEncoder& mb) {
    if (inter_skip_direct(mb)) rd_inter_candidate(mb, true);
    // Below 24 bits' worth the skip or direct candidate stands, and the 16x16 search is not even
    // started.
    if (mb.best.cost < kMarginsWorthSearching * mb.lambdas.rd_margin || !inter_search_16x16(mb)) return;
    for (int list = 0; list < mb.list_count(); ++list) {
        if (inter_uni_16x16(mb, list)) rd_inter_candidate(mb, false);
    }
    if (mb.b_slice && inter_bi_16x16(mb)) rd_inter_candidate(mb, false);
    if (mb.best.cost < mb.lambdas.rd_margin || !subblock_search_wanted(mb)) return;
    for (const Partition partition : {Partition::P8x8, Partition::P8x16, Partition::P16x8}) {
        if (inter_partition_kind(mb, partition)) rd_inter_candidate(mb, false);
    }
}

void try_inter_candidates(MbEncoder& mb) {
    me_begin_macroblock(mb);
    if (mb.switches.fast_inter) {
        try_inter_fast(mb);
    } else {
        try_inter_thorough(mb);
    }
    // Later searches compare it with SADs, which are about a quarter of the SATDs.
    mb.cur_mbinfo->best_inter_cost = mb.best.inter_cost >> (mb.switches.hadamard ? 2 : 0);
}

bool intra_worth_trying(const MbEncoder& mb) {
    if (!mb.intra_enables.any()) return false;
    if (!mb.inter_slice || !mb.switches.fast_intra) return true;
    // An intra macroblock can hardly cost fewer bits than this, so a cheaper inter winner stands.
    if (mb.best.bits < kLeastIntraBits) return false;
    if (mb.slice->picture->type_hint == TypeHint::Fade) return true;
    // Costlier than sending raw samples, so prediction between pictures has failed and intra is
    // tried without further tests.
    if (mb.best.bits > mb.params.sps.raw_mb_bits()) return true;
    const bool has_levels = best_has_luma_levels(mb) || mb.chroma_cand.other().cbp != 0;
    if (!has_levels && mb.best.distortion < kNegligibleDistortion) return false;
    const int deviation = mb.kernel_table->mad_16x16[kMadBy4x4](mb.source.y.data());
    // A source with a deviation up to 2048 passes whenever the best cost is above zero, since flat
    // areas suit intra. At 3000 the best cost must exceed 952 x 32 = 30464.
    return (deviation - kFlatDeviation) * kCostPerDeviation < mb.best.cost;
}

bool between_inter_macroblocks(const MbNeighbours& neighbours) {
    const auto is_inter = [](const NeighbourRef& neighbour) {
        return neighbour.available() && (neighbour.mb->flags & kMbAnyInter) != 0;
    };
    return is_inter(neighbours.nb_a) && is_inter(neighbours.nb_b);
}

void try_intra_luma(MbEncoder& mb, RateDistortion chroma) {
    const bool fast = mb.switches.fast_intra;
    // Intra chroma alone already takes more than half of the best candidate's bits, so luma has
    // little room to win.
    if (fast && mb.best.bits < 2 * chroma.bits) return;
    const BlockBorder border = intra_luma_border(mb);
    if (mb.intra_enables.intra16x16 && intra16x16_search(mb, border)) {
        const bool close = rd_evaluate_luma_candidate(mb, kMbIntra16x16, chroma);
        if (fast && !close && between_inter_macroblocks(mb.neighbours)) return;
    }
    // Asked again before each search, since the best may have changed: once it has no luma levels,
    // smaller blocks are not tried in fast mode.
    const auto room_for_gain = [&] { return !fast || best_has_luma_levels(mb); };
    if (mb.intra_enables.intra8x8 && room_for_gain() && intra8x8_search(mb, border)) {
        rd_evaluate_luma_candidate(mb, kMbIntra8x8, chroma);
    }
    if (mb.intra_enables.intra4x4 && room_for_gain() && intra4x4_search(mb, border)) {
        rd_evaluate_luma_candidate(mb, kMbIntraNxN, chroma);
    }
}

// All intra candidates share one chroma candidate.
void try_intra_candidates(MbEncoder& mb) {
    RateDistortion chroma;
    if (mb.has_chroma) {
        code_chroma_candidate(mb, chroma_intra_search(mb));
        chroma = chroma_candidate_cost(mb, true);
    }
    try_intra_luma(mb, chroma);
    // The shared chroma is still in the current slot. If intra won, it moves to the best slot, so
    // that select_winner brings it back; otherwise the inter winner's chroma stays there.
    if (mb.mb_flags & kMbAnyIntra) mb.chroma_cand.flip();
}

void mb_force_skip(MbEncoder& mb) {
    forced_skip_motion(mb);
    accept_as_skip(mb);
}

// Without an inter cost to compare with, no search gives up.
MbFlags search_first_intra_type(MbEncoder& mb) {
    const BlockBorder border = intra_luma_border(mb);
    if (mb.intra_enables.intra16x16 && intra16x16_search(mb, border)) return kMbIntra16x16;
    if (mb.intra_enables.intra8x8 && intra8x8_search(mb, border)) return kMbIntra8x8;
    // The last resort whether or not 4x4 is enabled, so that a type is always returned.
    intra4x4_search(mb, border);
    return kMbIntraNxN;
}

void mb_force_intra(MbEncoder& mb) {
    if (mb.has_chroma) code_chroma_candidate(mb, chroma_intra_search(mb));
    // With only one candidate there is nothing to compare, so the chroma cost is left out.
    rd_try_candidate(mb, search_first_intra_type(mb), {});
    mb.chroma_cand.flip();
}

void select_winner(MbEncoder& mb) {
    mb.luma_cand.flip();
    mb.chroma_cand.flip();
    mb.motion_cand.flip();
}

}  // namespace

void mb_decide(MbEncoder& mb) {
    reset_best(mb);
    if (!mb.slice->forced) {
        if (mb.inter_slice) try_inter_candidates(mb);
        // Evaluated after the inter candidates, whose results in mb.best it reads.
        if (intra_worth_trying(mb)) try_intra_candidates(mb);
    } else if (mb.inter_slice) {
        mb_force_skip(mb);
    } else {
        mb_force_intra(mb);
    }
    select_winner(mb);
}

}  // namespace trelvideo
