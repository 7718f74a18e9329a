/*
 * Checks how a settings record is recoded into the engine's own parameters. Each table case starts
 * from the same DVD preset, changes a few fields, translates the record and compares only the
 * engine fields it names. The cases cover changes of numbering and of units and inverted switches,
 * as well as extreme integers, which have to saturate instead of wrapping. A second test covers
 * the VCL HRD switch, which needs two flags together.
 */
#include "api/settings/translation.h"

#include <gtest/gtest.h>

#include <climits>

#include "api/settings/records.h"
#include "engine/params/changes.h"

namespace trelvideo::test {
namespace {

using A = trelVideoSettings;
using E = EncoderSettings;

EncoderSettings translated(const trelVideoSettings& settings) {
    EncoderSettings engine;
    settings_to_engine_params(settings, engine);
    return engine;
}

TEST(Translation, RecodesTheFields) {
    // The preset's fullness and target are 10 and 100, as the ticks row shows by passing them on.
    // Percent and bits are turned round: 100 - 10 = 90, and 800000 - 10 = 799990. With percent the
    // buffer is counted in bytes, hence 1750000 * 8 = 14000000. A picture offset of 3 doubles to 6
    // fields; pulldown sums the alternating field counts instead, 2 + 3 + 2 = 7 or 3 + 2 + 3 = 8,
    // and twice as much in the frame modes, 14 and 16. A negative offset stays as given.
    const struct {
        const char* name;
        ApiChanges given;
        EngineChanges expected;
    } cases[] = {
        {"preset",
         {},
         {{&E::Profile, 77},
          {&E::TransformType, 0},
          {&E::RCMode, 1},
          {&E::BFramesCount, 1},
          {&E::MaxRefIdxL0Minus1, -1},
          {&E::TopFieldFirst, 1},
          {&E::DeblockMode, 0},
          {&E::InsaneRDO, 0},
          {&E::UseVclHRD, 0}}},
        {"high",
         {{&A::profile_id, 3}, {&A::level_id, 0}},
         {{&E::Profile, 100}, {&E::TransformType, 1}, {&E::Level, 100}}},
        {"unsupported profile", {{&A::profile_id, 4}}, {{&E::Profile, 777}}},
        {"constant rate", {{&A::bit_rate_mode, 0}}, {{&E::RCMode, 2}}},
        {"unknown rate mode", {{&A::bit_rate_mode, 7}}, {{&E::RCMode, 0}}},
        {"switches",
         {{&A::field_order, 1}, {&A::use_deblocking_filter, 0}, {&A::fast_rd_optimization, 0}, {&A::live_mode, -3}},
         {{&E::TopFieldFirst, 0}, {&E::DeblockMode, 1}, {&E::InsaneRDO, 1}, {&E::LiveMode, 1}}},
        {"percent",
         {{&A::bit_rate_buffer_size, 1750000}},
         {{&E::CpbSize, 14000000}, {&E::CpbFullness, 90}, {&E::CpbFullnessTarget, 0}}},
        {"bits",
         {{&A::vbv_buffer_units, 1}, {&A::bit_rate_buffer_size, 800000}},
         {{&E::CpbSize, 800000}, {&E::CpbFullness, 799990}, {&E::CpbFullnessTarget, 799900}}},
        {"ticks",
         {{&A::vbv_buffer_units, 2}, {&A::bit_rate_buffer_size, 800000}},
         {{&E::CpbSize, 800000}, {&E::CpbFullness, 10}, {&E::CpbFullnessTarget, 100}}},
        {"unknown units", {{&A::vbv_buffer_units, 3}}, {{&E::CpbSize, 1000000}, {&E::CpbFullness, 500000}}},
        {"no pulldown", {{&A::timestamp_offset, 3}}, {{&E::PicNumOffset, 6}, {&E::PicTimeOffset, 6}}},
        {"2:3",
         {{&A::timestamp_offset, 3}, {&A::video_pulldown_flag, 1}},
         {{&E::PicNumOffset, 6}, {&E::PicTimeOffset, 7}}},
        {"3:2", {{&A::timestamp_offset, 3}, {&A::video_pulldown_flag, 2}}, {{&E::PicTimeOffset, 8}}},
        {"2:3 frames", {{&A::timestamp_offset, 3}, {&A::video_pulldown_flag, 4}}, {{&E::PicTimeOffset, 14}}},
        {"3:2 frames", {{&A::timestamp_offset, 3}, {&A::video_pulldown_flag, 5}}, {{&E::PicTimeOffset, 16}}},
        {"negative offset", {{&A::timestamp_offset, -3}, {&A::video_pulldown_flag, 1}}, {{&E::PicTimeOffset, -3}}},
        {"overflow",
         {{&A::bit_rate_buffer_size, INT_MAX},
          {&A::vbv_buffer_fullness, INT_MIN},
          {&A::timestamp_offset, INT_MAX},
          {&A::reordering_delay, INT_MIN},
          {&A::max_l1_active, INT_MIN}},
         {{&E::CpbSize, INT_MAX},
          {&E::CpbFullness, INT_MAX},
          {&E::PicNumOffset, INT_MAX},
          {&E::BFramesCount, 0},
          {&E::MaxRefIdxL1Minus1, INT_MIN}}},
    };
    for (const auto& test : cases) {
        const EncoderSettings engine = translated(changed(preset_record(TREL_PRESET_MAIN_DVD), test.given));
        for (const EngineChange& expected : test.expected)
            EXPECT_EQ(engine.*expected.field, expected.value) << test.name;
    }
}

TEST(Translation, TakesTheVclHrdOnlyFromExplicitFlags) {
    trelVideoSettings settings = preset_record(TREL_PRESET_MAIN);
    // The assignment drops the preset's flags, so the VCL bit stands without TREL_VUI_EXPLICIT and
    // has no effect until the next step adds it.
    settings.vui_flags = TREL_VUI_VCL_HRD;
    EXPECT_EQ(translated(settings).UseVclHRD, 0);
    settings.vui_flags |= TREL_VUI_EXPLICIT;
    EXPECT_EQ(translated(settings).UseVclHRD, 1);
}

}  // namespace
}  // namespace trelvideo::test
