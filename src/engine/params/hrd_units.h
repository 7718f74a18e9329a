#pragma once

#include <cstdint>

namespace trelvideo {

inline constexpr int kMaxHrdScale = 15;

// The unit at scale 0 is two to this power.
inline constexpr int kBitRateBase = 6;
inline constexpr int kCpbSizeBase = 4;

// The lowest bit rate that rate control works with, in bits per second.
inline constexpr int kMinBitRate = 1024;

constexpr bool is_hrd_scale(int scale) {
    return scale >= 0 && scale <= kMaxHrdScale;
}

// A bit rate or a buffer size as the HRD parameters express it (H.264 E.2.2): a whole number of units, at least one.
struct HrdQuantity {
    int scale;  // bit_rate_scale or cpb_size_scale
    int unit;
    int count;

    int value() const { return count * unit; }
};

// Both round down. A `wanted_scale` of 0, or one that is no scale, takes the finest that keeps the count in 16 bits.
HrdQuantity hrd_bit_rate(int bits_per_second, int wanted_scale = 0);
HrdQuantity hrd_cpb_size(int bits, int wanted_scale = 0);

// A buffer should hold four frames at the peak rate. These two solve that for the size and for the rate; the time base
// must be positive.
std::int64_t min_cpb_size(int bits_per_second, int time_scale, int num_units_in_tick);
int max_rate_for_cpb(int bits, int time_scale, int num_units_in_tick);

// Whether a buffer of `bits` misses that size by enough to matter.
bool falls_short(int bits, std::int64_t min_size);

}  // namespace trelvideo
