#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/plane.h"

namespace trelvideo {

// Rows of random bytes with `guard` more before and behind them. Without a guard the allocation ends with the last
// row, so that the address sanitizer reports any access beyond it.
class GuardedPlane {
public:
    GuardedPlane(int row_bytes, int rows, Stride stride, int guard) : stride_(stride) {
        static std::mt19937 random(1);
        const Stride last_row = std::max(rows - 1, 0) * std::abs(stride);
        origin_ = guard + (stride < 0 ? last_row : 0);
        bytes_.resize(last_row + row_bytes + 2 * guard);
        // The extremes are frequent, for that is where arithmetic overflows and clamps act.
        for (std::uint8_t& byte : bytes_) byte = std::clamp(static_cast<int>(random() % 384) - 64, 0, 255);
    }

    std::uint8_t* row(int y) { return bytes_.data() + origin_ + y * stride_; }
    const std::uint8_t* row(int y) const { return bytes_.data() + origin_ + y * stride_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    Stride origin_ = 0;
    Stride stride_;
};

// Every tail with and without whole steps before it, and rows of two and three strips.
inline std::vector<int> test_widths() {
    std::vector<int> widths{48, 66, 2047, 2048, 2051, 4096, 4118};
    for (int width = 1; width <= 35; ++width) widths.push_back(width);
    return widths;
}

}  // namespace trelvideo
