#pragma once

#include "trelvideo/settings.h"

namespace trelvideo {

// The clock of the time bases that the library makes itself, in Hz.
inline constexpr int kDefaultTimeScale = 27000000;

inline constexpr double kPalFrameRate = 25.0;
inline constexpr double kNtscFrameRate = 30000.0 / 1001;

// Snaps a rounded rate to the exact broadcast rate and makes frame_rate and the time base agree. A frame_rate that is
// not a positive finite number follows the time base; otherwise the time base follows it, within the ranges of its
// terms. Normalising twice changes nothing.
void normalize_frame_rate(trelVideoSettings& settings);

// Only the second half of that.
void reconcile_time_base(trelVideoSettings& settings);

// The fastest rate up to `highest` that the normalisation keeps for the video type: `highest` itself, but for 1seg
// one of the rates that the service allows.
double allowed_rate_up_to(int video_type, double highest);

// Sets frame_rate, and the time base that the normalisation gives it.
void set_frame_rate(trelVideoSettings& settings, double rate);

// The clock of the time base that the normalisation gives a rate, which may be below 1 Hz.
int time_scale_for(double rate);

// Sets the time base, and frame_rate from it. `num_units_in_tick` must be positive.
void set_time_base(trelVideoSettings& settings, int time_scale, int num_units_in_tick);

// Rates are compared in whole hundredths of a frame per second.
int rate_in_hundredths(double rate);
// 0 when num_units_in_tick is not positive.
int time_base_in_hundredths(const trelVideoSettings& settings);

// TREL_FPS_*, which is the frame_rate_code of MPEG video.
int frame_rate_code(double rate);

// `video_format` itself, unless it is TREL_VIDEO_FORMAT_AUTOMATIC.
int default_video_format(int video_format, double frame_rate, int height);

}  // namespace trelvideo
