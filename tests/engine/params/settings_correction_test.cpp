/*
 * Checks how encoder settings are brought within the limits of the H.264 levels and how a level is
 * chosen for them. The correction tests overlay a few fields on a set of defaults, run
 * settings_correct once and then ask settings_check about the result, which holds the two
 * functions to the same rules. The level tests call level_needed and the limit helpers directly,
 * mostly with values just on either side of a limit. Starting from settings that are already legal
 * lets a result be put down to the fields a case changes.
 */
#include "engine/params/settings_correction.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/level_limits.h"
#include "engine/params/changes.h"
#include "engine/params/level_choice.h"
#include "engine/result.h"

namespace trelvideo::test {
namespace {

using S = EncoderSettings;

// 22 x 18 = 396 macroblocks.
constexpr PictureSize kCif = {352, 288};
// 120 x 68 = 8160 macroblocks: 1080 lines are 67.5 rows, and the half row counts as a whole one.
constexpr PictureSize kHd = {1920, 1080};

// Raw defaults are not legal yet, so the first correction is done here and its result dropped. A
// case built on this sees kSettingsChanged only for what it changed itself.
S corrected_defaults() {
    S settings;
    settings_correct(settings, kCif);
    return settings;
}

TEST(SettingsCorrection, MakesTheDefaultsLegalInOnePass) {
    // Both the settings and the size start out wrong, which shows that settings_defaults
    // overwrites them instead of filling gaps.
    S settings = changed({}, {{&S::Profile, 0}, {&S::NTSCFlag, 1}});
    PictureSize size = kHd;
    settings_defaults(settings, size);
    EXPECT_EQ(size, kCif);
    // The defaults need a correction before use: settings_check judges them without repairing
    // anything.
    EXPECT_EQ(settings_check(settings, size), kCannotFitLevel);

    EXPECT_EQ(settings_correct(settings, size), kSettingsChanged);
    // The whole structure is compared, so a correction that touches any field beyond these six
    // fails here.
    EXPECT_EQ(settings, changed({}, {{&S::Log2MaxFrameNum, 9},
                                     {&S::HssRate, 1499968},
                                     {&S::CpbFullness, 60001},
                                     {&S::EnableIntra_8x8, 0},
                                     {&S::EnableInter_8x8, 0},
                                     {&S::SEIMask, 0x33}}));
    EXPECT_EQ(settings_check(settings, size), kOk);
}

// SEIMask is derived from other settings, so a caller's value is replaced without being reported:
// the result stays kOk. A caller can't take kOk to mean that the mask it passed in was kept.
TEST(SettingsCorrection, RecomputesTheSeiMaskWithoutCountingIt) {
    S settings = changed(corrected_defaults(), {{&S::SEIMask, 0x7F}});
    EXPECT_EQ(settings_correct(settings, kCif), kOk);
    EXPECT_EQ(settings.SEIMask, 0x33);
}

TEST(SettingsCorrection, AppliesEachRuleAndSettles) {
    // Rates come out as multiples of 64 << BitRateScale and buffer sizes as multiples of 16 <<
    // CpbSizeScale, the units of the HRD syntax. An AvgBitrate of 700001 becomes 10937 x 64 =
    // 699968. With a BitRateScale of 4 the unit is 1024 and HssRate becomes 1464 x 1024 = 1499136;
    // with a CpbSizeScale of 6 the buffer becomes 976 x 1024 = 999424.
    const struct {
        const char* name;
        // A buffer far below four frames is raised: at 25 frames a second, 4 x 1499968 / 25 is
        // 239994 bits, rounded down to 14999 x 16 = 239984. One of 235008 is near enough to stay.
        // At 100 seconds a frame, four frames last 400 seconds and the rate gives way instead:
        // 720000 x 400 = 288000000 bits, the 240000 x 1200 of level 5.1.
        EngineChanges given;
        // Level 3 stores 8100 macroblocks, which is five frames of 720 x 576 with 1620 each. Level
        // 4 takes 245760 macroblocks a second, so 8160 x 60 = 489600 is halved by doubling
        // NumUnitsInTick. Level 1b, coded as 16, gives 128 x 1200 = 153600 bits a second and a
        // buffer of 350 x 1200 = 420000. A field of CIF has 9 macroblock rows, hence at most 9
        // slices.
        EngineChanges expected;
        // Rows that leave the size out get CIF. The interlaced row above level 4.1 relies on its
        // size instead of a Level: 8160 x 50 = 408000 macroblocks a second need level 4.2, where
        // interlaced coding is no longer allowed.
        PictureSize size = kCif;
    } cases[] = {
        {"unknown codes",
         {{&S::Profile, 144}, {&S::LosslessCompression, 1}, {&S::Level, 9}, {&S::POCType, 1}, {&S::SAR_IDC, 511}},
         {{&S::Profile, 77}, {&S::LosslessCompression, 0}, {&S::Level, 100}, {&S::POCType, 0}, {&S::SAR_IDC, 300}}},
        {"order count of 1seg", {{&S::VideoType, 16}, {&S::BFramesCount, 0}, {&S::POCType, 1}}, {{&S::POCType, 2}}},
        {"baseline",
         {{&S::Profile, 66},
          {&S::InterlaceMode, 2},
          {&S::FrameMBsMode, 1},
          {&S::TransformType, 1},
          {&S::ChromaFormat, 0}},
         {{&S::BFramesCount, 0},
          {&S::InterlaceMode, 0},
          {&S::FrameMBsMode, 0},
          {&S::WeightedPred, 0},
          {&S::EntropyMode, 0},
          {&S::TransformType, 0},
          {&S::ChromaFormat, 1}}},
        {"short intra period",
         {{&S::MaxIntraPeriod, 3},
          {&S::MinIntraPeriod, 9},
          {&S::BFramesCount, 3},
          {&S::BFramesReference, 1},
          {&S::PyramidCoding, 1}},
         {{&S::MinIntraPeriod, 3}, {&S::BFramesCount, 2}, {&S::PyramidCoding, 0}}},
        {"intra only",
         {{&S::MaxIntraPeriod, 1}, {&S::AdaptiveB, 1}},
         {{&S::BFramesCount, 0}, {&S::EnableSCD, 0}, {&S::AdaptiveB, 0}, {&S::NumRefFrames, 0}}},
        {"one IDR picture", {{&S::IDRPeriod, -4}}, {{&S::IDRPeriod, 0}, {&S::Log2MaxFrameNum, 16}}},
        {"huge IDR period", {{&S::IDRPeriod, INT_MAX}}, {{&S::Log2MaxFrameNum, 16}}},
        {"three plain B pictures", {{&S::BFramesCount, 3}, {&S::Log2MaxPOC, 0}}, {{&S::Log2MaxPOC, 4}}},
        {"three reference B pictures",
         {{&S::BFramesCount, 3},
          {&S::BFramesReference, 1},
          {&S::Log2MaxPOC, 4},
          {&S::NumRefFrames, 1},
          {&S::VUIFlags, 3}},
         {{&S::Log2MaxPOC, 5}, {&S::NumRefFrames, 4}, {&S::VUIFlags, 0x403}}},
        {"pyramid",
         {{&S::BFramesCount, 3}, {&S::BFramesReference, 1}, {&S::PyramidCoding, 7}, {&S::NumRefFrames, 16}},
         {{&S::PyramidCoding, 1}, {&S::NumRefFrames, 15}}},
        {"fields",
         {{&S::InterlaceMode, 1}, {&S::BFramesReference, 1}, {&S::PulldownMode, 2}, {&S::SliceArgument, 18}},
         {{&S::BFramesReference, 0}, {&S::PulldownMode, 0}, {&S::SliceArgument, 9}}},
        {"MBAFF", {{&S::InterlaceMode, 2}, {&S::PulldownMode, -1}}, {{&S::WeightedPred, 0}, {&S::PulldownMode, 6}}},
        {"fixed QP",
         {{&S::RCMode, 0}, {&S::Pass, 2}, {&S::StatsRecordCount, 5}, {&S::VideoType, 7}},
         {{&S::UseNalHRD, 0}, {&S::Pass, 0}, {&S::StatsRecordCount, 0}, {&S::SEIMask, 0x34}}},
        {"constant rate",
         {{&S::RCMode, 2}, {&S::AvgBitrate, 700001}},
         {{&S::AvgBitrate, 699968}, {&S::HssRate, 699968}}},
        {"buffer below four frames",
         {{&S::CpbSize, 100000}, {&S::CpbFullnessUnits, 1}, {&S::CpbFullness, INT_MAX}},
         {{&S::CpbSize, 239984}, {&S::CpbFullness, 239984}}},
        {"buffer nearly four frames", {{&S::CpbSize, 235008}}, {{&S::CpbSize, 235008}}},
        {"four frames fit no buffer",
         {{&S::TimeScale, 1}, {&S::NumUnitsInTick, 100}, {&S::CpbSize, INT_MAX}},
         {{&S::HssRate, 720000}}},
        {"given scales",
         {{&S::BitRateScale, 4}, {&S::CpbSizeScale, 6}},
         {{&S::HssRate, 1499136}, {&S::CpbSize, 999424}}},
        {"scales out of range",
         {{&S::BitRateScale, 16}, {&S::CpbSizeScale, -1}},
         {{&S::BitRateScale, 0}, {&S::CpbSizeScale, 0}, {&S::HssRate, 1499968}}},
        {"no time scale", {{&S::TimeScale, 0}, {&S::NumUnitsInTick, 1}}, {{&S::TimeScale, 1}}},
        {"too fast", {{&S::TimeScale, 2000}, {&S::NumUnitsInTick, 10}}, {{&S::TimeScale, 1720}}},
        {"no search",
         {{&S::SearchRange, 0}, {&S::FastMRME, 1}, {&S::FastSBME, 1}},
         {{&S::EnableME, 0}, {&S::SubPelMode, 0}, {&S::SubBlockMode, 0}, {&S::FastMRME, 0}, {&S::FastSBME, 0}}},
        {"8x8 transform only",
         {{&S::Profile, 100}, {&S::TransformType, 2}},
         {{&S::EnableIntra_16x16, 0}, {&S::EnableIntra_8x8, 1}, {&S::EnableIntra_4x4, 0}, {&S::EnableInter_4x4, 0}}},
        {"what the syntax cannot carry",
         {{&S::CpbRemovalDelay, INT_MAX},
          {&S::MaxRefIdxL0Minus1, 99},
          {&S::MaxRefIdxL1Minus1, -7},
          {&S::UseScalingMatrix, 1}},
         {{&S::CpbRemovalDelay, 262143},
          {&S::MaxRefIdxL0Minus1, 31},
          {&S::MaxRefIdxL1Minus1, 31},
          {&S::UseScalingMatrix, 0}}},
        {"rate above the level",
         {{&S::Level, 40}, {&S::TimeScale, 60}, {&S::NumUnitsInTick, 1}},
         {{&S::NumUnitsInTick, 2}},
         kHd},
        // 8160 x 27000000 / 896484 are 245760.55 macroblocks a second, beyond level 4.1; the stream carries the time
        // base, so it is compared exactly.
        {"rate a fraction of a macroblock above the level",
         {{&S::Level, 41}, {&S::TimeScale, 27000000}, {&S::NumUnitsInTick, 896484}},
         {{&S::NumUnitsInTick, 896485}},
         kHd},
        {"references above the level",
         {{&S::Level, 30}, {&S::NumRefFrames, 16}},
         {{&S::NumRefFrames, 5}, {&S::SearchRange, 255}},
         {720, 576}},
        {"level 1b",
         {{&S::Level, 16}, {&S::TimeScale, 15}, {&S::NumUnitsInTick, 1}, {&S::CpbFullness, 1}},
         {{&S::Level, 16}, {&S::AvgBitrate, 153600}, {&S::HssRate, 153600}, {&S::CpbSize, 420000}},
         {176, 144}},
        {"interlaced below level 2.1",
         {{&S::Level, 20}, {&S::InterlaceMode, 1}, {&S::SearchRange, 64}},
         {{&S::InterlaceMode, 0}}},
        {"interlaced above level 4.1",
         {{&S::InterlaceMode, 1}, {&S::TimeScale, 50}, {&S::NumUnitsInTick, 1}},
         {{&S::InterlaceMode, 0}},
         kHd},
        {"pairs below level 2.1",
         {{&S::Level, 20}, {&S::FrameMBsMode, 1}, {&S::SearchRange, 64}},
         {{&S::FrameMBsMode, 0}}},
        {"pairs above level 4.1", {{&S::Level, 42}, {&S::FrameMBsMode, 1}}, {{&S::FrameMBsMode, 0}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        S settings = changed(corrected_defaults(), test.given);
        EXPECT_EQ(settings_correct(settings, test.size), kSettingsChanged);
        // Only the listed fields are compared. A row may therefore list a field with its given
        // value, such as CpbSize 235008, to assert that it's kept, while a side effect on an
        // unlisted field goes unnoticed unless settings_check objects.
        for (const EngineChange& expected : test.expected) EXPECT_EQ(settings.*expected.field, expected.value);
        // One pass has to be enough: a rule that undoes the work of an earlier one would show up
        // here.
        EXPECT_EQ(settings_check(settings, test.size), kOk);
    }
}

// Size and level can't be traded against each other when both are given: 8160 macroblocks don't
// fit the 1620 of level 3. A NumUnitsInTick of 0 is refused too, although a TimeScale of 0 is
// corrected to 1. In the row with one reference left, level 1.1 stores 900 macroblocks, two CIF
// frames, and pyramid coding takes one of them.
TEST(SettingsCorrection, RefusesWhatCannotBeFitted) {
    const struct {
        EngineChanges given;
        // INT_MAX on both sides gives a macroblock count far beyond 32 bits, which must end in a
        // refusal and not wrap round to a small picture.
        PictureSize size;
    } cases[] = {
        {{{&S::Level, 30}}, kHd},  // too large
        // 256 and 99 macroblocks in a row, longer than Sqrt(8 x MaxFS) allows (H.264 A.3.1), though few enough.
        {{{&S::Level, 31}}, {4096, 16}},
        {{{&S::Level, 21}, {&S::SearchRange, 127}}, {16, 1584}},
        {{{&S::Level, 11}, {&S::BFramesCount, 3}, {&S::BFramesReference, 1}, {&S::PyramidCoding, 1}},
         kCif},  // one reference left
        {{{&S::NumUnitsInTick, 0}}, kCif},
        {{}, {0, 288}},
        {{}, {352, -1}},
        {{}, {INT_MAX, INT_MAX}},
    };
    for (const auto& test : cases) {
        S settings = changed({}, test.given);
        EXPECT_EQ(settings_correct(settings, test.size), kCannotFitLevel);
        // A refused correction may not leave settings behind that pass the check.
        EXPECT_EQ(settings_check(settings, test.size), kCannotFitLevel);
    }
}

TEST(LevelChoice, TakesTheLowestLevelThatAdmitsEverything) {
    // The default search range alone demands level 3.1. Cutting it to 127 lets the other limits
    // decide in the lines below.
    const S near = changed(corrected_defaults(), {{&S::SearchRange, 127}});
    EXPECT_EQ(level_needed(corrected_defaults(), kCif), 31);
    EXPECT_EQ(level_needed(near, kCif), 20);
    EXPECT_EQ(level_needed(changed(near, {{&S::RCMode, 0}}), kCif), 13);
    // Level 1.3 allows 768 x 1200 = 921600 bits a second for the NAL HRD but 768 x 1000 = 768000
    // for the VCL HRD, so 900000 fits the first and needs level 2 with the second. At a fixed QP
    // the rate doesn't count at all.
    EXPECT_EQ(level_needed(changed(near, {{&S::HssRate, 900000}}), kCif), 13);
    EXPECT_EQ(level_needed(changed(near, {{&S::HssRate, 900000}, {&S::UseVclHRD, 1}}), kCif), 20);
    EXPECT_EQ(level_needed(changed(near, {{&S::InterlaceMode, 2}}), kCif), 21);
    EXPECT_EQ(level_needed(changed(near, {{&S::FrameMBsMode, 1}}), kCif), 21);
    // 256 x 150 = 38400 macroblocks exceed the 36864 of level 5.1, so this is the fallback and not
    // a fit.
    EXPECT_EQ(level_needed(near, {4096, 2400}), 51);
}

// Neither side may be longer than Sqrt(8 x MaxFS) macroblocks (H.264 A.3.1), and the macroblocks a second at the time
// base's rate are held to MaxMBPS exactly. What no level admits is labelled level 5.1.
TEST(LevelChoice, HoldsTheSidesAndTheExactRate) {
    const S near = changed(corrected_defaults(), {{&S::SearchRange, 127}});
    // 99 macroblocks in a row are too long for level 2.1, whose side is 79, and fit level 2.2 with
    // 113. The 256 of the 4096 wide picture are exactly the side of level 4.
    EXPECT_EQ(level_needed(near, {1584, 16}), 22);
    EXPECT_EQ(level_needed(near, {16, 1584}), 22);
    EXPECT_EQ(level_needed(near, {4096, 16}), 40);
    // The side is that of the frame: measured by the field, with half as many rows, level 2.1
    // would do.
    EXPECT_EQ(level_needed(changed(near, {{&S::InterlaceMode, 1}}), {16, 1584}), 22);
    // 544 macroblocks are one more than level 5.1 allows, so here too 51 is only the label.
    EXPECT_EQ(level_needed(near, {8704, 16}), 51);
    const S hd = changed(corrected_defaults(), {{&S::TimeScale, 27000000}, {&S::NumUnitsInTick, 896485}});
    EXPECT_EQ(level_needed(hd, kHd), 40);
    // Level 4.1 has the same macroblock rate as level 4, so a tick one unit too short skips it and
    // lands on 4.2.
    EXPECT_EQ(level_needed(changed(hd, {{&S::NumUnitsInTick, 896484}}), kHd), 42);
    const LevelLimits& level_40 = kLevelLimits[level_index(40)];
    // 8160 x 27000000 / 245760 is 896484.375, and the tick is rounded up so that the rate stays
    // within the limit. A tick that already fits is returned unchanged.
    EXPECT_EQ(tick_within_mb_rate(level_40, 8160, 27000000, 896484), 896485);
    EXPECT_EQ(tick_within_mb_rate(level_40, 8160, 27000000, 896485), 896485);
    EXPECT_EQ(tick_within_mb_rate(kLevelLimits[level_index(42)], 8704, 60, 1), 1);
}

// A row's sides follow from its MaxFS wherever the row is made: the largest whole number whose square is at most
// 8 x MaxFS, up to the largest MaxFS there can be. Rates are compared exactly, 172 frames a second included.
TEST(LevelChoice, DerivesTheSidesOfAnyRowAndHoldsTheRateTo172) {
    struct Case {
        int max_fs;
        int side;
    };
    // 8 x 99 = 792 lies between 28 and 29 squared, hence 28. For INT_MAX, 8 x MaxFS needs more
    // than 32 bits and is just short of 131072 squared.
    constexpr Case kCases[] = {{8, 8}, {99, 28}, {8192, 256}, {36864, 543}, {INT_MAX, 131071}};
    for (const Case& c : kCases) {
        LevelLimits row = kLevelLimits.back();
        row.max_fs = c.max_fs;
        EXPECT_EQ(max_side(row), c.side) << c.max_fs;
        // Strips one macroblock wide keep the area small, so from 99 upwards it's the side alone
        // that turns the longer strip away.
        EXPECT_TRUE(admits_frame(row, c.side, 1)) << c.max_fs;
        EXPECT_FALSE(admits_frame(row, 1, c.side + 1)) << c.max_fs;
    }
    EXPECT_TRUE(admits_frame_rate(172, 1));
    EXPECT_FALSE(admits_frame_rate(173, 1));
    EXPECT_TRUE(admits_frame_rate(27000000, 156977));  // 171.9997 frames a second
    EXPECT_FALSE(admits_frame_rate(27000000, 156976));
    // This tick times 172 is 2147483812, beyond INT_MAX, so the comparison has to be made in more
    // than 32 bits.
    EXPECT_TRUE(admits_frame_rate(INT_MAX, INT_MAX / 172 + 1));
    // The shortest tick is TimeScale / 172 rounded up: 27000000 / 172 is 156976.74, hence 156977.
    EXPECT_EQ(shortest_tick(27000000), 156977);
    EXPECT_EQ(shortest_tick(172), 1);
    EXPECT_EQ(shortest_tick(INT_MAX), INT_MAX / 172 + 1);
}

}  // namespace
}  // namespace trelvideo::test
