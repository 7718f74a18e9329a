#pragma once

#include <array>

#include "core/encoder_settings.h"

namespace trelvideo {

// A row of H.264 Table A-1.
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

}  // namespace trelvideo
