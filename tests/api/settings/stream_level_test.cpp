// Records near the edges of the levels, checked as hosts check them: whatever passes is coded within the level that
// its sequence parameter set names (H.264 A.3.1 and A.3.2, with the sides of the picture and the macroblocks a
// second of the stream's own time base), at the frame rate that the check passed.

#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records.h"
#include "support/access_units.h"
#include "support/clip.h"
#include "support/level_model.h"
#include "support/messages.h"
#include "support/sequence_parameters.h"
#include "support/session.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;

// How the host checks: once without repairs, or repairing until the check passes, with TREL_CHECK_MINIMUM_LEVEL
// never, on the first call only or on every call.
enum class Schedule { Plain, FixLevelAsGiven, FixMinimumLevelFirst, FixMinimumLevelEveryCall };

constexpr int kFixCalls = 4;

// The record that passes, if any.
std::optional<S> checked(S settings, Schedule schedule) {
    if (schedule == Schedule::Plain) {
        if (trelVideoChkSettings(logging_resources, &settings, 0, 0) != TREL_CHECK_PASSED) return std::nullopt;
        return settings;
    }
    for (int call = 1; call <= kFixCalls; ++call) {
        const bool minimum_level =
            schedule == Schedule::FixMinimumLevelEveryCall || (schedule == Schedule::FixMinimumLevelFirst && call == 1);
        const std::uint32_t options = TREL_CHECK_FIX | (minimum_level ? TREL_CHECK_MINIMUM_LEVEL : 0);
        if (trelVideoChkSettings(logging_resources, &settings, options, 0) == TREL_CHECK_PASSED) return settings;
    }
    return std::nullopt;
}

// A couple of frames, with the parameter sets in the stream.
Bytes coded_stream(S settings) {
    constexpr int kFrames = 2;
    settings.stream_type = TREL_STREAM_WITH_PARAMETER_SETS;
    return encode(settings,
                  make_clip(Content::Motion, settings.def_horizontal_size, settings.def_vertical_size, kFrames))
        .stream;
}

std::string faults_of(const StreamLevelFaults& faults) {
    std::string text;
    if (faults.unreadable) text += "unreadable ";
    if (faults.frame_size) text += "frame-size ";
    if (faults.sides) text += "sides ";
    if (faults.mb_rate) text += "macroblocks-a-second ";
    if (faults.other_rate) text += "other-rate ";
    return text + faults.detail;
}

struct LevelExample {
    const char* name;
    int video_type;
    bool pal;
    ApiChanges changes;
    Schedule schedule;
    // The level that the stream names when the record passes; nothing where any level within the rule will do.
    std::optional<int> level;
    bool passes = true;
};

TEST(StreamLevel, EdgeRecordsAreRefusedOrCodedWithinTheLevelTheyName) {
    constexpr int kAnyLevel = 0;
    const std::vector<LevelExample> examples = {
        {"4096x16 at level 3.1 is 256 macroblocks wide, where 3.1 allows 169",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 4096}, {&S::def_vertical_size, 16}},
         Schedule::Plain,
         std::nullopt,
         false},
        {"4096x32 at 25 frames a second at level 2.1: the sides need 4.0",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 4096}, {&S::def_vertical_size, 32}, {kFrameRate, 25}, {&S::level_id, 21}},
         Schedule::Plain,
         std::nullopt,
         false},
        {"1920 wide is repaired within level 2.0's 56 macroblocks a side",
         TREL_PRESET_BD_MV_LOW_PEAK,
         false,
         {{&S::level_id, 20}},
         Schedule::FixLevelAsGiven,
         20},
        {"144x1852 is repaired within level 3.0's 113 rows",
         TREL_PRESET_VIDEO_CD,
         true,
         {{&S::def_horizontal_size, 144}, {&S::def_vertical_size, 1852}, {&S::level_id, 30}},
         Schedule::FixLevelAsGiven,
         30},
        {"1584x16 raised from level 1.0 on every call: 99 macroblocks wide need 2.2",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 1584}, {&S::def_vertical_size, 16}, {kFrameRate, 10}, {&S::level_id, 10}},
         Schedule::FixMinimumLevelEveryCall,
         22},
        {"16x1584 raised from level 1.0 on the first call: 99 macroblocks high need 2.2",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 16}, {&S::def_vertical_size, 1584}, {kFrameRate, 10}, {&S::level_id, 10}},
         Schedule::FixMinimumLevelFirst,
         22},
        {"1584x16 repaired within level 1.0",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 1584}, {&S::def_vertical_size, 16}, {kFrameRate, 10}, {&S::level_id, 10}},
         Schedule::FixLevelAsGiven,
         10},
        {"16x1584 repaired within level 1.0",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 16}, {&S::def_vertical_size, 1584}, {kFrameRate, 10}, {&S::level_id, 10}},
         Schedule::FixLevelAsGiven,
         10},
        {"1584x16 at the automatic level is labelled 2.2",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 1584},
          {&S::def_vertical_size, 16},
          {kFrameRate, 10},
          {&S::level_id, TREL_LEVEL_AUTOMATIC}},
         Schedule::Plain,
         22},
        {"16x1584 at the automatic level is labelled 2.2",
         TREL_PRESET_BASELINE,
         true,
         {{&S::def_horizontal_size, 16},
          {&S::def_vertical_size, 1584},
          {kFrameRate, 10},
          {&S::level_id, TREL_LEVEL_AUTOMATIC}},
         Schedule::Plain,
         22},
        {"1920x1080 at 240 frames a second, minimum level on every call: at most 983040 macroblocks a second",
         TREL_PRESET_HIGH,
         false,
         {{kFrameRate, 240}},
         Schedule::FixMinimumLevelEveryCall,
         kAnyLevel},
        {"1280x720 at 77.944 frames a second repaired within level 4.1's 245760 macroblocks a second",
         TREL_PRESET_HDV_HD1,
         true,
         {{kFrameRate, 77.944}},
         Schedule::FixLevelAsGiven,
         41},
        {"320x240 at level 1b, repaired, is coded at the frame rate that the check passed",
         TREL_PRESET_BASELINE,
         false,
         {{&S::level_id, TREL_LEVEL_1B}},
         Schedule::FixLevelAsGiven,
         TREL_LEVEL_1B},
    };
    for (const LevelExample& example : examples) {
        SCOPED_TRACE(example.name);
        S record;
        trelVideoDefaults(&record, example.video_type, example.pal);
        record = changed(record, example.changes);
        const std::optional<S> passed = checked(record, example.schedule);
        EXPECT_EQ(passed.has_value(), example.passes);
        if (!passed) continue;
        const Bytes parameter_sets = exported_parameter_sets(*passed);
        if (parameter_sets.empty()) {
            ADD_FAILURE() << "passes and gets no parameter sets";
            continue;
        }
        const StreamLevelFaults exported = stream_level_faults(*passed, parameter_sets);
        EXPECT_FALSE(exported.any()) << "parameter sets: " << faults_of(exported);
        if (example.level && *example.level != kAnyLevel) {
            EXPECT_EQ(first_sequence_parameters(parameter_sets)->level, *example.level);
        }
        try {
            const StreamLevelFaults coded = stream_level_faults(*passed, coded_stream(*passed));
            EXPECT_FALSE(coded.any()) << "coded stream: " << faults_of(coded);
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << "not coded: " << error.what();
        }
    }
}

// Every level holds a frame rate to 172 a second (H.264 A.3.1), the automatic level too, which otherwise admits every
// picture: a faster rate that passed would be coded at a slower one. The plain check refuses it as a named level does,
// and a repair gives the fastest time base within the rule, which the stream carries unchanged.

constexpr std::uint64_t kMostFramesPerSecond = 172;
constexpr const char* kAboveMostFinding =
    "C023:H.264 Validation Error: Level 5.1 does not allow frame_rate to be greater than 172.00 for current "
    "resolution.";

FrameRate time_base_of(const S& settings) {
    return {static_cast<std::uint64_t>(settings.time_scale), static_cast<std::uint64_t>(settings.num_units_in_tick)};
}

bool above_most(FrameRate rate) {
    return rate.time_scale > kMostFramesPerSecond * rate.num_units_in_tick;
}

// The error messages of the plain check, and whether it passed.
struct PlainCheck {
    int result;
    std::vector<std::string> errors;
    FrameRate rate;  // the time base that the check normalised the record's frame rate to
};

PlainCheck plain_check(S settings) {
    const MessageLog log;
    const int result = trelVideoChkSettings(logging_resources, &settings, 0, 0);
    return {result, log.lines(Printer::Error), time_base_of(settings)};
}

// The frame rate of the sequence parameter set that trelVideoGetParSets gives, which must carry timing information.
std::optional<FrameRate> exported_rate(const S& passed) {
    const std::optional<SequenceFacts> facts = first_sequence_parameters(exported_parameter_sets(passed));
    if (!facts || !facts->time_scale) return std::nullopt;
    return frame_rate_of(*facts, {});
}

struct AutomaticPicture {
    int video_type;
    bool pal;
    int width;
    int height;
};

S automatic_record(const AutomaticPicture& picture, double frame_rate) {
    S record;
    trelVideoDefaults(&record, picture.video_type, picture.pal);
    record.def_horizontal_size = picture.width;
    record.def_vertical_size = picture.height;
    record.frame_rate = frame_rate;
    record.level_id = TREL_LEVEL_AUTOMATIC;
    return record;
}

// The same rate given as the host may give it instead, by the time base alone: a frame_rate of 0 takes it.
S given_as_time_base(S record, double frame_rate) {
    constexpr int kTick = 1000;
    record.frame_rate = 0;
    record.time_scale = static_cast<int>(std::lround(frame_rate * kTick));
    record.num_units_in_tick = kTick;
    return record;
}

// The stamps of the pictures in display order are one frame of the sequence parameter set's time base apart, on the
// 27 MHz clock.
void expect_stamps_one_frame_apart(const Encoded& coded) {
    const std::optional<SequenceFacts> facts = first_sequence_parameters(coded.stream);
    ASSERT_TRUE(facts && facts->time_scale);
    const FrameRate rate = frame_rate_of(*facts, {});
    const std::vector<AccessUnit> pictures = in_display_order(coded.units);
    ASSERT_GE(pictures.size(), 2U);
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        const std::uint64_t step = pictures[i].timing.presentation_stamp - pictures[i - 1].timing.presentation_stamp;
        EXPECT_EQ(step * rate.time_scale, std::uint64_t{TREL_STAMPS_PER_SECOND} * rate.num_units_in_tick)
            << "picture " << i << ": " << step << " stamps at " << rate.time_scale << '/' << rate.num_units_in_tick;
    }
}

TEST(StreamLevel, AutomaticLevelRefusesARateAbove172AndCodesTheRepairedOne) {
    struct Example {
        const char* name;
        AutomaticPicture picture;
        double frame_rate;
    };
    const std::vector<Example> examples = {
        {"PAL Baseline 320x240 at 240 frames a second", {TREL_PRESET_BASELINE, true, 320, 240}, 240},
        {"PAL Baseline 341x293 at 558.5 frames a second", {TREL_PRESET_BASELINE, true, 341, 293}, 558.5},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.name);
        const S record = automatic_record(example.picture, example.frame_rate);
        const PlainCheck plain = plain_check(record);
        EXPECT_EQ(plain.result, TREL_CHECK_FAILED);
        EXPECT_THAT(plain.errors, testing::Contains(kAboveMostFinding));
        EXPECT_FALSE(instance_is_made(record));
        EXPECT_TRUE(exported_parameter_sets(record).empty());
        S at_highest = record;
        at_highest.level_id = 51;
        EXPECT_THAT(plain_check(at_highest).errors, testing::Contains(kAboveMostFinding)) << "at level 5.1";

        const std::optional<S> passed = checked(record, Schedule::FixLevelAsGiven);
        ASSERT_TRUE(passed.has_value());
        EXPECT_EQ(passed->level_id, TREL_LEVEL_AUTOMATIC);
        EXPECT_FALSE(above_most(time_base_of(*passed)));
        EXPECT_NEAR(passed->frame_rate, 172, 0.01);
        const std::optional<FrameRate> exported = exported_rate(*passed);
        ASSERT_TRUE(exported.has_value());
        EXPECT_TRUE(same_rate(*exported, time_base_of(*passed)))
            << exported->time_scale << '/' << exported->num_units_in_tick;
        constexpr int kFrames = 4;
        S with_sets = *passed;
        with_sets.stream_type = TREL_STREAM_WITH_PARAMETER_SETS;
        const Encoded coded = encode(
            with_sets, make_clip(Content::Motion, passed->def_horizontal_size, passed->def_vertical_size, kFrames));
        EXPECT_TRUE(carries_exactly(coded.stream, exported_parameter_sets(*passed)));
        expect_stamps_one_frame_apart(coded);
    }
}

// Across the rule, at the automatic level, given as a frame rate or as a time base: a rate above it is refused and
// repaired to it, one at or below it passes untouched, and the stream carries the rate that passed.
TEST(StreamLevel, AutomaticLevelHoldsRatesAcrossTheRuleOf172) {
    const std::vector<AutomaticPicture> pictures = {
        {TREL_PRESET_BASELINE, true, 176, 144},  {TREL_PRESET_BASELINE, false, 320, 240},
        {TREL_PRESET_BASELINE, true, 341, 293},  {TREL_PRESET_MAIN, true, 720, 576},
        {TREL_PRESET_HDV_HD1, false, 1280, 720},
    };
    struct Rate {
        double frames_per_second;
        bool too_fast;
    };
    constexpr Rate kRates[] = {{120, false},    {150, false},   {171.99, false}, {172, false},
                               {172.001, true}, {172.01, true}, {173, true},     {200, true},
                               {240, true},     {300, true},    {558.5, true},   {1000, true}};
    constexpr double kNormalisation = 0.002;  // a rate that is no broadcast rate becomes a time base of 27 MHz
    for (const AutomaticPicture& picture : pictures) {
        for (const auto& [rate, too_fast] : kRates) {
            for (const bool as_time_base : {false, true}) {
                const S record = as_time_base ? given_as_time_base(automatic_record(picture, rate), rate)
                                              : automatic_record(picture, rate);
                SCOPED_TRACE(testing::Message()
                             << picture.width << 'x' << picture.height << " of preset " << picture.video_type << " at "
                             << rate << " frames a second" << (as_time_base ? ", given as a time base" : ""));
                const PlainCheck plain = plain_check(record);
                if (too_fast) {
                    EXPECT_EQ(plain.result, TREL_CHECK_FAILED);
                    EXPECT_THAT(plain.errors, testing::Contains(kAboveMostFinding));
                } else {
                    EXPECT_EQ(plain.result, TREL_CHECK_PASSED) << testing::PrintToString(plain.errors);
                }
                const std::optional<S> passed = checked(record, Schedule::FixLevelAsGiven);
                ASSERT_TRUE(passed.has_value());
                const FrameRate coded = time_base_of(*passed);
                EXPECT_FALSE(above_most(coded));
                if (too_fast) {
                    EXPECT_NEAR(frames_per_second(coded), kMostFramesPerSecond, kNormalisation);
                } else {
                    EXPECT_NEAR(frames_per_second(coded), rate, kNormalisation);
                    EXPECT_TRUE(same_rate(coded, plain.rate)) << "the repair changed a rate that passed";
                }
                const std::optional<FrameRate> exported = exported_rate(*passed);
                ASSERT_TRUE(exported.has_value());
                EXPECT_TRUE(same_rate(*exported, coded)) << exported->time_scale << '/' << exported->num_units_in_tick;
            }
        }
    }
}

}  // namespace
}  // namespace trelvideo::test
