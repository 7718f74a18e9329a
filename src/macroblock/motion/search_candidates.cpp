#include "macroblock/motion/search_candidates.h"

#include <algorithm>

namespace trelvideo {
namespace {

constexpr int kKeptForPartitions = 4;

// Takes a vector in quarter samples. The set has room: it never gets more than four besides its first entry.
void me_candidate_add(MotionEstimation& me, int list, MotionVector mv, int cost) {
    SearchCandidates& set = me.candidates[list].front();
    const MotionVector whole = me.search.window.clamp(mv.x / 4, mv.y / 4);
    me.neighbour_cost_hint = set.count <= 1 ? cost : std::min(me.neighbour_cost_hint, cost);
    const auto end = set.vectors.begin() + set.count;
    if (std::find(set.vectors.begin(), end, whole) == end) set.vectors[set.count++] = whole;
}

// Steady motion has come twice as far from the second reference, three times from the third.
void me_candidates_scale(MotionEstimation& me, int list, int references) {
    auto& sets = me.candidates[list];
    for (int index = 1; index < std::min(references, kCandidateSets); ++index) {
        sets[index].count = sets.front().count;
        for (int i = 0; i < sets.front().count; ++i) {
            const MotionVector step = sets.front().vectors[i];
            const MotionVector nearer = sets[index - 1].vectors[i];
            sets[index].vectors[i] = me.search.window.clamp(nearer.x + step.x, nearer.y + step.y);
        }
    }
}

void me_candidates_other_refs(MbEncoder& mb) {
    me_candidates_scale(mb.me, 0, mb.ref_count[0]);
    if (!mb.b_slice) return;
    const int own = list1_own_references(mb);
    me_candidates_scale(mb.me, 1, own);
    // Of the references that repeat list 0, only one at the very head is ever searched.
    if (own == 0) mb.me.candidates[1].front() = mb.me.candidates[0].front();
}

}  // namespace

void me_candidates_16x16(MbEncoder& mb) {
    const auto& [a, b, c, d] = mb.neighbours;
    for (int list = 0; list < mb.list_count(); ++list) {
        SearchCandidates& set = mb.me.candidates[list].front();
        set.vectors.front() = {};
        set.count = 1;
        for (const MbInfo* neighbour : {a.mb, b.mb, c.mb, d.mb}) {
            if (neighbour) me_candidate_add(mb.me, list, neighbour->best16_mv[list], neighbour->best_inter_cost);
        }
    }
    me_candidates_other_refs(mb);
}

void me_candidates_partition(MbEncoder& mb) {
    for (int list = 0; list < mb.list_count(); ++list) {
        SearchCandidates& set = mb.me.candidates[list].front();
        set.count = std::min(set.count, kKeptForPartitions);
        me_candidate_add(mb.me, list, mb.cur_mbinfo->best16_mv[list], mb.me.neighbour_cost_hint);
    }
    me_candidates_other_refs(mb);
}

}  // namespace trelvideo
