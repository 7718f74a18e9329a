#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Gathers the vectors from which the 16x16 searches start: those that the neighbours found, scaled for the older
// references. Also sets `neighbour_cost_hint`.
void me_candidates_16x16(MbEncoder& mb);

// Turns them into those of the smaller partitions: fewer of the neighbours' vectors, and the macroblock's own.
void me_candidates_partition(MbEncoder& mb);

// How many references at the head of list 1 do not repeat list 0.
inline int list1_own_references(const MbEncoder& mb) {
    return mb.list1_repeats_list0 ? mb.ref_count[1] - mb.ref_count[0] : mb.ref_count[1];
}

}  // namespace trelvideo
