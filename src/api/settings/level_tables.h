#pragma once

#include <cstdint>
#include <span>

#include "engine/params/settings_correction.h"

namespace trelvideo {

// The level limits that presets and validation go by (H.264 Table A-1), kept apart from the engine's own table.

inline constexpr int kMinPictureSide = 16;
inline constexpr int kMaxPictureWidth = 4096;
inline constexpr int kMaxPictureHeight = 2304;

inline constexpr int kHighestLevel = 51;

enum class Limit {
    BitRate,      // bits per second
    BufferSize,   // bytes of the coded picture buffer
    Dpb,          // bytes of the decoded picture buffer
    SearchRange,  // whole samples
};

// Which of a profile's factors scales the bit rate and the buffer size (H.264 Table A-2).
enum class Conformance { Nal, Vcl };

bool is_level(int level);

// The level as messages print it, which makes 1.6 of level 1b.
constexpr double level_number(int level) {
    return level / 10.0;
}

// 0 for a number that is no level. An unknown profile has the factors of Baseline.
int level_limit(int profile_id, int level, Limit limit, Conformance conformance = Conformance::Nal);

// The lowest level whose limit is at least `value`, or 0 when there is none.
int level_for_limit(int profile_id, Limit limit, std::int64_t value, Conformance conformance = Conformance::Nal);

// A common frame size and the highest rate, to one decimal, at which a level admits it (H.264 Table A-6).
struct SizeAndRate {
    int frame_size;  // macroblocks
    double frame_rate;
};

// The highest frame rate at which `mbs_per_second` admit a frame of `frame_size` macroblocks, to one decimal and at
// most 172.
constexpr double highest_frame_rate(int mbs_per_second, int frame_size) {
    const std::int64_t tenths = (std::int64_t{10} * mbs_per_second + frame_size / 2) / frame_size;
    const double rate = static_cast<double>(tenths) / 10;
    return rate < kMaxFrameRate ? rate : double{kMaxFrameRate};
}

// By rising size, up to the level's largest; empty for a number that is no level.
std::span<const SizeAndRate> level_frame_rates(int level);

// The highest frame rate at which the level admits a frame of `frame_size` macroblocks: what its macroblocks a second
// allow, or the rate to one decimal of the entries where that is higher; at most 172. 0 for a number that is no level.
double level_frame_rate_for_size(int level, int frame_size);

// Whether the picture is within the level's largest frame and its macroblocks a second.
bool level_admits_size_rate(int level, const SizeAndRate& picture);

// The lowest level that admits both the size and the rate, or 0 when there is none.
int level_for_size_rate(const SizeAndRate& wanted);

// In an interlaced frame each field is a whole number of macroblocks high.
int mb_rows(int height, int interlace_mode);
int frame_size_in_mbs(int width, int height, int interlace_mode);

}  // namespace trelvideo
