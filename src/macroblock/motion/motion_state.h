#pragma once

#include <array>
#include <cstdint>

#include "core/mb_info.h"
#include "core/pred_weight.h"
#include "kernels/kernel_table.h"
#include "macroblock/costs.h"
#include "macroblock/motion/motion_search.h"

namespace trelvideo {

// The best motion of the partition being searched in one list: in whole samples after the search, in quarter samples
// after the refinement.
struct ListResult {
    Motion motion;
    int dist = kNoCost;
    int rate = 0;

    int cost() const { return dist + rate; }
};

// The whole-sample vectors from which a search starts. The first is the place of the search's own prediction.
struct SearchCandidates {
    std::array<MotionVector, 8> vectors;
    int count = 0;
};

// References 0 to 2 have a set of candidates each, and all others share the last.
inline constexpr int kCandidateSets = 4;

// The least SADs that the 16x16 searches of a list saw.
struct PartitionBest {
    std::uint16_t whole_sad = kNoSad;
    PartSads sad{kNoSad, kNoSad, kNoSad, kNoSad, kNoSad, kNoSad, kNoSad, kNoSad};
    std::array<std::int8_t, kPartCount> ref{-1, -1, -1, -1, -1, -1, -1, -1};
};

// Room for the half-sample planes of a block up to 16 rows high.
struct alignas(64) HalfpelBuffer : std::array<std::uint8_t, (kMbSize + 6) * kHalfpelStride> {};

// The planes of a list's 16x16 refinement, which often cover the smaller partitions too.
struct HalfpelCache {
    HalfpelBuffer planes{};
    Motion made_for;  // in whole samples; without a reference while there are no planes
};

// What the motion estimation of one macroblock works on. Nothing in it matters to the next macroblock.
struct MotionEstimation {
    MotionSearchContext search;

    // The vector predicted for the current partition, by list and reference
    PerList<std::array<MotionVector, kMaxReferences>> mvp_table;

    PerList<std::array<SearchCandidates, kCandidateSets>> candidates;
    int neighbour_cost_hint = kNoCost;  // what the neighbours' motion cost
    PerList<ListResult> result;
    PerList<PartitionBest> partition_best;
    PerList<HalfpelCache> halfpel_cache;
};

}  // namespace trelvideo
