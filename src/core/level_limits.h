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
};

inline constexpr int kNoMvLimit = 0x0FFFFFFF;

// From the lowest level to the highest; no limit shrinks on the way, up to max_vmv_r.
inline constexpr std::array<LevelLimits, 16> kLevelLimits = {{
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
}};

// The longest side, width or frame height, in macroblocks: the largest whole number whose square is at most
// 8 x MaxFS, which is Sqrt(8 x MaxFS) as H.264 A.3.1 compares it.
constexpr int max_side(const LevelLimits& level) {
    constexpr int kSideFactor = 8;
    constexpr int kHighestStep = 1 << 16;  // the root of 8 x INT32_MAX is below twice this
    const std::int64_t bound = std::int64_t{kSideFactor} * level.max_fs;
    int side = 0;
    for (int step = kHighestStep; step > 0; step /= 2) {
        if (std::int64_t{side + step} * (side + step) <= bound) side += step;
    }
    return side;
}

// Frames of `width` x `height` macroblocks, counted as they are coded: MaxFS and both sides (H.264 A.3.1).
constexpr bool admits_frame(const LevelLimits& level, int width, int height) {
    const int longest = max_side(level);
    return std::int64_t{width} * height <= level.max_fs && width <= longest && height <= longest;
}

// Frames of `mb_count` macroblocks at time_scale / num_units_in_tick frames a second, the rate of the time base that
// the stream carries, within MaxMBPS: compared exactly, in whole numbers.
constexpr bool admits_mb_rate(const LevelLimits& level, int mb_count, int time_scale, int num_units_in_tick) {
    return std::int64_t{mb_count} * time_scale <= std::int64_t{level.max_mbps} * num_units_in_tick;
}

// The most frames a second at every level: H.264 A.3.1 removes no two frames from the buffer less than 1/172 s
// apart. The engine codes no faster, whatever the time base says.
inline constexpr int kMaxFrameRate = 172;

// Whether time_scale / num_units_in_tick frames a second are at most kMaxFrameRate: compared exactly, in whole numbers.
constexpr bool admits_frame_rate(int time_scale, int num_units_in_tick) {
    return std::int64_t{time_scale} <= std::int64_t{kMaxFrameRate} * num_units_in_tick;
}

// A frame rate in frames a second, lowered to kMaxFrameRate where it is faster.
constexpr double capped_frame_rate(double frames_per_second) {
    return frames_per_second < kMaxFrameRate ? frames_per_second : double{kMaxFrameRate};
}

// The fastest time_scale on a tick of `num_units_in_tick` that admits_frame_rate admits.
constexpr std::int64_t fastest_time_scale(int num_units_in_tick) {
    return std::int64_t{kMaxFrameRate} * num_units_in_tick;
}

// The shortest num_units_in_tick on which admits_frame_rate admits a positive `time_scale`.
constexpr int shortest_tick(int time_scale) {
    return static_cast<int>((std::int64_t{time_scale} + kMaxFrameRate - 1) / kMaxFrameRate);
}

}  // namespace trelvideo
