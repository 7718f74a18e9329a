#include "api/settings/level_tables.h"

#include <gmock/gmock.h>

#include <array>
#include <span>

#include "trelvideo/settings.h"

namespace trelvideo::test {
namespace {

// The rate listed for the size, or 0 when the size is not listed.
double listed_rate(int level, int frame_size) {
    for (const SizeAndRate& entry : level_frame_rates(level)) {
        if (entry.frame_size == frame_size) return entry.frame_rate;
    }
    return 0;
}

bool lists(int level, SizeAndRate wanted) {
    return listed_rate(level, wanted.frame_size) == wanted.frame_rate;
}

// Each level lists the common sizes up to its largest frame, without 150 macroblocks from level 3.1 on, each with the
// highest rate it admits, to one decimal and at most 172.
TEST(LevelFrameRates, ListsTheCommonSizesOfEachLevel) {
    struct Level {
        int level;
        std::size_t entries;
        int largest;
    };
    constexpr auto kLevels = std::to_array<Level>({
        {10, 2, 99},
        {16, 2, 99},
        {11, 6, 396},
        {12, 6, 396},
        {13, 6, 396},
        {20, 6, 396},
        {21, 8, 792},
        {22, 13, 1620},
        {30, 13, 1620},
        {31, 15, 3600},
        {32, 17, 5120},
        {40, 22, 8192},
        {41, 22, 8192},
        {42, 23, 8704},
        {50, 27, 22080},
        {51, 29, 36864},
    });
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.level);
        const std::span<const SizeAndRate> entries = level_frame_rates(level.level);
        ASSERT_EQ(entries.size(), level.entries);
        EXPECT_EQ(entries.front().frame_size, 48);
        EXPECT_EQ(entries.back().frame_size, level.largest);
        EXPECT_EQ(listed_rate(level.level, 150) != 0, level.largest >= 150 && level.level < 31);
    }
    EXPECT_TRUE(lists(10, {48, 30.9}) && lists(10, {99, 15.0}));
    EXPECT_TRUE(lists(13, {48, 172.0}) && lists(13, {99, 120.0}) && lists(13, {396, 30.0}));
    EXPECT_TRUE(lists(30, {150, 172.0}) && lists(22, {150, 135.0}));
    EXPECT_TRUE(lists(31, {1620, 66.7}) && lists(31, {3600, 30.0}));
    EXPECT_TRUE(lists(41, {8160, 30.1}) && lists(41, {8192, 30.0}));
    EXPECT_TRUE(lists(42, {3072, 170.0}) && lists(42, {8704, 60.0}));
    EXPECT_TRUE(lists(51, {22080, 44.5}) && lists(51, {32768, 30.0}) && lists(51, {36864, 26.7}));
    EXPECT_TRUE(level_frame_rates(33).empty());
}

// A frame is held to MaxFS, to sides of at most Sqrt(8 x MaxFS) macroblocks and to MaxMBPS at the rate of its time
// base, compared exactly (H.264 A.3.1): not to the rate of the next larger common size, nor to a rate to one decimal.
TEST(LevelTables, HoldsThePictureToTheLevel) {
    struct Case {
        CodedPicture picture;  // width and height in macroblocks, time base
        int level;
    };
    constexpr auto kCases = std::to_array<Case>({
        // 1280x720 in macroblock pairs: 3680 x 59.94 are within the 245760 of level 4, though (4800, 51.2) is listed.
        {{80, 46, 60000, 1001}, 40},
        // 1620 x 66.7 are 108054 a second, beyond level 3.1 though it lists (1620, 66.7); 108000 / 1620 passes.
        {{45, 36, 667, 10}, 32},
        {{45, 36, 27000000, 405000}, 31},
        {{45, 36, 27000000, 404999}, 32},
        // 2048x1088 at 60 is level 4.2's limit; 1920x1080 at 120.5 is 983280 a second, beyond every level.
        {{128, 68, 60, 1}, 42},
        {{120, 68, 241, 2}, 0},
        {{129, 68, 1, 1}, 50},
        // The sides: 4096x16 needs level 4's 256; 99 macroblocks in a row need level 2.2's 113.
        {{256, 1, 25, 1}, 40},
        {{257, 1, 25, 1}, 42},
        {{99, 1, 10, 1}, 22},
        {{1, 99, 10, 1}, 22},
        {{28, 3, 10, 1}, 10},
        {{79, 2, 25, 1}, 21},
        {{543, 1, 1, 1}, 51},
        {{544, 1, 1, 1}, 0},
        // At most 172 frames a second; a time base without a positive term is held only by its size.
        {{1, 1, 172, 1}, 10},
        {{1, 1, 173, 1}, 0},
        {{1, 1, 0, 1}, 10},
    });
    for (const Case& c : kCases) {
        EXPECT_EQ(level_for_picture(c.picture), c.level) << c.picture.width << 'x' << c.picture.height << " at "
                                                         << c.picture.time_scale << '/' << c.picture.num_units_in_tick;
    }
    EXPECT_DOUBLE_EQ(level_frame_rate_for_size(41, 3700), 245760.0 / 3700);
    EXPECT_DOUBLE_EQ(level_frame_rate_for_size(31, 1620), 108000.0 / 1620);
    EXPECT_EQ(level_frame_rate_for_size(51, 48), 172.0);
    EXPECT_EQ(level_frame_rate_for_size(33, 99), 0);
}

// Sqrt(8 x MaxFS), rounded down, for each level of Table A-1.
TEST(LevelTables, GivesTheLongestSideOfEachLevel) {
    constexpr auto kLevels = std::to_array({10, 16, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51});
    constexpr auto kSides = std::to_array({28, 28, 56, 56, 56, 56, 79, 113, 113, 169, 202, 256, 256, 263, 420, 543});
    for (std::size_t i = 0; i < kLevels.size(); ++i) EXPECT_EQ(level_max_side(kLevels[i]), kSides[i]) << kLevels[i];
    EXPECT_EQ(level_max_side(33), 0);
}

// Each field of an interlaced frame is a whole number of macroblocks high, and of an odd height the top field has the
// extra line.
TEST(LevelTables, CountsMacroblockRows) {
    struct Case {
        int height;
        int interlace_mode;
        int rows;
    };
    constexpr auto kCases = std::to_array<Case>({
        {1080, 0, 68},
        {1080, 1, 68},
        {100, 1, 8},
        {33, 0, 3},
        {33, 1, 4},
        {577, 2, 38},
        {576, 1, 36},
        {16, 1, 2},
    });
    for (const Case& c : kCases) EXPECT_EQ(mb_rows(c.height, c.interlace_mode), c.rows) << c.height;
    EXPECT_EQ(frame_size_in_mbs(720, 576, 1), 1620);
    EXPECT_EQ(frame_size_in_mbs(1920, 1080, 1), 8160);
    EXPECT_EQ(frame_size_in_mbs(17, 800, 0), 100);
}

// Bits per second are rounded to the nearest; the buffer is rounded down to whole bytes, within the bits that the
// engine allows.
TEST(LevelTables, ScalesLimitsByTheProfile) {
    EXPECT_EQ(level_limit(TREL_PROFILE_MAIN, 31, Limit::BitRate), 16800000);
    EXPECT_EQ(level_limit(TREL_PROFILE_MAIN, 31, Limit::BufferSize), 2100000);
    EXPECT_EQ(level_limit(TREL_PROFILE_HIGH, 41, Limit::BufferSize), 11718750);
    EXPECT_EQ(level_limit(TREL_PROFILE_HIGH, 10, Limit::BufferSize), 32812);
    EXPECT_EQ(level_limit(TREL_PROFILE_HIGH, 10, Limit::BufferSize, Conformance::Vcl), 27343);
    EXPECT_EQ(level_limit(TREL_PROFILE_HIGH, TREL_LEVEL_1B, Limit::BitRate, Conformance::Vcl), 160000);
    EXPECT_EQ(level_limit(7, 10, Limit::BitRate), 76800);
}

}  // namespace
}  // namespace trelvideo::test
