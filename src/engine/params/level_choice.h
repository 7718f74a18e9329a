#pragma once

#include <cstdint>

#include "core/encoder_settings.h"
#include "core/level_limits.h"

namespace trelvideo {

// Bytes of one 4:2:0 macroblock in the decoded picture buffer, and the most frames that buffer may hold.
inline constexpr int kMbBytes = 384;
inline constexpr int kMaxDpbFrames = 16;

// Sorts levels: 1b comes between 1 and 1.1, and the automatic level after all others.
constexpr std::int64_t level_order(int level) {
    constexpr int kBetween1And11 = 21;
    return level == kLevel1b ? kBetween1And11 : std::int64_t{2} * level;
}

// Levels 2.1 to 4.1 allow frame_mbs_only_flag 0 (H.264 Table A-4).
inline constexpr int kLowestInterlacedLevel = 21;
inline constexpr int kHighestInterlacedLevel = 41;

// The row of kLevelLimits, or -1 for a number that is no level.
int level_index(int level_idc);

// What turns a level's max_br and max_cpb into bits (H.264 Table A-2).
int bit_rate_factor(const EncoderSettings& settings);

// frame_mbs_only_flag. Without it the frame is a whole number of macroblock pairs high.
bool has_frame_mbs_only(const EncoderSettings& settings);

// The coded frame, in macroblocks.
int frame_mb_columns(const PictureSize& size);
int frame_mb_rows(const EncoderSettings& settings, const PictureSize& size);
int frame_mb_count(const EncoderSettings& settings, const PictureSize& size);

// The time base's num_units_in_tick at which the level's MaxMBPS admits pictures of `mb_count` macroblocks, as
// admits_mb_rate compares it: the given one where it does already, otherwise the shortest longer one that does.
int tick_within_mb_rate(const LevelLimits& level, int mb_count, int time_scale, int num_units_in_tick);

// The lowest level that admits the settings, the picture's sides included; the highest level when none does.
int level_needed(const EncoderSettings& settings, const PictureSize& size);

// The last step of the correction: lowers what an explicit level does not admit, and drops interlacing where the level
// forbids it. Gives kOk, kSettingsChanged or kCannotFitLevel, which is also the answer to a frame that is larger than
// the level or has a side longer than it allows.
int check_level(EncoderSettings& settings, const PictureSize& size);

}  // namespace trelvideo
