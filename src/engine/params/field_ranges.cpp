/*
 * Forces settings fields into fixed limits, driven by one table: each row names a field through a
 * pointer to member with its lowest and highest value, and the loop at the end applies the rows to
 * the record it is given. No row looks at another field, so their order does not matter. The
 * correction runs this first, because later steps use the clamped values as bounds and codes.
 * Limits that hang on other settings belong in those later steps, not in the table.
 */
#include "engine/params/field_ranges.h"

#include <algorithm>
#include <array>
#include <limits>

#include "trelvideo/settings.h"

namespace trelvideo {
namespace {

using Settings = EncoderSettings;

// As a highest value this leaves the top open: no int exceeds it, so such a row only raises
// negative values to 0.
constexpr int kUnbounded = std::numeric_limits<int>::max();
constexpr int kMaxAspectTerm = 1 << 20;
constexpr int kMaxCpbRemovalDelay = (1 << 18) - 1;  // what the picture timing SEI can carry

// Both ends are allowed values, and lowest must not exceed highest, since std::clamp is undefined
// for crossed bounds. Equal ends pin the field: a SliceMode of 2 becomes 0.
struct FieldRange {
    int Settings::*field;
    int lowest;
    int highest;
};

// A value outside its row moves to the nearest end. Codes that fall back to a default instead,
// such as Profile and Level, therefore have no row and are left to replace_unknown_codes.
// MaxIntraPeriod starts at 1 so that correct_picture_types, which allows at most MaxIntraPeriod -
// 1 B frames, gets a bound of at least 0.
constexpr auto kFieldRanges = std::to_array<FieldRange>({
    {&Settings::ChromaFormat, kMonochrome, kChroma420},
    {&Settings::EntropyMode, kCavlc, kCabac},
    {&Settings::TransformType, kTransform4x4Only, kTransform8x8Only},
    {&Settings::InterlaceMode, kProgressive, kMbaff},
    {&Settings::SliceMode, 0, 0},
    {&Settings::MaxIntraPeriod, 1, 300},
    {&Settings::BFramesReference, 0, 1},
    {&Settings::PyramidCoding, 0, 1},
    {&Settings::EnableSCD, 0, 1},
    {&Settings::AdaptiveB, 0, 1},
    {&Settings::IDRPeriod, 0, kUnbounded},
    {&Settings::RCMode, kFixedQp, kConstantBitRate},
    {&Settings::QuantI, 0, kMaxQp},
    {&Settings::QuantP, 0, kMaxQp},
    {&Settings::QuantB, 0, kMaxQp},
    {&Settings::CbOffset, -12, 12},
    {&Settings::CrOffset, -12, 12},
    {&Settings::UseNalHRD, 0, 1},
    {&Settings::UseVclHRD, 0, 1},
    {&Settings::CpbFullnessUnits, kFullnessPercent, kFullness90kHz},
    {&Settings::CpbRemovalDelay, 0, kMaxCpbRemovalDelay},
    {&Settings::MaskingType, kMaskingOff, kMaskingTexture},
    {&Settings::MaskingStrength, -100, 100},
    {&Settings::Pass, kSinglePass, kSecondPass},
    {&Settings::StatsFirstRecord, 0, kUnbounded},
    {&Settings::StatsRecordCount, 0, kUnbounded},
    {&Settings::EnableME, 0, 1},
    {&Settings::SubPelMode, 0, 2},
    {&Settings::SubBlockMode, 0, 1},
    {&Settings::WeightedPred, 0, 1},
    {&Settings::WeightedBiPred, 0, 0},
    {&Settings::SearchRange, 0, 511},
    {&Settings::MaxRefIdxL0Minus1, -1, 31},
    {&Settings::MaxRefIdxL1Minus1, -1, 31},
    {&Settings::EnableIntra_16x16, 0, 1},
    {&Settings::EnableIntra_8x8, 0, 1},
    {&Settings::EnableIntra_4x4, 0, 1},
    {&Settings::EnableInter_16x16, 0, 1},
    {&Settings::EnableInter_8x8, 0, 1},
    {&Settings::EnableInter_4x4, 0, 1},
    {&Settings::DeblockMode, kDeblockAcrossSlices, kDeblockInsideSlices},
    {&Settings::AlphaC0Offset, -6, 6},
    {&Settings::BetaOffset, -6, 6},
    {&Settings::UseScalingMatrix, 0, 0},  // the quantiser is flat, so no matrix may be signalled
    {&Settings::Lambda, 10, 150},
    {&Settings::EnableRDO, 0, 1},
    {&Settings::FastIntraDecision, 0, 1},
    {&Settings::FastInterDecision, 0, 1},
    {&Settings::FastMRME, 0, 1},
    {&Settings::FastSBME, 0, 1},
    {&Settings::HadamardTransform, 0, 1},
    {&Settings::InsaneRDO, 0, 1},
    {&Settings::QuantOptimization, 0, 2},
    {&Settings::GrainOptimization, 0, 2},
    {&Settings::FGOStrength, 0, 100},
    {&Settings::PAR_Width, -1, kMaxAspectTerm},
    {&Settings::PAR_Height, -1, kMaxAspectTerm},
    {&Settings::SAR_Width, -1, kMaxAspectTerm},
    {&Settings::SAR_Height, -1, kMaxAspectTerm},
    {&Settings::VideoFormat, TREL_VIDEO_FORMAT_COMPONENT, TREL_VIDEO_FORMAT_UNSPECIFIED},
    {&Settings::VideoFullRange, 0, 1},
    {&Settings::DenoiseStrengthY, 0, 100},
    {&Settings::DenoiseStrengthC, 0, 100},
    {&Settings::BlackLevel, 0, 255},
    {&Settings::StreamType, kStreamSlicesOnly, kStreamWithParameterSets},
    {&Settings::CpuOpt, TREL_CPU_AUTOMATIC, TREL_CPU_SSE2_AND_ABOVE},
    {&Settings::NumThreads, 0, 16},
    {&Settings::Buffering, 0, 30},
    {&Settings::CalcQuality, 0, 1},
});

}  // namespace

// Values already inside their range stay as they are, so a second run changes nothing.
void clamp_to_field_ranges(EncoderSettings& settings) {
    for (const FieldRange& range : kFieldRanges) {
        settings.*range.field = std::clamp(settings.*range.field, range.lowest, range.highest);
    }
}

}  // namespace trelvideo
