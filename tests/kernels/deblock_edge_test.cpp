/*
 * Runs deblocking filters on random lines and demands the same bytes that model_filter_line
 * produces. A Member pairs a filter with its geometry and kind of edge, and
 * expect_follows_standard turns that into buffers, parameters and calls. One test takes the normal
 * filters from the plain table and from each vector level; the other names the strong and
 * single-row functions directly. One KernelTrial serves all trials of a member, so its guards are
 * checked once, after the loop.
 */
#include "kernels/deblock_edge.h"

#include "kernels/edge_model.h"
#include "kernels/kernel_check.h"

namespace trelvideo {
namespace {

enum Direction { kVertical, kHorizontal };
enum Plane { kLuma, kChroma };
enum Strength { kNormal, kStrong };

struct Member {
    const char* name;
    EdgeFilter filter;
    Plane plane;
    Strength strength;
    Direction direction;
    int lines;
};

// Two sides that are each nearly flat, anywhere in the range of samples and beyond it, where they clip.
void fill_line(std::uint8_t* p3, Stride step, KernelTrial& trial) {
    // Both spreads are powers of two, noise from 1 to 16 and gap from 1 to 256, so differences
    // small enough to be filtered turn up as readily as large ones.
    const int noise = 1 << trial.between(0, 4), gap = 1 << trial.between(0, 8);
    const int p_level = trial.between(-10, 265), q_level = p_level + trial.between(-gap, gap);
    for (int i = 0; i < 8; ++i) p3[i * step] = clip_sample((i < 4 ? p_level : q_level) + trial.between(-noise, noise));
}

void expect_follows_standard(const Member& member) {
    constexpr Stride kStride = 11;
    const Stride across = member.direction == kVertical ? 1 : kStride,
                 along = member.direction == kVertical ? kStride : 1;
    // The distance from the first sample to the last, plus one: four vertical lines need 7 + 3 *
    // 11 + 1 = 41 bytes, four horizontal ones 77 + 3 + 1 = 81. The guard bytes thus begin right
    // after the last sample.
    const std::size_t bytes = 7 * across + (member.lines - 1) * along + 1;
    KernelTrial trial(0);
    for (int number = 0; number < 10000; ++number) {
        // Alpha halves from 255 down to 0; with alpha or beta 0 the model leaves the line
        // untouched.
        const EdgeCase edge = {member.plane == kChroma, member.strength == kStrong, 255 >> trial.between(0, 8),
                               trial.between(0, 18), trial.between(0, 25) >> trial.between(0, 2)};
        std::uint8_t* samples = trial.scratch(bytes);
        for (int line = 0; line < member.lines; ++line) fill_line(samples + line * along, across, trial);
        // Copied before the filter runs, since it works in place. The three bytes between vertical
        // lines are compared as well.
        std::vector<std::uint8_t> expected(samples, samples + bytes);
        for (int line = 0; line < member.lines; ++line)
            model_filter_line(&expected[line * along + 4 * across], across, edge);

        // The filter gets p3 of the first line, whereas the model gets q0, four steps further on.
        member.filter(samples, kStride, edge.alpha, edge.beta, edge.tc0);
        simd_state_reset();
        ASSERT_EQ(std::vector(samples, samples + bytes), expected) << member.name << ", trial " << number;
    }
    EXPECT_TRUE(trial.guards_intact()) << member.name << " wrote outside its lines";
}

void expect_slots_follow_standard(const KernelTable& table) {
    const Member members[] = {
        {"luma vertical", table.deblock_luma_normal_vert_edge, kLuma, kNormal, kVertical, 4},
        {"luma horizontal", table.deblock_luma_normal_horz_edge, kLuma, kNormal, kHorizontal, 4},
        {"chroma vertical", table.deblock_chroma_normal_vert_edge, kChroma, kNormal, kVertical, 2},
        {"chroma horizontal", table.deblock_chroma_normal_horz_edge, kChroma, kNormal, kHorizontal, 2},
    };
    for (const Member& member : members) expect_follows_standard(member);
}

TEST(EdgeFilters, FollowTheStandardAtEveryLevel) {
    expect_slots_follow_standard(plain_kernels());
    for (const KernelLevel& level : vector_levels()) {
        SCOPED_TRACE(level.name);
        expect_slots_follow_standard(level.table);
    }
}

TEST(EdgeFilters, StrongAndSingleRowFiltersFollowTheStandard) {
    const Member members[] = {
        {"luma vertical", deblock_luma_strong_vert_edge_c, kLuma, kStrong, kVertical, 4},
        {"luma horizontal", deblock_luma_strong_horz_edge_c, kLuma, kStrong, kHorizontal, 4},
        {"chroma vertical", deblock_chroma_strong_vert_edge_c, kChroma, kStrong, kVertical, 2},
        {"chroma horizontal", deblock_chroma_strong_horz_edge_c, kChroma, kStrong, kHorizontal, 2},
        {"normal luma row", deblock_luma_normal_vert_edge_row_c, kLuma, kNormal, kVertical, 1},
        {"strong luma row", deblock_luma_strong_vert_edge_row_c, kLuma, kStrong, kVertical, 1},
        {"normal chroma row", deblock_chroma_normal_vert_edge_row_c, kChroma, kNormal, kVertical, 1},
        {"strong chroma row", deblock_chroma_strong_vert_edge_row_c, kChroma, kStrong, kVertical, 1},
    };
    for (const Member& member : members) expect_follows_standard(member);
}

}  // namespace
}  // namespace trelvideo
