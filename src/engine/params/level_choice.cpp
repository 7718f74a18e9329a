/*
 * Finds the lowest level whose limits a record meets, and lowers the record where an explicit
 * level is too small for it. check_level leads: level_needed walks kLevelLimits, and only when the
 * level asked for sorts below its answer does fit_to_level cut frame rate, reference frames, bit
 * rates and search range. The picture size is never changed, so a frame too large for the level
 * ends in kCannotFitLevel. Testing and fitting share the same macroblock counts, which depend on
 * the interlacing fields.
 */
#include "engine/params/level_choice.h"

#include <algorithm>

#include "core/arithmetic.h"
#include "core/level_limits.h"
#include "core/plane.h"
#include "engine/params/settings_correction.h"
#include "engine/result.h"

namespace trelvideo {
namespace {

std::int64_t dpb_bytes(const EncoderSettings& settings, int mb_count) {
    const int frames = std::min(settings.NumRefFrames + settings.PyramidCoding, kMaxDpbFrames);
    return std::int64_t{frames} * mb_count * kMbBytes;
}

bool admits_picture(const LevelLimits& level, const EncoderSettings& settings, const PictureSize& size) {
    return admits_frame(level, frame_mb_columns(size), frame_mb_rows(settings, size));
}

// A fixed quantiser has no target rate, so its peak counts as 0 and passes the rate limit.
bool admits(const LevelLimits& level, const EncoderSettings& settings, const PictureSize& size) {
    const int factor = bit_rate_factor(settings);
    const int peak_rate = settings.RCMode == kFixedQp ? 0 : std::max(settings.AvgBitrate, settings.HssRate);
    const int mb_count = frame_mb_count(settings, size);
    return admits_picture(level, settings, size) &&
           admits_mb_rate(level, mb_count, settings.TimeScale, settings.NumUnitsInTick) &&
           dpb_bytes(settings, mb_count) <= level.max_dpb_bytes && settings.CpbSize <= level.max_cpb * factor &&
           peak_rate <= level.max_br * factor && settings.SearchRange <= level.max_vmv_r;
}

// Both fields must be cleared, since has_frame_mbs_only reads both.
void drop_interlacing(EncoderSettings& settings) {
    settings.InterlaceMode = kProgressive;
    settings.FrameMBsMode = 0;
}

// Lowers the frame rate just enough.
void fit_frame_rate(EncoderSettings& settings, const LevelLimits& level, int mb_count) {
    // The time scale stays and the tick grows, so each picture lasts longer.
    settings.NumUnitsInTick = tick_within_mb_rate(level, mb_count, settings.TimeScale, settings.NumUnitsInTick);
}

// False when too few reference frames remain for the picture types.
bool fit_reference_frames(EncoderSettings& settings, const LevelLimits& level, int mb_count) {
    if (dpb_bytes(settings, mb_count) <= level.max_dpb_bytes) return true;
    // With 12,582,912 bytes and 8160 macroblocks of 384 bytes, 4 frames fit, which leaves 3
    // references beside a pyramid.
    settings.NumRefFrames = level.max_dpb_bytes / (mb_count * kMbBytes) - settings.PyramidCoding;
    // The minimum is one reference when the intra period exceeds 1, and one more with B frames.
    return settings.NumRefFrames >= (settings.BFramesCount > 0) + (settings.MaxIntraPeriod > 1);
}

void fit_rates(EncoderSettings& settings, const LevelLimits& level) {
    if (settings.RCMode == kFixedQp) return;
    const int factor = bit_rate_factor(settings);
    settings.AvgBitrate = std::min(settings.AvgBitrate, level.max_br * factor);
    settings.HssRate = std::min(settings.HssRate, level.max_br * factor);
    settings.CpbSize = std::min(settings.CpbSize, level.max_cpb * factor);
}

// Runs only for an explicit level, because check_level takes the automatic one as equal to what is
// needed. mb_count is taken while the frame may still be interlaced; dropping interlacing never
// adds rows, so the limits met here still hold afterwards.
int fit_to_level(EncoderSettings& settings, const PictureSize& size) {
    const LevelLimits& level = kLevelLimits[level_index(settings.Level)];
    if (!admits_picture(level, settings, size)) return kCannotFitLevel;
    const int mb_count = frame_mb_count(settings, size);
    fit_frame_rate(settings, level, mb_count);
    if (!fit_reference_frames(settings, level, mb_count)) return kCannotFitLevel;
    fit_rates(settings, level);
    settings.SearchRange = std::min(settings.SearchRange, level.max_vmv_r);
    if (level.level_idc < kLowestInterlacedLevel) drop_interlacing(settings);
    return kSettingsChanged;
}

}  // namespace

// Without the early return, a tick longer than necessary would be shortened. Otherwise the
// division rounds up: 8160 macroblocks at time scale 50 under a limit of 245,760 give 408,000 /
// 245,760, so 2.
int tick_within_mb_rate(const LevelLimits& level, int mb_count, int time_scale, int num_units_in_tick) {
    if (admits_mb_rate(level, mb_count, time_scale, num_units_in_tick)) return num_units_in_tick;
    const std::int64_t mb_ticks = std::int64_t{time_scale} * mb_count;  // macroblocks a second, times the tick
    return saturate_to_int((mb_ticks + level.max_mbps - 1) / level.max_mbps);
}

int level_index(int level_idc) {
    const auto row = std::ranges::find(kLevelLimits, level_idc, &LevelLimits::level_idc);
    return row == kLevelLimits.end() ? -1 : static_cast<int>(row - kLevelLimits.begin());
}

// The VCL factor wins when both HRDs are on; it is the smaller, so the limit then suits either.
// With no HRD the NAL factor applies.
int bit_rate_factor(const EncoderSettings& settings) {
    struct Factors {
        int vcl;
        int nal;
    };
    constexpr Factors kBelowHigh = {1000, 1200};
    constexpr Factors kHigh = {1250, 1500};
    const Factors factors = settings.Profile == kProfileHigh ? kHigh : kBelowHigh;
    return settings.UseVclHRD ? factors.vcl : factors.nal;
}

bool has_frame_mbs_only(const EncoderSettings& settings) {
    return settings.InterlaceMode == kProgressive && !settings.FrameMBsMode;
}

int frame_mb_columns(const PictureSize& size) {
    return round_up(size.Width, kMbSize) / kMbSize;
}

// A height of 720 gives 45 rows, or 46 when rows must come in pairs.
int frame_mb_rows(const EncoderSettings& settings, const PictureSize& size) {
    return round_up(size.Height, has_frame_mbs_only(settings) ? kMbSize : 2 * kMbSize) / kMbSize;
}

int frame_mb_count(const EncoderSettings& settings, const PictureSize& size) {
    return frame_mb_columns(size) * frame_mb_rows(settings, size);
}

// Depends on kLevelLimits being sorted upwards, as the first row that admits the record wins.
int level_needed(const EncoderSettings& settings, const PictureSize& size) {
    for (const LevelLimits& level : kLevelLimits) {
        if (!has_frame_mbs_only(settings) && level.level_idc < kLowestInterlacedLevel) continue;
        if (admits(level, settings, size)) return level.level_idc;
    }
    return kLevelLimits.back().level_idc;
}

int check_level(EncoderSettings& settings, const PictureSize& size) {
    const int needed = level_needed(settings, size);
    // At the automatic level a picture beyond every level is labelled with the highest, as level_needed gives it.
    const int level = settings.Level == kLevelAutomatic ? needed : settings.Level;
    const int result = level_order(level) < level_order(needed) ? fit_to_level(settings, size) : kOk;
    // Interlacing above level 4.1 is dropped below. Under level 2.1 fit_to_level has already
    // dropped it, because level_needed never answers an interlaced record with so low a level.
    if (result == kCannotFitLevel || has_frame_mbs_only(settings) || level <= kHighestInterlacedLevel) return result;
    drop_interlacing(settings);
    return kSettingsChanged;
}

}  // namespace trelvideo
