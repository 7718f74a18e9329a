#pragma once

#include <cstdint>
#include <span>

#include "core/level_limits.h"

namespace trelvideo {

// The level limits that presets and validation go by, in the units of the host's settings: those of the engine's
// H.264 Table A-1 in core/level_limits.h.

inline constexpr int kMinPictureSide = 16;
inline constexpr int kMaxPictureWidth = 4096;
inline constexpr int kMaxPictureHeight = 2304;

inline constexpr int kHighestLevel = kLevelLimits.back().level_idc;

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
    return capped_frame_rate(static_cast<double>(tenths) / 10);
}

// By rising size, up to the level's largest; empty for a number that is no level.
std::span<const SizeAndRate> level_frame_rates(int level);

// The highest frame rate at which the level's macroblocks a second admit a frame of `frame_size` macroblocks, at most
// 172. 0 for a number that is no level.
double level_frame_rate_for_size(int level, int frame_size);

// A frame as the stream codes it, in macroblocks, and the time base that the stream carries.
struct CodedPicture {
    int width;
    int height;  // FrameHeightInMbs: in whole macroblock pairs where the frame may hold fields
    int time_scale;
    int num_units_in_tick;  // a frame lasts num_units_in_tick / time_scale seconds
};

// Whether the level's macroblocks a second admit frames of `frame_size` macroblocks at time_scale / num_units_in_tick
// frames a second, compared exactly; the rate is also at most 172.
bool level_admits_rate(int level, int frame_size, int time_scale, int num_units_in_tick);

// Whether the level admits the frame, both its sides, and its rate.
bool level_admits_picture(int level, const CodedPicture& picture);

// The lowest level that admits the picture, or 0 when there is none.
int level_for_picture(const CodedPicture& picture);

// The longest side, width or frame height, in macroblocks; 0 for a number that is no level.
int level_max_side(int level);

// The num_units_in_tick at which the level admits the rate of frames of `frame_size` macroblocks on `time_scale`: the
// given one where it does, otherwise the shortest longer one.
int level_tick_within(int level, int frame_size, int time_scale, int num_units_in_tick);

// In an interlaced frame each field is a whole number of macroblocks high.
int mb_rows(int height, int interlace_mode);
int frame_size_in_mbs(int width, int height, int interlace_mode);

}  // namespace trelvideo
