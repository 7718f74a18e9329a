/*
 * Smooths block edges in plain C++, one line of samples across the edge at a time. The edge
 * templates turn a direction into two strides, and filter_lines then builds the two sides of each
 * line, copies the four samples nearest the edge into a Crossing, and calls the line filter only
 * if their steps are below the thresholds. Line filters write through the sides but take the other
 * side's samples from the Crossing, so that writing one side does not disturb the other. The table
 * gets the normal filters; the strong and single-row ones are exported as constants.
 */
#include "kernels/deblock_edge.h"

#include <algorithm>
#include <cstdlib>

#include "core/arithmetic.h"

namespace trelvideo {
namespace {

constexpr int kLumaLines = 4;
constexpr int kChromaLines = 2;

// The samples of a line on one side of the edge; sample 0 touches it.
struct Side {
    // The step is negative on the p side, so index 1 is one sample farther from the edge on both
    // sides.
    std::uint8_t* first;
    Stride step;

    int operator[](int i) const { return first[i * step]; }
    void set(int i, int value) const { first[i * step] = static_cast<std::uint8_t>(value); }
};

// The two samples on either side of the edge, before filtering.
struct Crossing {
    Crossing(Side p, Side q) : p1(p[1]), p0(p[0]), q0(q[0]), q1(q[1]) {}

    int p1, p0, q0, q1;

    // filterSamplesFlag: a step this small comes from coding, not from the picture.
    bool is_filtered(int alpha, int beta) const {
        // The comparisons are strict, so an alpha or beta of 0 leaves the line as it is.
        return std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta;
    }
};

struct Thresholds {
    int alpha;
    int beta;
    int tc0;
};

void narrow_step(Side p, Side q, const Crossing& at, int tc) {
    // Both samples move by the same amount in opposite directions. For 60, 60 | 68, 68 the raw
    // delta is (32 - 8 + 4) >> 3 = 3; a tc of 2 cuts it to 2, which gives 62 | 66.
    const int delta = std::clamp((4 * (at.q0 - at.p0) + (at.p1 - at.q1) + 4) >> 3, -tc, tc);
    p.set(0, clip_sample(at.p0 + delta));
    q.set(0, clip_sample(at.q0 - delta));
}

// Filters the second sample of a side if the side is smooth, and tells whether it is.
bool smooth_second_sample(Side side, int middle, const Thresholds& limits) {
    if (std::abs(side[2] - side[0]) >= limits.beta) return false;
    // Pulls sample 1 toward the average of sample 2 and the middle of the edge, by at most tc0.
    // With side[2] = 70, middle = 64 and side[1] = 60 the pull is 14 >> 1 = 7 before the clamp.
    side.set(1, side[1] + std::clamp((side[2] + middle - 2 * side[1]) >> 1, -limits.tc0, limits.tc0));
    return true;
}

void luma_normal_line(Side p, Side q, const Crossing& at, const Thresholds& limits) {
    const int middle = (at.p0 + at.q0 + 1) >> 1;
    // The arguments are evaluated before the call, so both smoothness tests see sample 0
    // unfiltered, while narrow_step takes the old p1 and q1 from `at`. Each smooth side widens the
    // limit by 1: tc0 = 2 with one smooth side gives 3.
    narrow_step(p, q, at,
                limits.tc0 + smooth_second_sample(p, middle, limits) + smooth_second_sample(q, middle, limits));
}

void chroma_normal_line(Side p, Side q, const Crossing& at, const Thresholds& limits) {
    narrow_step(p, q, at, limits.tc0 + 1);
}

constexpr int three_tap(int own1, int own0, int other1) {
    return (2 * own1 + own0 + other1 + 2) >> 2;
}

void luma_strong_side(Side side, int other0, int other1, bool small_step, int beta) {
    // These copies are needed because the sets below overwrite samples that later formulas use.
    // side[3] is only read.
    const int s0 = side[0], s1 = side[1], s2 = side[2];
    if (small_step && std::abs(s2 - s0) < beta) {
        // A flat side of 60 against 68 has inner = 188 and becomes 63, 62, 61 from the edge
        // outward, a ramp in place of the step.
        const int inner = s1 + s0 + other0;
        side.set(0, (s2 + 2 * inner + other1 + 4) >> 3);
        side.set(1, (s2 + inner + 2) >> 2);
        side.set(2, (2 * side[3] + 3 * s2 + inner + 4) >> 3);
    } else {
        side.set(0, three_tap(s1, s0, other1));
    }
}

void luma_strong_line(Side p, Side q, const Crossing& at, const Thresholds& limits) {
    // With alpha = 40 the limit is 10 + 2 = 12, so a step of 11 counts as small and 12 does not.
    const bool small_step = std::abs(at.p0 - at.q0) < (limits.alpha >> 2) + 2;
    luma_strong_side(p, at.q0, at.q1, small_step, limits.beta);
    // The p samples in memory are already filtered here, so the q side must take them from `at`.
    luma_strong_side(q, at.p0, at.p1, small_step, limits.beta);
}

void chroma_strong_line(Side p, Side q, const Crossing& at, const Thresholds&) {
    p.set(0, three_tap(at.p1, at.p0, at.q1));
    q.set(0, three_tap(at.q1, at.q0, at.p1));
}

// `across` leads from a sample to the next one of its line, `along` to the next line.
template <auto filter_line, int kLines>
[[gnu::always_inline]] inline void filter_lines(std::uint8_t* p3, Stride across, Stride along,
                                                const Thresholds& limits) {
    for (int line = 0; line < kLines; ++line) {
        // The pointer comes in at p3, four samples before q0. With across = 1, p[0] is at p3 + 3
        // and p[2] at p3 + 1.
        std::uint8_t* q0 = p3 + line * along + 4 * across;
        const Side p{q0 - across, -across}, q{q0, across};
        const Crossing at(p, q);
        if (at.is_filtered(limits.alpha, limits.beta)) filter_line(p, q, at, limits);
    }
}

template <auto filter_line, int kLines>
[[gnu::flatten]] void vert_edge(std::uint8_t* p3, Stride stride, int alpha, int beta, int tc0) {
    filter_lines<filter_line, kLines>(p3, 1, stride, {alpha, beta, tc0});
}

template <auto filter_line, int kLines>
[[gnu::flatten]] void horz_edge(std::uint8_t* p3, Stride stride, int alpha, int beta, int tc0) {
    filter_lines<filter_line, kLines>(p3, stride, 1, {alpha, beta, tc0});
}

}  // namespace

const EdgeFilter deblock_luma_strong_vert_edge_c = vert_edge<luma_strong_line, kLumaLines>;
const EdgeFilter deblock_luma_strong_horz_edge_c = horz_edge<luma_strong_line, kLumaLines>;
const EdgeFilter deblock_chroma_strong_vert_edge_c = vert_edge<chroma_strong_line, kChromaLines>;
const EdgeFilter deblock_chroma_strong_horz_edge_c = horz_edge<chroma_strong_line, kChromaLines>;

const EdgeFilter deblock_luma_normal_vert_edge_row_c = vert_edge<luma_normal_line, 1>;
const EdgeFilter deblock_luma_strong_vert_edge_row_c = vert_edge<luma_strong_line, 1>;
const EdgeFilter deblock_chroma_normal_vert_edge_row_c = vert_edge<chroma_normal_line, 1>;
const EdgeFilter deblock_chroma_strong_vert_edge_row_c = vert_edge<chroma_strong_line, 1>;

void init_deblock_kernels(KernelTable& table) {
    table.deblock_luma_normal_vert_edge = vert_edge<luma_normal_line, kLumaLines>;
    table.deblock_luma_normal_horz_edge = horz_edge<luma_normal_line, kLumaLines>;
    table.deblock_chroma_normal_vert_edge = vert_edge<chroma_normal_line, kChromaLines>;
    table.deblock_chroma_normal_horz_edge = horz_edge<chroma_normal_line, kChromaLines>;
    // This must come after the plain assignments, since it replaces them.
    if (table.cpu_flags & kCpuIntegerSse) init_deblock_kernels_isse(table);
}

}  // namespace trelvideo
