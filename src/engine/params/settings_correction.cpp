#include "engine/params/settings_correction.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/arithmetic.h"
#include "core/level_limits.h"
#include "core/parameter_sets.h"
#include "core/video_type.h"
#include "engine/params/counter_sizes.h"
#include "engine/params/field_ranges.h"
#include "engine/params/hrd_units.h"
#include "engine/params/level_choice.h"
#include "engine/result.h"

namespace trelvideo {
namespace {

using Settings = EncoderSettings;

constexpr int kMaxPictureSide = 16384;  // far beyond every level; the size of a padded plane still fits an int
constexpr int kMaxBFrames = 3;
constexpr int kPocTypeFromFrameNum = 2;

// Unlike std::clamp this takes bounds that cross, which a record of wild values can produce.
void clamp_field(int& field, int lowest, int highest) {
    field = field < lowest ? lowest : std::min(field, highest);
}

bool uses_hrd(const Settings& settings) {
    return settings.UseNalHRD || settings.UseVclHRD;
}

// Unusable codes fall back to a default, not to the nearest usable one.
void replace_unknown_codes(Settings& settings) {
    if (settings.Profile != kProfileBaseline && settings.Profile != kProfileHigh) settings.Profile = kProfileMain;
    if (level_index(settings.Level) < 0) settings.Level = kLevelAutomatic;
    if (settings.POCType != 0 && settings.POCType != kPocTypeFromFrameNum) {
        settings.POCType = is_1seg_broadcast(settings.VideoType) ? kPocTypeFromFrameNum : 0;
    }
    if (!is_hrd_scale(settings.BitRateScale)) settings.BitRateScale = 0;
    if (!is_hrd_scale(settings.CpbSizeScale)) settings.CpbSizeScale = 0;
    // aspect_ratio_idc has 8 bits, and only 255 is followed by a ratio (H.264 E.1.1).
    const bool sar_code = settings.SAR_IDC >= 0 && settings.SAR_IDC <= kExtendedSar;
    if (!sar_code && settings.SAR_IDC != kSarAutomatic) settings.SAR_IDC = kSarAutomatic;
}

void apply_profile_restrictions(Settings& settings) {
    settings.LosslessCompression = 0;
    if (settings.Profile != kProfileHigh) {
        settings.ChromaFormat = kChroma420;
        settings.TransformType = kTransform4x4Only;
    }
    if (settings.Profile == kProfileBaseline) {
        settings.BFramesCount = 0;
        settings.InterlaceMode = kProgressive;
        settings.FrameMBsMode = 0;
        settings.WeightedPred = 0;
        settings.EntropyMode = kCavlc;
    }
}

void correct_timing(Settings& settings) {
    clamp_field(settings.TimeScale, 1, saturate_to_int(fastest_time_scale(settings.NumUnitsInTick)));
    const int highest_pulldown = settings.InterlaceMode == kFieldPictures ? kPulldownNone : kPulldownByHost;
    if (settings.PulldownMode < 0 || settings.PulldownMode > highest_pulldown) settings.PulldownMode = highest_pulldown;
}

void correct_picture_types(Settings& settings) {
    clamp_field(settings.MinIntraPeriod, 1, settings.MaxIntraPeriod);
    clamp_field(settings.BFramesCount, 0, std::min(settings.MaxIntraPeriod - 1, kMaxBFrames));
    if (settings.BFramesCount == 0 || settings.InterlaceMode != kProgressive) settings.BFramesReference = 0;
    if (settings.BFramesCount < kMaxBFrames || !settings.BFramesReference) settings.PyramidCoding = 0;
    if (settings.MaxIntraPeriod == 1) settings.EnableSCD = 0;
    if (settings.BFramesCount == 0 || !settings.EnableSCD) settings.AdaptiveB = 0;
    if (settings.BFramesReference && settings.VUIFlags != 0) settings.VUIFlags |= int{TREL_VUI_BITSTREAM_RESTRICTION};
}

void correct_picture_counters(Settings& settings) {
    // A decoder derives the order count from that of the last reference picture (H.264 8.2.1.1). When that is a B
    // picture, the next anchor lies further ahead than one anchor distance.
    const int reach = settings.BFramesCount + 1 + settings.BFramesReference;
    clamp_field(settings.Log2MaxPOC, min_poc_bits(reach), kMaxCounterBits);
    clamp_field(settings.Log2MaxFrameNum, min_frame_num_bits(settings.MaxIntraPeriod, settings.IDRPeriod),
                kMaxCounterBits);
    if (settings.BFramesCount > 0) settings.POCType = 0;
}

void correct_rate_control(Settings& settings) {
    clamp_field(settings.QuantMin, 0, settings.QuantMax);
    clamp_field(settings.QuantMax, settings.QuantMin, kMaxQp);
    if (settings.RCMode == kFixedQp) {
        settings.Pass = kSinglePass;
        settings.UseNalHRD = settings.UseVclHRD = 0;
    }
    if (settings.Pass != kSecondPass) settings.StatsFirstRecord = settings.StatsRecordCount = 0;
}

int lowest_bit_rate(const Settings& settings) {
    return settings.RCMode == kFixedQp ? 0 : kMinBitRate;
}

// Here and for the buffer the highest level sets the bound; the level asked for comes last of all.
void correct_bit_rates(Settings& settings) {
    const int highest = kLevelLimits.back().max_br * bit_rate_factor(settings);
    clamp_field(settings.AvgBitrate, lowest_bit_rate(settings), highest);
    clamp_field(settings.HssRate, settings.AvgBitrate, highest);
}

// With an HRD the buffer must hold about four frames at the peak rate. Where no buffer can, the rates give way.
void correct_buffer_size(Settings& settings) {
    const int largest = kLevelLimits.back().max_cpb * bit_rate_factor(settings);
    clamp_field(settings.CpbSize, uses_hrd(settings) ? 0 : lowest_bit_rate(settings), largest);
    if (!uses_hrd(settings)) return;

    const std::int64_t need = min_cpb_size(settings.HssRate, settings.TimeScale, settings.NumUnitsInTick);
    if (need > largest) {
        const int rate = max_rate_for_cpb(largest, settings.TimeScale, settings.NumUnitsInTick);
        settings.AvgBitrate = std::min(settings.AvgBitrate, rate);
        settings.HssRate = std::min(settings.HssRate, rate);
    } else if (falls_short(settings.CpbSize, need)) {
        settings.CpbSize = static_cast<int>(need);
    }
}

void round_to_hrd_units(Settings& settings) {
    const bool constant_rate = settings.RCMode == kConstantBitRate;
    if (constant_rate) settings.HssRate = settings.AvgBitrate;
    if (!uses_hrd(settings)) return;
    settings.HssRate = hrd_bit_rate(settings.HssRate, settings.BitRateScale).value();
    settings.AvgBitrate = constant_rate ? settings.HssRate : std::min(settings.AvgBitrate, settings.HssRate);
    settings.CpbSize = hrd_cpb_size(settings.CpbSize, settings.CpbSizeScale).value();
}

// A full buffer in the unit of the fullness settings.
int full_buffer(const Settings& settings) {
    switch (settings.CpbFullnessUnits) {
        case kFullnessPercent: return 100;
        case kFullnessBits: return settings.CpbSize;
        default: return truncate_to_int(settings.CpbSize * double{kHrdClockRate} / settings.HssRate);
    }
}

void correct_buffer_fullness(Settings& settings) {
    if (settings.RCMode == kFixedQp) return;
    clamp_field(settings.CpbFullness, 1, full_buffer(settings));
    clamp_field(settings.CpbFullnessTarget, 0, full_buffer(settings));
}

int reference_frames_needed(const Settings& settings) {
    if (settings.PyramidCoding) return settings.BFramesCount / 2 + 2;
    if (settings.BFramesReference) return settings.BFramesCount + 1;
    return settings.BFramesCount > 0 ? 2 : 1;
}

// A pyramid takes one frame of the decoded picture buffer besides the references.
void correct_references(Settings& settings) {
    if (settings.MaxIntraPeriod == 1) {
        settings.NumRefFrames = 0;
    } else {
        clamp_field(settings.NumRefFrames, reference_frames_needed(settings), kMaxDpbFrames - settings.PyramidCoding);
    }
    settings.MaxRefIdxL1Minus1 = std::max(settings.MaxRefIdxL1Minus1, settings.MaxRefIdxL0Minus1);
    if (settings.InterlaceMode == kMbaff) settings.WeightedPred = 0;
}

void correct_motion_search(Settings& settings) {
    if (settings.SearchRange == 0) settings.EnableME = 0;
    if (!settings.EnableME) settings.SubPelMode = settings.SubBlockMode = settings.FastMRME = 0;
    if (!settings.SubBlockMode) settings.FastSBME = 0;
}

void match_modes_to_transform(Settings& settings) {
    const bool only_8x8 = settings.TransformType == kTransform8x8Only;
    if (settings.TransformType == kTransform4x4Only) settings.EnableIntra_8x8 = settings.EnableInter_8x8 = 0;
    if (only_8x8) {
        settings.EnableIntra_16x16 = settings.EnableInter_16x16 = 0;
        settings.EnableIntra_4x4 = settings.EnableInter_4x4 = 0;
    }
    if (!settings.EnableIntra_16x16 && !settings.EnableIntra_8x8 && !settings.EnableIntra_4x4) {
        (only_8x8 ? settings.EnableIntra_8x8 : settings.EnableIntra_16x16) = 1;
    }
}

// Each step relies on what the earlier ones leave.
constexpr std::array kCorrectionSteps = {
    clamp_to_field_ranges, replace_unknown_codes,    apply_profile_restrictions, correct_timing,
    correct_picture_types, correct_picture_counters, correct_rate_control,       correct_bit_rates,
    correct_buffer_size,   round_to_hrd_units,       correct_buffer_fullness,    correct_references,
    correct_motion_search, match_modes_to_transform,
};

// A slice is at least one row of macroblocks, or of macroblock pairs in an interlaced frame.
void correct_slice_count(Settings& settings, const PictureSize& size) {
    const int rows = frame_mb_rows(settings, size);
    clamp_field(settings.SliceArgument, 0, settings.InterlaceMode == kProgressive ? rows : rows / 2);
}

int allowed_sei_messages(const Settings& settings) {
    int mask = kSeiUserDataRegistered | kSeiUserDataUnregistered;
    if (uses_hrd(settings)) mask |= kSeiBufferingPeriod | kSeiPictureTiming;
    if (has_dvd_pan_scan(settings.VideoType)) mask |= kSeiPanScan;
    return mask;
}

bool is_picture_side(int samples) {
    return samples >= 1 && samples <= kMaxPictureSide;
}

}  // namespace

void settings_defaults(EncoderSettings& settings, PictureSize& size) {
    settings = {};
    size = {};
}

int settings_correct(EncoderSettings& settings, const PictureSize& size) {
    if (settings.NumUnitsInTick < 1 || !is_picture_side(size.Width) || !is_picture_side(size.Height)) {
        return kCannotFitLevel;
    }
    // Changes are noted step by step: steps that undo each other show a record that cannot be made consistent.
    bool changed = false;
    const auto take_step = [&](auto step) {
        const Settings before = settings;
        step(settings);
        changed = changed || settings != before;
    };
    std::ranges::for_each(kCorrectionSteps, take_step);
    take_step([&size](Settings& record) { correct_slice_count(record, size); });
    settings.SEIMask = allowed_sei_messages(settings);

    const int level_result = check_level(settings, size);
    return level_result == kOk && changed ? kSettingsChanged : level_result;
}

int settings_check(const EncoderSettings& settings, const PictureSize& size) {
    EncoderSettings copy = settings;
    return settings_correct(copy, size) == kOk ? kOk : kCannotFitLevel;
}

}  // namespace trelvideo
