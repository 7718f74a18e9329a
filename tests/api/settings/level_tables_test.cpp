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

// A size between the common ones is held to the level's macroblocks a second, not to the rate of the next larger size.
TEST(LevelTables, HoldsTheRateToTheMacroblocksASecond) {
    // 1280x720 in macroblock pairs: 3680 x 59.94 are within the 245760 of level 4, though (4800, 51.2) is listed.
    EXPECT_EQ(level_for_size_rate({3680, 60000.0 / 1001}), 40);
    EXPECT_DOUBLE_EQ(level_frame_rate_for_size(41, 3700), 245760.0 / 3700);
    // The rate to one decimal, as listed, where it is higher; and at most 172.
    EXPECT_EQ(level_frame_rate_for_size(41, 3680), 66.8);
    EXPECT_EQ(level_frame_rate_for_size(31, 1620), 66.7);
    EXPECT_EQ(level_frame_rate_for_size(51, 48), 172.0);
    EXPECT_EQ(level_for_size_rate({8704, 60}), 42);
    EXPECT_EQ(level_for_size_rate({8705, 1}), 50);
    EXPECT_EQ(level_for_size_rate({36865, 1}), 0);
    EXPECT_EQ(level_frame_rate_for_size(33, 99), 0);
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
