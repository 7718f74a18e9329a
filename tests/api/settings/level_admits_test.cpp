// What a level admits passes the check untouched and is created: records held against the tests' own model of H.264
// Table A-1 and the sides of A.3.1, apart from the library's own tables. TRELVIDEO_LEVEL_ADMITS_COUNT sets how many
// records the sweep draws.

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "api/settings/frame_rate.h"
#include "api/settings/records.h"
#include "support/dice.h"
#include "support/level_model.h"
#include "support/messages.h"
#include "support/sequence_parameters.h"
#include "support/session.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;

constexpr int kMbSide = 16;
constexpr int kMostFramesPerSecond = 172;

// Baseline codes frames only. The other profiles code a frame without frame_mbs_only_flag, interlaced or not, as
// macroblock pairs.
bool codes_pairs(const S& settings) {
    return settings.profile_id != TREL_PROFILE_BASELINE && (settings.interlace_mode != 0 || settings.frame_mbs_mode);
}

int coded_columns(const S& settings) {
    return (settings.def_horizontal_size + kMbSide - 1) / kMbSide;
}

// FrameHeightInMbs.
int coded_rows(const S& settings) {
    const int pair_rows = (settings.def_vertical_size + 2 * kMbSide - 1) / (2 * kMbSide);
    return codes_pairs(settings) ? 2 * pair_rows : (settings.def_vertical_size + kMbSide - 1) / kMbSide;
}

// H.264 Table A-2 by the HRD that the stream carries: the engine writes one only under rate control, and one with
// VCL parameters for the PSP or where the host asks for them. Without one, the NAL factor holds.
int rate_factor(const S& settings) {
    const bool rate_control = settings.bit_rate_mode != TREL_RATE_FIXED_QP;
    const bool vcl = rate_control && (settings.video_type == TREL_PRESET_PSP ||
                                      (settings.vui_flags & (TREL_VUI_EXPLICIT | TREL_VUI_VCL_HRD)) ==
                                          (TREL_VUI_EXPLICIT | TREL_VUI_VCL_HRD));
    const bool high = settings.profile_id == TREL_PROFILE_HIGH;
    if (vcl) return high ? 1250 : 1000;
    return high ? 1500 : 1200;
}

// Table A-4: frames of macroblock pairs only from level 2.1 to 4.1.
bool allows_pairs(int level) {
    return level >= 21 && level <= 41;
}

// With the picture's sides and the macroblocks a second of the record's time base, compared exactly.
bool level_admits(const S& settings) {
    const LevelRow* row = table_a1_row(settings.level_id);
    if (row == nullptr || settings.time_scale <= 0 || settings.num_units_in_tick <= 0) return false;
    const FrameRate rate{static_cast<std::uint64_t>(settings.time_scale),
                         static_cast<std::uint64_t>(settings.num_units_in_tick)};
    const std::int64_t mbs = std::int64_t{coded_columns(settings)} * coded_rows(settings);
    const std::int64_t frames_held = std::int64_t{settings.num_reference_frames} + settings.b_slice_pyramid;
    const std::int64_t buffer_bits =
        std::int64_t{settings.bit_rate_buffer_size} * (settings.vbv_buffer_units == TREL_BUFFER_PERCENT ? 8 : 1);
    const std::int64_t factor = rate_factor(settings);
    return level_fit(*row, coded_columns(settings), coded_rows(settings), rate).all() &&
           settings.frame_rate <= kMostFramesPerSecond && frames_held <= 16 && frames_held * mbs <= row->max_dpb_mbs &&
           std::int64_t{settings.bit_rate} <= row->max_br * factor &&
           std::int64_t{settings.max_bit_rate} <= row->max_br * factor && buffer_bits <= row->max_cpb * factor &&
           settings.search_range <= row->max_vmv && (!codes_pairs(settings) || allows_pairs(settings.level_id));
}

// The level that the sequence parameter set of trelVideoGetParSets names, or nothing when it gives none.
std::optional<int> coded_level(const S& settings) {
    const std::optional<SequenceFacts> facts = first_sequence_parameters(exported_parameter_sets(settings));
    if (!facts) return std::nullopt;
    return facts->level;
}

// How the parameter sets of the record depart from it: in the level, the coded frame or the time base. Empty when
// they code it as given.
std::string departures_of(const S& settings) {
    const std::optional<SequenceFacts> facts = first_sequence_parameters(exported_parameter_sets(settings));
    if (!facts) return "no sequence parameter set";
    const FrameRate given{static_cast<std::uint64_t>(settings.time_scale),
                          static_cast<std::uint64_t>(settings.num_units_in_tick)};
    const FrameRate coded = frame_rate_of(*facts, given);
    std::ostringstream text;
    if (facts->level != settings.level_id) text << "level " << facts->level << ' ';
    if (facts->width_mbs != coded_columns(settings) || facts->frame_height_mbs != coded_rows(settings)) {
        text << facts->width_mbs << 'x' << facts->frame_height_mbs << " macroblocks ";
    }
    if (facts->frame_mbs_only == codes_pairs(settings)) text << "frame_mbs_only_flag " << facts->frame_mbs_only << ' ';
    if (!same_rate(coded, given)) text << coded.time_scale << '/' << coded.num_units_in_tick << " frames a second";
    return text.str();
}

// The record as the plain check sees it after normalising the frame rate.
S normalised(S settings) {
    normalize_frame_rate(settings);
    return settings;
}

// The messages of the plain check, none when the record passes untouched.
std::vector<std::string> check_findings(const S& record) {
    const MessageLog log;
    S checked = record;
    const int result = trelVideoChkSettings(logging_resources, &checked, 0, 0);
    std::vector<std::string> findings = log.lines(Printer::Error);
    if (result != TREL_CHECK_PASSED && findings.empty()) findings.emplace_back("refused without a message");
    if (!differences(checked, record).empty()) findings.emplace_back("record changed");
    return findings;
}

struct AdmittedRecord {
    const char* name;
    int video_type;
    bool pal;
    ApiChanges changes;
    std::optional<std::uint32_t> vui_flags = std::nullopt;
};

TEST(LevelAdmits, RecordsPassUntouchedAndAreCodedAtTheirLevel) {
    const std::vector<AdmittedRecord> records = {
        {"pairs of a progressive frame, 3680 x 59.94 within 245760",
         TREL_PRESET_BD_MV,
         false,
         {{&S::interlace_mode, 0}, {&S::def_horizontal_size, 1280}, {&S::def_vertical_size, 720}, {kFrameRate, 59.94}}},
        {"Baseline codes frames whatever frame_mbs_mode says",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 1280}, {&S::def_vertical_size, 720}, {&S::frame_mbs_mode, 1}}},
        {"at a fixed quantiser no VCL HRD is written",
         TREL_PRESET_HD_DVD_AND_BD_MV,
         true,
         {{&S::bit_rate_mode, TREL_RATE_FIXED_QP}},
         0x141},
        {"2048x1088 at 60 is level 4.2's limit",
         TREL_PRESET_HIGH,
         true,
         {{&S::interlace_mode, 0},
          {&S::def_horizontal_size, 2048},
          {&S::def_vertical_size, 1088},
          {kFrameRate, 60},
          {&S::num_reference_frames, 2},
          {&S::level_id, 42}}},
        {"level 4.2's picture buffer holds 4 frames of 2048x1088",
         TREL_PRESET_HIGH,
         true,
         {{&S::interlace_mode, 0},
          {&S::def_horizontal_size, 2048},
          {&S::def_vertical_size, 1088},
          {kFrameRate, 50},
          {&S::num_reference_frames, 4},
          {&S::level_id, 42}}},
        {"99 macroblocks wide are within level 2.2's sides",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 1584}, {&S::def_vertical_size, 16}, {kFrameRate, 10}, {&S::level_id, 22}}},
        {"113 macroblock rows are within level 3.0's sides",
         TREL_PRESET_VIDEO_CD,
         true,
         {{&S::def_horizontal_size, 144}, {&S::def_vertical_size, 1808}, {&S::level_id, 30}}},
        {"169 macroblocks wide are within level 3.1's sides",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 2704}, {&S::def_vertical_size, 32}}},
        {"1280x720 just within level 4.1's macroblocks a second", TREL_PRESET_HDV_HD1, true, {{kFrameRate, 68.2666}}},
        {"a VCL HRD within the VCL limits",
         TREL_PRESET_HD_DVD_AND_BD_MV,
         true,
         {{&S::bit_rate_buffer_size, 9765376}},
         0x141},
    };
    for (const AdmittedRecord& admitted : records) {
        SCOPED_TRACE(admitted.name);
        S record = changed(preset_record(admitted.video_type, admitted.pal), admitted.changes);
        record.vui_flags = admitted.vui_flags.value_or(record.vui_flags);
        record = normalised(record);
        EXPECT_TRUE(level_admits(record));
        EXPECT_THAT(check_findings(record), testing::IsEmpty());
        EXPECT_TRUE(instance_is_made(record));
        EXPECT_EQ(departures_of(record), "");
    }
}

// The model admits the record at `level` and not at the level below it.
void expect_lowest_that_admits(S record, int level) {
    const std::span<const LevelRow> levels = table_a1();
    const auto row = std::ranges::find(levels, level, &LevelRow::level);
    ASSERT_NE(row, levels.end()) << level;
    record.level_id = level;
    EXPECT_TRUE(level_admits(record)) << level;
    if (row == levels.begin()) return;
    record.level_id = std::prev(row)->level;
    EXPECT_FALSE(level_admits(record)) << record.level_id;
}

// At the automatic level the engine chooses the lowest level that admits the picture.
TEST(LevelAdmits, AutomaticLevelIsTheLowestThatAdmits) {
    const S record = normalised(changed(preset_record(TREL_PRESET_HIGH), {{&S::interlace_mode, 0},
                                                                          {&S::def_horizontal_size, 2048},
                                                                          {&S::def_vertical_size, 1088},
                                                                          {kFrameRate, 60},
                                                                          {&S::num_reference_frames, 2},
                                                                          {&S::level_id, TREL_LEVEL_AUTOMATIC}}));
    EXPECT_THAT(check_findings(record), testing::IsEmpty());
    EXPECT_EQ(coded_level(record), 42);
    expect_lowest_that_admits(record, 42);
}

struct AutomaticRecord {
    const char* name;
    int video_type;
    ApiChanges changes;
    int level;
};

// The sides and the exact macroblocks a second raise the automatic level as far as they need, and no further: the
// level below does not admit the record.
// Baseline's preset needs level 2.1 for its rates and buffer; HDV HD1's 4.0 for its search range.
TEST(LevelAdmits, AutomaticLevelHoldsTheSidesAndTheExactRate) {
    const std::vector<AutomaticRecord> records = {
        {"99 macroblocks wide need 2.2",
         TREL_PRESET_BASELINE,
         {{&S::def_horizontal_size, 1584}, {&S::def_vertical_size, 16}},
         22},
        {"99 macroblocks high need 2.2",
         TREL_PRESET_BASELINE,
         {{&S::def_horizontal_size, 16}, {&S::def_vertical_size, 1584}},
         22},
        {"169 macroblocks wide need 3.1",
         TREL_PRESET_BASELINE,
         {{&S::def_horizontal_size, 2704}, {&S::def_vertical_size, 16}},
         31},
        {"170 macroblocks wide need 3.2",
         TREL_PRESET_BASELINE,
         {{&S::def_horizontal_size, 2720}, {&S::def_vertical_size, 16}},
         32},
        {"256 macroblocks wide need 4.0",
         TREL_PRESET_BASELINE,
         {{&S::def_horizontal_size, 4096}, {&S::def_vertical_size, 32}},
         40},
        {"245759.9 macroblocks a second are within 4.0", TREL_PRESET_HDV_HD1, {{kFrameRate, 68.2666}}, 40},
        {"245760.5 macroblocks a second need 4.2", TREL_PRESET_HDV_HD1, {{kFrameRate, 68.2668}}, 42},
    };
    for (const AutomaticRecord& automatic : records) {
        SCOPED_TRACE(automatic.name);
        S record = changed(preset_record(automatic.video_type), automatic.changes);
        record.level_id = TREL_LEVEL_AUTOMATIC;
        record = normalised(record);
        EXPECT_THAT(check_findings(record), testing::IsEmpty());
        EXPECT_EQ(coded_level(record), automatic.level);
        expect_lowest_that_admits(record, automatic.level);
    }
}

// Rates and buffer grown together keep the buffer's time and its HRD form.
void scale_rates(S& settings, int factor) {
    const auto scaled = [factor](std::int32_t value) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{value} * factor, INT32_MAX));
    };
    if (std::int64_t{settings.bit_rate_buffer_size} * factor * 8 > INT32_MAX) return;
    settings.bit_rate = scaled(settings.bit_rate);
    settings.max_bit_rate = scaled(settings.max_bit_rate);
    settings.bit_rate_buffer_size = scaled(settings.bit_rate_buffer_size);
}

// A preset, without the device rules of the iPod, the PSP and 1seg, with its picture, timing, structure, references,
// level and HRD edited at random.
S swept_record(Dice& dice) {
    constexpr std::array kVideoTypes = {TREL_PRESET_BASELINE,       TREL_PRESET_VIDEO_CD,        TREL_PRESET_MAIN,
                                        TREL_PRESET_SUPER_VCD,      TREL_PRESET_MAIN_DVD,        TREL_PRESET_HIGH,
                                        TREL_PRESET_HIGH_DVD,       TREL_PRESET_HD_DVD,          TREL_PRESET_BD_MV_SD,
                                        TREL_PRESET_BD_MV,          TREL_PRESET_HDV_HD1,         TREL_PRESET_HDV_HD2,
                                        TREL_PRESET_BD_MV_LOW_PEAK, TREL_PRESET_HD_DVD_AND_BD_MV};
    S settings = preset_record(kVideoTypes[dice.between(0, kVideoTypes.size() - 1)], dice.one_in(2));
    settings.def_horizontal_size =
        dice.one_in(2) ? dice.one_of({176, 320, 352, 640, 704, 720, 960, 1280, 1440, 1920, 2048, 2560, 3840, 4096})
                       : kMbSide * dice.between(2, 256) - dice.between(0, kMbSide - 1);
    settings.def_vertical_size =
        dice.one_in(2) ? dice.one_of({144, 240, 288, 480, 576, 720, 736, 1080, 1088, 1152, 1600, 2160, 2304})
                       : kMbSide * dice.between(2, 144) - dice.between(0, kMbSide - 1);
    settings.frame_rate =
        dice.one_in(2)
            ? dice.one_of({10.0, 12.5, 15.0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0, 100.0, 120.0, 172.0})
            : dice.between(5000, 172000) / 1000.0;
    settings.level_id = dice.one_of({10, 16, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51});
    settings.frame_mbs_mode = dice.between(0, 1);
    // Reference B pictures and the pyramid are for progressive pictures only.
    const bool b_references = settings.b_slice_reference || settings.b_slice_pyramid;
    if (settings.profile_id != TREL_PROFILE_BASELINE && !b_references) settings.interlace_mode = dice.between(0, 2);
    settings.num_reference_frames = dice.between(settings.num_reference_frames, 16);
    if (dice.one_in(3)) settings.bit_rate_mode = TREL_RATE_FIXED_QP;
    if (dice.one_in(3)) scale_rates(settings, dice.one_of({2, 4, 8}));
    settings.vui_flags = dice.one_of<std::uint32_t>({0, 0x41, 0xC1, 0x141, 0x1C1});
    if (dice.one_in(4)) settings.search_range = dice.one_of({16, 32, 63, 127, 255, 511});
    if (dice.one_in(4)) {
        // A few macroblock rows or columns, whose sides bound the level before their size does.
        const int long_side = std::max(kMbSide * dice.between(1, 256) - dice.between(0, kMbSide - 1), kMbSide);
        const int short_side = dice.between(kMbSide, 4 * kMbSide);
        const bool tall = dice.one_in(2);
        settings.def_horizontal_size = tall ? short_side : long_side;
        settings.def_vertical_size = tall ? std::min(long_side, 2304) : short_side;
    }
    if (dice.one_in(4)) {
        // Just within the level's macroblocks a second, or just beyond them.
        const LevelRow& row = *table_a1_row(settings.level_id);
        const double edge = static_cast<double>(row.max_mbps) / (coded_columns(settings) * coded_rows(settings));
        settings.frame_rate = std::min(edge * (1 + dice.between(-100, 10) * 1e-6), 172.0);
    }
    settings.slice_arg = std::min(settings.slice_arg, settings.def_vertical_size / (2 * kMbSide));
    return normalised(settings);
}

std::string describe(const S& settings) {
    std::ostringstream text;
    text << "video_type=" << settings.video_type << " size=" << settings.def_horizontal_size << 'x'
         << settings.def_vertical_size << " fps=" << settings.frame_rate << " level=" << settings.level_id
         << " interlace=" << settings.interlace_mode << " frame_mbs=" << settings.frame_mbs_mode
         << " refs=" << settings.num_reference_frames << " mode=" << settings.bit_rate_mode
         << " rate=" << settings.bit_rate << '/' << settings.max_bit_rate << " buffer=" << settings.bit_rate_buffer_size
         << " vui=" << settings.vui_flags << " search=" << settings.search_range;
    return text.str();
}

// What the model admits passes untouched, is created, and its parameter sets code it as given.
TEST(LevelAdmits, SweptRecordsPassUntouchedAndAreCodedAsGiven) {
    constexpr int kRecords = 20000;
    const int count = environment_number("TRELVIDEO_LEVEL_ADMITS_COUNT", kRecords);
    constexpr int kExamplesShown = 10;
    int admitted = 0;
    int failures = 0;
    for (int seed = 0; seed < count; ++seed) {
        Dice dice(seed);
        const S record = swept_record(dice);
        if (!level_admits(record)) continue;
        ++admitted;
        const std::vector<std::string> findings = check_findings(record);
        const std::string departures = findings.empty() ? departures_of(record) : "";
        const bool sound = findings.empty() && departures.empty() && instance_is_made(record);
        if (!sound && ++failures <= kExamplesShown) {
            ADD_FAILURE() << "seed " << seed << ": " << describe(record) << ": " << testing::PrintToString(findings)
                          << ' ' << departures;
        }
    }
    EXPECT_EQ(failures, 0) << "of " << admitted << " admitted records";
    EXPECT_GT(admitted, count / 20);
}

}  // namespace
}  // namespace trelvideo::test
