/*
 * Holds each built-in preset to a table of expected numbers, for PAL and for NTSC. Every
 * parameterised case builds a fresh record with preset_record, then either runs the check in fix
 * mode and looks for changes, or exports the parameter sets and reads them back through a header
 * trace, so the facts are tested both in the record and in the bitstream. Two plain tests cover
 * what the table leaves out: alias and unknown preset numbers, and the fields and descriptions
 * that depend on the television system.
 */
#include "api/settings/presets.h"

#include <gmock/gmock.h>

#include <tuple>

#include "api/settings/parameter_set_export.h"
#include "api/settings/records.h"
#include "api/settings/validation.h"
#include "support/ffmpeg.h"
#include "support/messages.h"

namespace trelvideo::test {
namespace {

using testing::IsEmpty;

struct PresetFacts {
    int video_type;
    int profile_idc, level;
    int width, pal_height, ntsc_height;
    // The buffer is in bytes, the rates in bits a second. Where the stream carries them, a peak
    // rate must be a multiple of 64 and a buffer a multiple of 2 bytes, because they are coded in
    // units of at least 64 and 16 bits and the test compares exactly.
    int buffer_bytes, average_rate, peak_rate;
};

constexpr PresetFacts kPresetFacts[] = {
    {0, 66, 31, 320, 240, 240, 574992, 600000, 1150016},
    {1, 66, 31, 352, 288, 240, 574992, 600000, 1150016},
    {2, 77, 31, 704, 576, 480, 2099968, 3000000, 8000000},
    {3, 77, 31, 480, 576, 480, 1149984, 1150016, 2300032},
    {4, 77, 31, 720, 576, 480, 2099968, 3000000, 8000000},
    {5, 100, 41, 1920, 1080, 1080, 4000000, 6000000, 8000000},
    {6, 100, 32, 720, 576, 480, 3749952, 3000000, 8000000},
    {7, 100, 41, 1920, 1080, 1080, 11718656, 20000256, 24000000},
    {8, 100, 32, 720, 576, 480, 1249984, 8000000, 10000128},
    {9, 100, 41, 1920, 1080, 1080, 3000000, 20000256, 24000000},
    {10, 77, 13, 320, 240, 240, 96000, 700032, 768000},
    {11, 100, 41, 1280, 720, 720, 4000000, 8000000, 8000000},
    {12, 100, 41, 1920, 1080, 1080, 4999936, 10000128, 10000128},
    {13, 66, 13, 320, 240, 240, 300000, 600000, 900032},
    {14, 100, 41, 1920, 1080, 1080, 2624960, 20000256, 21000192},
    {15, 66, 30, 640, 480, 480, 600000, 970048, 1200000},
    {16, 66, 12, 320, 240, 240, 69332, 384000, 384000},
    {64, 100, 41, 1920, 1080, 1080, 11718656, 20000256, 24000000},
};

class EveryPreset : public testing::TestWithParam<std::tuple<PresetFacts, bool>> {
protected:
    const PresetFacts facts = std::get<0>(GetParam());
    const bool pal = std::get<1>(GetParam());
    // Built from the two members above, so it must stay declared after them: members are
    // initialised in the order of declaration.
    trelVideoSettings settings = preset_record(facts.video_type, pal);
};

TEST_P(EveryPreset, PassesValidationUntouched) {
    EXPECT_EQ(std::tuple(settings.bit_rate_buffer_size, settings.bit_rate, settings.max_bit_rate),
              std::tuple(facts.buffer_bytes, facts.average_rate, facts.peak_rate));
    const MessageLog log;
    EXPECT_EQ(check_api_settings(logging_resources, &settings, TREL_CHECK_FIX), TREL_CHECK_PASSED);
    EXPECT_THAT(log.lines(Printer::Error), IsEmpty());
    EXPECT_EQ(log.lines(Printer::Warning).size(), facts.video_type == TREL_PRESET_HD_DVD_AND_BD_MV ? 1U : 0U);
    // A pass alone does not prove this, since the check may normalise a time base without any
    // message and still pass.
    EXPECT_THAT(differences(settings, preset_record(facts.video_type, pal)), IsEmpty());
}

TEST_P(EveryPreset, YieldsParameterSetsThatADecoderReads) {
    std::uint8_t bytes[TREL_PARAMETER_SETS_MAX_SIZE];
    std::uint32_t size = 0;
    ASSERT_EQ(export_parameter_sets(&settings, bytes, &size), TREL_OK);
    const HeaderTrace trace = trace_headers({bytes, size});
    const auto value = [&trace](const char* name) { return trace.find(name).value_or(0); };

    EXPECT_EQ(value("profile_idc"), facts.profile_idc);
    EXPECT_EQ(value("level_idc"), facts.level);
    // Compared as an optional, not through value(): a missing flag would read as 0 there and pass
    // for Baseline.
    EXPECT_EQ(trace.find("entropy_coding_mode_flag"), facts.profile_idc != 66);
    // Rows in map units, which cover a pair of fields when frame_mbs_only_flag is 0; the factor
    // below then doubles them. For 1080 lines coded that way, 34 units less a crop of 2 give 16 *
    // 34 - 2 * 2 = 540, and twice that is 1080.
    const std::int64_t unit_rows =
        16 * (value("pic_height_in_map_units_minus1") + 1) - 2 * value("frame_crop_bottom_offset");
    EXPECT_EQ(16 * (value("pic_width_in_mbs_minus1") + 1) - 2 * value("frame_crop_right_offset"), facts.width);
    EXPECT_EQ(unit_rows * (2 - value("frame_mbs_only_flag")), pal ? facts.pal_height : facts.ntsc_height);

    ASSERT_EQ(value("vui_parameters_present_flag"), facts.video_type != TREL_PRESET_1SEG);
    // Without timing and HRD fields the lookups below would read 0, and the frame rate would
    // divide by it.
    if (facts.video_type == TREL_PRESET_1SEG) return;
    EXPECT_DOUBLE_EQ(0.5 * value("time_scale") / value("num_units_in_tick"), pal ? 25.0 : 30000.0 / 1001);
    EXPECT_EQ((value("bit_rate_value_minus1[0]") + 1) << (6 + value("bit_rate_scale")), facts.peak_rate);
    EXPECT_EQ((value("cpb_size_value_minus1[0]") + 1) << (4 + value("cpb_size_scale")), 8 * facts.buffer_bytes);
    EXPECT_EQ(value("cbr_flag[0]"), facts.average_rate == facts.peak_rate);
    EXPECT_EQ(value("vcl_hrd_parameters_present_flag"), facts.video_type == TREL_PRESET_PSP);
}

INSTANTIATE_TEST_SUITE_P(, EveryPreset, testing::Combine(testing::ValuesIn(kPresetFacts), testing::Bool()),
                         [](const auto& test) {
                             return std::to_string(std::get<0>(test.param).video_type) +
                                    (std::get<1>(test.param) ? "_pal" : "_ntsc");
                         });

TEST(Presets, ResolveAliasesAndKeepUnknownNumbers) {
    const std::pair<int, int> aliases[] = {{0x2000, 7},  {0x2800, 14}, {0x3000, 8}, {0x3001, 9},
                                           {0x4000, 10}, {0x5000, 13}, {0x5001, 15}};
    for (const auto& [alias, video_type] : aliases) {
        EXPECT_THAT(differences(preset_record(alias), preset_record(video_type)), IsEmpty()) << alias;
    }
    for (const int unknown : {-1, 17, 65}) {
        // The product makes a double, because an int variable in these braces would be a narrowing
        // conversion.
        const trelVideoSettings expected =
            changed(preset_record(TREL_PRESET_BASELINE), {{&trelVideoSettings::video_type, 1.0 * unknown}});
        EXPECT_THAT(differences(preset_record(unknown), expected), IsEmpty()) << unknown;
    }
}

TEST(Presets, FollowTheTelevisionSystem) {
    trelVideoSettings settings;
    const auto system_fields = [&settings] {
        return std::tuple(settings.num_units_in_tick, settings.video_format, settings.ntsc_flag, settings.sar_width);
    };
    EXPECT_STREQ(apply_preset(settings, TREL_PRESET_HIGH_DVD, true), "H264 high DVD PAL video");
    // Over a time scale of 27000000 these units give 25 frames a second; the 900900 below give
    // 30000 / 1001.
    EXPECT_EQ(system_fields(), std::tuple(1080000, 1, 0, 12));
    EXPECT_STREQ(apply_preset(settings, TREL_PRESET_HIGH_DVD, false), "H264 high DVD NTSC video");
    EXPECT_EQ(system_fields(), std::tuple(900900, 2, 1, 10));
    EXPECT_STREQ(apply_preset(settings, TREL_PRESET_1SEG, true), "H264 1seg compatible video");
    EXPECT_EQ(system_fields(), std::tuple(1001, 2, 0, 1));
}

}  // namespace
}  // namespace trelvideo::test
