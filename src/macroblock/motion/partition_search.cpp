#include "macroblock/motion/partition_search.h"

#include <algorithm>
#include <utility>

#include "macroblock/motion/motion_compensation.h"
#include "macroblock/motion/search_candidates.h"
#include "macroblock/motion/subpel_refine.h"

namespace trelvideo {
namespace {

// The bounds of a vector component for a macroblock at `position` in a plane of `extent` samples; 0 when none fits.
std::pair<int, int> component_bounds(int position, int extent, int overhang, int range) {
    const int least = std::max(-position - overhang, -range);
    const int most = std::min(extent - kMbSize - position + overhang, range);
    return least <= most ? std::pair{least, most} : std::pair{0, 0};
}

// An MBAFF reference is padded as a frame only, so nothing may reach above or below it. A field macroblock keeps one
// sample further in.
MotionWindow motion_window(const MbEncoder& mb) {
    const PlaneGeometry& luma = mb.params.luma_geometry;
    const int field = mb.field_mb;
    const int range = mb.params.settings.SearchRange;
    const int pad = mb.params.sps.vui.motion_vectors_over_pic_boundaries_flag ? luma.pad : 0;
    const int vertical_pad = mb.mbaff ? 0 : pad >> field;
    const auto [min_x, max_x] = component_bounds(mb.position.luma_x, luma.width, pad - field, range);
    const auto [min_y, max_y] =
        component_bounds(mb.position.luma_y_field, luma.height >> field, vertical_pad - field, range >> field);
    return {min_x, max_x, min_y, max_y};
}

// A smaller partition's place in PartitionBest.
int part_index(const PartitionBlock& block) {
    if (block.size() == kSizeQuarter) return kPartQuarters + block.first_quarter();
    return block.w8 == 2 ? kPartRows + block.y8 : kPartColumns + block.x8;
}

void note_partition_best(PartitionBest& best, const MotionSearchContext& search, int whole_sad, int ref) {
    best.whole_sad = std::min(best.whole_sad, static_cast<std::uint16_t>(whole_sad));
    for (int part = 0; part < kPartCount; ++part) {
        if (search.part_sad[part] >= best.sad[part]) continue;
        best.sad[part] = search.part_sad[part];
        best.ref[part] = static_cast<std::int8_t>(ref);
    }
}

// The grid is worth its time in pictures that others are predicted from, when the neighbours give no good lead.
bool coarse_grid_wanted(const MbEncoder& mb, int ref) {
    if (!mb.reference_picture) return false;
    const MbNeighbours& neighbours = mb.neighbours;
    if (!neighbours.nb_a.available() || !neighbours.nb_b.available() || !neighbours.nb_c.available()) return true;
    return ref == 0 && mb.me.neighbour_cost_hint > mb.lambdas.search_exit[kSizeWhole];
}

// Searches one reference, and ranks its result against the list's best and the runner-up. True when no further
// reference of the list needs searching.
bool me_search_ref(MbEncoder& mb, int list, int ref, const PartitionBlock& block, ListResult& runner_up) {
    MotionSearchContext& search = mb.me.search;
    const MotionVector predicted = mb.me.mvp_table[list][ref];
    SearchCandidates& candidates = mb.me.candidates[list][std::min(ref, kCandidateSets - 1)];
    search.pred = search.window.clamp((predicted.x + 2) / 4, (predicted.y + 2) / 4);
    search.candidates = {candidates.vectors.data(), static_cast<std::size_t>(candidates.count)};
    search.coarse_grid = coarse_grid_wanted(mb, ref);

    ListResult found = {.motion = {{}, static_cast<std::int8_t>(ref)}};
    found.dist = motion_search_integer(search, &mb.source.y[block.luma_offset()], mb.reference(list, ref).ref_luma,
                                       found.motion.mv);
    if (search.whole_mb && mb.switches.subblock_mode) {
        note_partition_best(mb.me.partition_best[list], search, found.dist, ref);
    }
    if (found.dist >= runner_up.cost()) return false;

    found.rate = mb.lambdas.motion_lambda * motion_bits(found.motion, search.pred);
    ListResult& best = mb.me.result[list];
    if (found.cost() < best.cost()) {
        runner_up = std::exchange(best, found);
    } else if (found.cost() < runner_up.cost()) {
        runner_up = found;
    }
    return mb.switches.fast_multi_ref && found.cost() < search.exit_threshold;
}

// With fast_multi_ref a partition looks no further back than where the 16x16 search matched it best, and a picture that
// is no reference leaves out its farthest one.
int last_reference(const MbEncoder& mb, int list, int references, const PartitionBlock& block) {
    const int last = references - 1;
    if (!mb.switches.fast_multi_ref) return last;
    if (block.size() == kSizeWhole) return std::max(std::min<int>(mb.field_mb, last), last - !mb.reference_picture);
    const int best_ref = mb.me.partition_best[list].ref[part_index(block)];
    return best_ref < 0 ? last : best_ref;
}

bool is_excluded(const MbEncoder& mb, int list, int ref) {
    return mb.params.settings.ConstrainedME != 0 && !mb.b_slice &&
           mb.reference(list, ref).type == PictureType::ReferenceB;
}

void search_list(MbEncoder& mb, int list, int references, const PartitionBlock& block, ListResult& runner_up) {
    const int last = last_reference(mb, list, references, block);
    for (int ref = 0; ref <= last; ++ref) {
        if (!is_excluded(mb, list, ref) && me_search_ref(mb, list, ref, block, runner_up)) break;
    }
    // When every reference is excluded, the first has to do.
    if (mb.me.result[list].motion.ref < 0) me_search_ref(mb, list, 0, block, runner_up);
}

// The runner-up of list 0 stands for all the references that list 1 repeats, without the cost of its vector.
ListResult list1_seed(const MbEncoder& mb, const ListResult& runner_up) {
    if (runner_up.motion.ref < 0) return {};
    const int ref = runner_up.motion.ref + list1_own_references(mb);
    return {{runner_up.motion.mv, static_cast<std::int8_t>(ref)},
            runner_up.dist,
            reference_bits(ref) * mb.lambdas.motion_lambda};
}

// The worse the macroblock's best motion so far, the less a vector's bits matter.
void set_search_block(MbEncoder& mb, const PartitionBlock& block) {
    const int eighths = (8 >> mb.switches.hadamard) - mb.switches.hadamard_chroma;
    MotionSearchContext& search = mb.me.search;
    motion_search_set_block(search, mb.position.luma_x + block.x(), mb.position.luma_y_field + block.y(), block.width(),
                            block.height(), (eighths * mb.best.inter_cost) >> 3);
    const int share_of_hint = ((block.w8 + block.h8) * mb.me.neighbour_cost_hint) >> 2;
    search.exit_threshold = std::min(share_of_hint, mb.lambdas.search_exit[block.size()]);
}

// The refinements have measured the chroma of both lists already, unless they made do with SADs.
const ChromaPair<ChromaBlock>& bipred_chroma(MbEncoder& mb, const PartitionBlock& block) {
    const auto [from_list0, from_list1] = mb.pred.refined_chroma;
    if (from_list0 == nullptr || from_list1 == nullptr) {
        const PerList<Motion> motion = {mb.me.result[0].motion, mb.me.result[1].motion};
        return mc_chroma_partition(mb, motion, block, ChromaUse::Cost);
    }
    const auto average_of = mb.kernel_table->copy_avg[block.chroma_kernels()].average;
    const int offset = block.chroma_offset();
    ChromaPair<ChromaBlock>& average = mb.pred.chroma.front();
    for (const int plane : {kCb, kCr}) {
        average_of(&average[plane][offset], &(*from_list0)[plane][offset], &(*from_list1)[plane][offset], kMbChromaSize,
                   kMbChromaSize, block.chroma_height());
    }
    return average;
}

}  // namespace

void me_begin_macroblock(MbEncoder& mb) {
    MotionEstimation& me = mb.me;
    me.search.window = motion_window(mb);
    motion_search_set_qp(me.search, mb.qp, mb.field_mb);
    me.neighbour_cost_hint = kNoCost;
    me.partition_best = {};
    for (HalfpelCache& cache : me.halfpel_cache) cache.made_for = {};
    mb.pred.refined_chroma = {};
}

void me_search_partition(MbEncoder& mb, const PartitionBlock& block) {
    set_search_block(mb, block);
    ListResult runner_up;
    mb.me.result[0] = {};
    search_list(mb, 0, mb.ref_count[0], block, runner_up);
    if (!mb.b_slice) return;

    if (!mb.list1_repeats_list0) runner_up = {};
    mb.me.result[1] = list1_seed(mb, runner_up);
    search_list(mb, 1, std::max(list1_own_references(mb), 1), block, runner_up);
}

int me_refine_list(MbEncoder& mb, int list, const PartitionBlock& block) {
    if (mb.switches.hadamard) {
        subpel_refine_satd(mb, list, block);
    } else {
        subpel_refine_sad(mb, list, block);
    }
    return mb.me.result[list].cost();
}

int me_bipred_cost(MbEncoder& mb, const PartitionBlock& block) {
    const int offset = block.luma_offset();
    auto& [from_list0, from_list1, average] = mb.pred.by_direction;
    mb.kernel_table->copy_avg[block.luma_kernels()].average(&average[offset], &from_list0[offset], &from_list1[offset],
                                                            kMbSize, kMbSize, block.height());
    int dist = (*mb.distortion_kernels)[block.luma_kernels()].strided(&mb.source.y[offset], &average[offset], kMbSize,
                                                                      kMbSize, block.height());
    if (mb.switches.hadamard_chroma) dist += chroma_distortion(mb, bipred_chroma(mb, block), block);
    const PerList<ListResult>& result = mb.me.result;
    return dist + result[0].rate + result[1].rate;
}

}  // namespace trelvideo
