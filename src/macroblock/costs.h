#pragma once

#include <bit>

#include "core/mb_info.h"

namespace trelvideo {

// A cost, a bit count or a distortion that is not known yet, or that of an impossible candidate. A few of them add up
// without overflow.
inline constexpr int kNoCost = (1 << 28) - 1;

// The length of the se(v) code of a value (H.264 9.1.1).
constexpr int se_bits(int value) {
    return 2 * static_cast<int>(std::bit_width(static_cast<unsigned>(value < 0 ? -value : value))) + 1;
}

// What a reference index is charged: nothing for the first, and about twice its code for the others.
constexpr int reference_bits(int ref) {
    return ref == 0 ? 0 : 4 * static_cast<int>(std::bit_width(static_cast<unsigned>(ref))) - 2;
}

// The bits of a vector's difference from its prediction, and of its reference.
constexpr int motion_bits(const Motion& motion, MotionVector predicted) {
    return se_bits(motion.mv.x - predicted.x) + se_bits(motion.mv.y - predicted.y) + reference_bits(motion.ref);
}

}  // namespace trelvideo
