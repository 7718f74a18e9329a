#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "core/arithmetic.h"
#include "core/plane.h"

namespace trelvideo {

struct EdgeCase {
    bool chroma;
    bool strong;
    int alpha;
    int beta;
    int tc0;
};

// One side of a line after filtering, by the equations of H.264 8.7.2.3 and 8.7.2.4 for p; those for q mirror them.
// `delta` is what sample 0 gains under the normal filter, before it is limited.
inline std::array<int, 4> model_filter_side(std::array<int, 4> p, std::array<int, 4> q, int delta,
                                            const EdgeCase& edge) {
    const bool ap = !edge.chroma && std::abs(p[2] - p[0]) < edge.beta, aq = std::abs(q[2] - q[0]) < edge.beta;
    if (!edge.strong) {
        const int tc = edge.tc0 + (edge.chroma ? 1 : ap + aq);
        const int p1 = p[1] + std::clamp((p[2] + ((p[0] + q[0] + 1) >> 1) - (p[1] << 1)) >> 1, -edge.tc0, edge.tc0);
        return {clip_sample(p[0] + std::clamp(delta, -tc, tc)), ap ? p1 : p[1], p[2], p[3]};
    }
    if (!ap || std::abs(p[0] - q[0]) >= (edge.alpha >> 2) + 2)
        return {(2 * p[1] + p[0] + q[1] + 2) >> 2, p[1], p[2], p[3]};
    return {(p[2] + 2 * p[1] + 2 * p[0] + 2 * q[0] + q[1] + 4) >> 3, (p[2] + p[1] + p[0] + q[0] + 2) >> 2,
            (2 * p[3] + 3 * p[2] + p[1] + p[0] + q[0] + 4) >> 3, p[3]};
}

// Filters the line whose samples lie `step` apart.
inline void model_filter_line(std::uint8_t* q0, Stride step, const EdgeCase& edge) {
    std::array<int, 4> p, q;
    for (int i = 0; i < 4; ++i) {
        p[i] = q0[-(i + 1) * step];
        q[i] = q0[i * step];
    }
    if (std::abs(p[0] - q[0]) >= edge.alpha || std::abs(p[1] - p[0]) >= edge.beta || std::abs(q[1] - q[0]) >= edge.beta)
        return;
    const int delta = (((q[0] - p[0]) << 2) + (p[1] - q[1]) + 4) >> 3;
    const std::array<int, 4> new_p = model_filter_side(p, q, delta, edge),
                             new_q = model_filter_side(q, p, -delta, edge);
    for (int i = 0; i < 3; ++i) {
        q0[-(i + 1) * step] = static_cast<std::uint8_t>(new_p[i]);
        q0[i * step] = static_cast<std::uint8_t>(new_q[i]);
    }
}

}  // namespace trelvideo
