#pragma once

#include <array>
#include <cstdint>

#include "core/encoder_settings.h"

namespace trelvideo {

// A row of H.264 Table A-1, which the engine and the validation of the host's settings both go by.
struct LevelLimits {
    int level_idc;
    int max_fs;    // macroblocks per frame
    int max_mbps;  // macroblocks per second
    int max_dpb_bytes;
    int max_cpb;    // times the profile's factor: bits
    int max_br;     // times the profile's factor: bits per second
    int max_vmv_r;  // whole samples
    int max_mvs_per_2mb;
    int min_cr;
    // Derived from max_fs: the longest side in macroblocks, width or frame height, Sqrt(8 x MaxFS) (H.264 A.3.1).
    int max_side = 0;
};

inline constexpr int kNoMvLimit = 0x0FFFFFFF;

// The largest whole number whose square is at most 8 x `max_fs`.
constexpr int largest_side(int max_fs) {
    constexpr int kSideFactor = 8;
    int side = 0;
    while (std::int64_t{side + 1} * (side + 1) <= std::int64_t{kSideFactor} * max_fs) ++side;
    return side;
}

template <std::size_t kCount>
constexpr std::array<LevelLimits, kCount> with_sides(std::array<LevelLimits, kCount> rows) {
    for (LevelLimits& row : rows) row.max_side = largest_side(row.max_fs);
    return rows;
}

// From the lowest level to the highest; no limit shrinks on the way, up to max_vmv_r.
inline constexpr std::array<LevelLimits, 16> kLevelLimits = with_sides<16>({{
    {10, 99, 1485, 152064, 175, 64, 63, kNoMvLimit, 2},
    {kLevel1b, 99, 1485, 152064, 350, 128, 63, kNoMvLimit, 2},
    {11, 396, 3000, 345600, 500, 192, 127, kNoMvLimit, 2},
    {12, 396, 6000, 912384, 1000, 384, 127, kNoMvLimit, 2},
    {13, 396, 11880, 912384, 2000, 768, 127, kNoMvLimit, 2},
    {20, 396, 11880, 912384, 2000, 2000, 127, kNoMvLimit, 2},
    {21, 792, 19800, 1824768, 4000, 4000, 255, kNoMvLimit, 2},
    {22, 1620, 20250, 3110400, 4000, 4000, 255, kNoMvLimit, 2},
    {30, 1620, 40500, 3110400, 10000, 10000, 255, 32, 2},
    {31, 3600, 108000, 6912000, 14000, 14000, 511, 16, 4},
    {32, 5120, 216000, 7864320, 20000, 20000, 511, 16, 4},
    {40, 8192, 245760, 12582912, 25000, 20000, 511, 16, 4},
    {41, 8192, 245760, 12582912, 62500, 50000, 511, 16, 2},
    {42, 8704, 522240, 13369344, 62500, 50000, 511, 16, 2},
    {50, 22080, 589824, 42393600, 135000, 135000, 511, 16, 2},
    {51, 36864, 983040, 70778880, 240000, 240000, 511, 16, 2},
}});

// Frames of `width` x `height` macroblocks, counted as they are coded: MaxFS and both sides (H.264 A.3.1).
constexpr bool admits_frame(const LevelLimits& level, int width, int height) {
    return std::int64_t{width} * height <= level.max_fs && width <= level.max_side && height <= level.max_side;
}

// Frames of `mb_count` macroblocks at time_scale / num_units_in_tick frames a second, the rate of the time base that
// the stream carries, within MaxMBPS: compared exactly, in whole numbers.
constexpr bool admits_mb_rate(const LevelLimits& level, int mb_count, int time_scale, int num_units_in_tick) {
    return std::int64_t{mb_count} * time_scale <= std::int64_t{level.max_mbps} * num_units_in_tick;
}

}  // namespace trelvideo
