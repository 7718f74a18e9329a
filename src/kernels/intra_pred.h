#pragma once

#include "kernels/kernel_table.h"

namespace trelvideo {

// Fills the intra_pred slots for the table's processor features.
void init_intra_pred_kernels(KernelTable& table);

// Its steps for the vector levels.
void init_intra_pred_kernels_isse(KernelTable& table);
void init_intra_pred_kernels_sse2(KernelTable& table);

// The filter of the directional modes and of the Intra8x8 reference samples.
constexpr std::uint8_t smooth_sample(int before, int sample, int after) {
    return static_cast<std::uint8_t>((before + 2 * sample + after + 2) >> 2);
}

// The corner after the filtering of H.264 8.3.2.2.1, where it stands in for a missing neighbour of its own.
inline std::uint8_t filtered_corner(const std::uint8_t* top, const std::uint8_t* left, bool top_available,
                                    bool left_available) {
    return smooth_sample(top[top_available ? 0 : -1], top[-1], left[left_available ? 0 : -1]);
}

// The plane of H.264 8.3.3.4 (Size 16) or 8.3.4.4 (Size 8), in 32nds of a sample. Its values fit 16 bits.
template <int Size>
struct IntraPlane {
    static constexpr int kCentre = Size / 2 - 1;
    static constexpr int kShift = 5;

    // A gradient is the sum of an edge's samples from the corner on, each times its distance from kCentre.
    IntraPlane(const std::uint8_t* top, const std::uint8_t* left, int top_gradient, int left_gradient)
        : step_x(slope(top_gradient)),
          step_y(slope(left_gradient)),
          origin(16 * (top[Size - 1] + left[Size - 1] + 1) - kCentre * (step_x + step_y)) {}

    static int slope(int gradient) { return ((Size == kMbSize ? 5 : 34) * gradient + 32) >> 6; }

    int step_x;
    int step_y;
    int origin;  // the value at (0, 0), with the rounding
};

}  // namespace trelvideo
