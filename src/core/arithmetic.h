#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace trelvideo {

// Clip1 of the standard for 8-bit samples.
constexpr std::uint8_t clip_sample(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The smallest multiple of `unit` that is not below the non-negative `value`.
template <class Integer>
constexpr Integer round_up(Integer value, int unit) {
    return (value + unit - 1) / unit * unit;
}

// The nearest value that an int holds.
constexpr int saturate_to_int(std::int64_t value) {
    using Limits = std::numeric_limits<int>;
    return static_cast<int>(std::clamp<std::int64_t>(value, Limits::min(), Limits::max()));
}

// Truncates toward zero and saturates; what is not a number gives 0.
inline int truncate_to_int(double value) {
    using Limits = std::numeric_limits<int>;
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp<double>(value, Limits::min(), Limits::max()));
}

}  // namespace trelvideo
