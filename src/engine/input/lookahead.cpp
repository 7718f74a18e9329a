#include "engine/input/lookahead.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/input/plane_operations.h"

namespace trelvideo {
namespace {

constexpr int kIntraPenalty = 512;  // per block
constexpr int kExitThreshold = 256;
constexpr int kSearchQp = 25;
constexpr int kBorderMargin = 3;  // a block stays so far inside the field's border

// A macroblock of the top field.
struct Block {
    alignas(kBufferAlignment) std::array<std::uint8_t, kMbSize * kMbSize> samples;
    int x;  // in macroblocks
    int y;
    int deviation;  // from the means of its 4x4 blocks
};

// Visits the top field's macroblocks in raster order, leaving out those along its edges.
template <class Visitor>
void for_each_inner_block(const EncoderParams& params, const InputPicture& picture, Visitor visit) {
    const KernelTable& table = kernels();
    const Stride stride = plane_rows(params.luma_geometry, true).stride;
    Block block;
    for (block.y = 1; block.y < params.mb_geometry.height / 2 - 1; ++block.y) {
        for (block.x = 1; block.x < params.mb_geometry.width - 1; ++block.x) {
            const std::uint8_t* source = picture.luma.origin() + kMbSize * (block.y * stride + block.x);
            table.copy_avg[kWidth16].strided(block.samples.data(), source, kMbSize, stride, kMbSize);
            block.deviation = table.mad_16x16[kMadBy4x4](block.samples.data());
            visit(block);
        }
    }
    simd_state_reset();
}

MotionWindow search_window(const EncoderParams& params, const Block& block) {
    const PlaneGeometry& luma = params.luma_geometry;
    const int range = params.settings.SearchRange;
    const int reach = luma.pad / 2 - kBorderMargin;
    const int left = kMbSize * block.x;
    const int top = kMbSize * block.y;
    return {.min_x = std::max(-left - reach, -range),
            .max_x = std::min(luma.width - kMbSize - left + reach, range),
            .min_y = std::max(-top - reach, -range / 2),
            .max_y = std::min(luma.height / 2 - kMbSize - top + reach, range / 2)};
}

// Where a search starts.
struct Candidates {
    std::array<MotionVector, 3> vectors;
    std::size_t count = 0;
};

// A vector close to a listed one would lead the search to the same place.
void lookahead_add_candidate(Candidates& list, const MotionWindow& window, MotionVector wanted) {
    constexpr int kClose = 2;
    const MotionVector vector = window.clamp(wanted.x, wanted.y);
    for (const MotionVector& listed : std::span(list.vectors).first(list.count)) {
        if (std::abs(listed.x - vector.x) <= kClose && std::abs(listed.y - vector.y) <= kClose) return;
    }
    list.vectors[list.count++] = vector;
}

// Leaves the best vector in mb_vectors, where the searches of the following blocks start from it.
int lookahead_block_search(Lookahead& lookahead, const Block& block, const std::uint8_t* reference) {
    MotionSearchContext& search = lookahead.motion_search;
    search.window = search_window(lookahead.params, block);
    motion_search_set_block(search, kMbSize * block.x, kMbSize * block.y, kMbSize, kMbSize, 0);

    const int row = lookahead.params.mb_geometry.width;
    MotionVector* entry = &lookahead.mb_vectors[block.y * row + block.x];
    const bool has_left = block.x > 1;
    const bool has_top = block.y > 1;
    Candidates list;
    lookahead_add_candidate(list, search.window, has_left ? entry[-1] : MotionVector{3, 0});
    lookahead_add_candidate(list, search.window, has_top ? entry[-row] : MotionVector{0, 3});
    lookahead_add_candidate(list, search.window, has_left && has_top ? entry[-row - 1] : MotionVector{0, -3});
    search.candidates = std::span(list.vectors).first(list.count);

    return std::max(motion_search_integer(search, block.samples.data(), reference, *entry) - kExitThreshold, 1);
}

LookaheadCosts preanalysis_intra_complexity(const EncoderParams& params, const InputPicture& picture) {
    std::int64_t sum = 0;
    for_each_inner_block(params, picture, [&](const Block& block) { sum += block.deviation; });
    return {.intra_cost = sum, .best_cost = sum, .best_cost_weighted = sum};
}

// `weighted` is null when there is no fade to try.
LookaheadCosts preanalysis_inter_complexity(Lookahead& lookahead, const InputPicture& picture,
                                            const std::uint8_t* plain, const std::uint8_t* weighted) {
    LookaheadCosts costs = {.intra_cost = 1, .inter_cost = 1, .inter_cost_weighted = 1};
    for_each_inner_block(lookahead.params, picture, [&](const Block& block) {
        const int intra = block.deviation + kIntraPenalty;
        const int inter = lookahead_block_search(lookahead, block, plain);
        const int inter_weighted = weighted ? lookahead_block_search(lookahead, block, weighted) : inter;
        costs.intra_cost += intra;
        costs.inter_cost += inter;
        costs.inter_cost_weighted += inter_weighted;
        costs.best_cost += std::min(intra + kIntraPenalty, inter);
        costs.best_cost_weighted += std::min(intra + kIntraPenalty, inter_weighted);
    });
    return costs;
}

// The origin of the previous frame with the fade towards `picture` applied, or null when none is estimated. The copy
// takes in the borders at the top and the sides.
const std::uint8_t* faded_reference(Lookahead& lookahead, const InputPicture& picture, const InputPicture& previous) {
    const SampleWeight weight = estimate_luma_fade(picture.luma_statistics, previous.luma_statistics);
    if (!changes_samples(weight)) return nullptr;

    const PlaneGeometry& luma = lookahead.params.luma_geometry;
    const PlaneRows rows = {.width = luma.stride, .height = luma.height / 2 + luma.pad, .stride = 2 * luma.stride};
    std::uint8_t* origin = lookahead.weighted_ref.origin();
    plane_weighted_copy(previous.luma.origin() - luma.origin_offset(), origin - luma.origin_offset(), rows, weight);
    return origin;
}

std::int64_t least_cost(const LookaheadCosts& costs) {
    return std::min(costs.best_cost, costs.best_cost_weighted);
}

TypeHint hint_from_costs(const LookaheadCosts& costs) {
    if (costs.intra_cost < least_cost(costs)) return TypeHint::SceneCut;
    const std::int64_t least_inter_cost = std::min(costs.inter_cost, costs.inter_cost_weighted);
    if (costs.intra_cost < 3 * least_inter_cost / 2) return TypeHint::WeakPrediction;
    return costs.inter_cost_weighted < costs.inter_cost ? TypeHint::Fade : TypeHint::None;
}

// A frame about as costly as a badly predicted one before it belongs to the same restless scene, and of two cuts in a
// row only the second is worth an I picture.
TypeHint revise_scene_cut(const InputPicture& picture, InputPicture& previous) {
    const std::int64_t before = least_cost(previous.costs);
    const bool similar = 8 * std::abs(least_cost(picture.costs) - before) < before;
    if (previous.type_hint == TypeHint::WeakPrediction && similar) return TypeHint::WeakPrediction;
    if (previous.type_hint == TypeHint::SceneCut) previous.type_hint = TypeHint::BeforeSceneCut;
    return TypeHint::SceneCut;
}

}  // namespace

Lookahead::Lookahead(const CodingContext& context)
    : params(context.params), weighted_ref(params.luma_geometry), mb_vectors(params.mb_geometry.size / 2) {
    motion_search_init(motion_search, MotionSearchMode::Lookahead, context.motion_costs);
    motion_search_set_qp(motion_search, kSearchQp, true);
    motion_search.exit_threshold = kExitThreshold;
}

void lookahead_analyse(Lookahead& lookahead, InputPicture& picture, InputPicture* previous) {
    const PlaneRows top_field = plane_rows(lookahead.params.luma_geometry, true);
    picture.luma_statistics = plane_mean_deviation(picture.luma.origin(), top_field, kLumaStatisticsStep);
    if (!previous) {
        picture.costs = preanalysis_intra_complexity(lookahead.params, picture);
        return;
    }

    const std::uint8_t* weighted = faded_reference(lookahead, picture, *previous);
    picture.costs = preanalysis_inter_complexity(lookahead, picture, previous->luma.origin(), weighted);

    TypeHint hint = hint_from_costs(picture.costs);
    if (hint == TypeHint::SceneCut) hint = revise_scene_cut(picture, *previous);
    if (picture.type_hint != TypeHint::Chapter) picture.type_hint = hint;
}

}  // namespace trelvideo
