// Records near the edges of the levels, checked as hosts check them: whatever passes is coded within the level that
// its sequence parameter set names (H.264 A.3.1 and A.3.2, with the sides of the picture and the macroblocks a
// second of the stream's own time base), at the frame rate that the check passed.

#include <gmock/gmock.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records.h"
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

}  // namespace
}  // namespace trelvideo::test
