/*
 * Holds a record's frame rate and time base to exact expected values. The first test normalises a
 * fresh record for each table row and compares rate, time scale and tick units together. The
 * second feeds normalised records back in, to the normalisation and to the rebuilding of the time
 * base, and expects not a byte to change. The last looks up the code and the video format that
 * follow from a rate and a picture height.
 */
#include "api/settings/frame_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

namespace trelvideo::test {
namespace {

TEST(FrameRate, IsSnappedAndAgreesWithTheTimeBase) {
    using Timing = std::tuple<double, int, int>;  // frame_rate, time_scale, num_units_in_tick
    // Rows with a rate of 0, below 0, NaN or infinity fall back on the time base where it is
    // usable: 2997/100 is 29.97, so the rate becomes 30000/1001 while the time base stays as
    // given. A usable rate overrules a time base that disagrees: 29.999 against 25/1 gives
    // 27000000 / 29.999, rounded to 900030 units.
    const struct {
        Timing given;
        Timing expected;
        int video_type = TREL_PRESET_MAIN;
    } cases[] = {
        {{23.976, 25, 1}, {24000.0 / 1001, 27000000, 1126125}},
        {{23.98, 24000, 1001}, {24000.0 / 1001, 24000, 1001}},
        {{29.97, 30000, 1001}, {30000.0 / 1001, 30000, 1001}},
        {{59.94, 0, 0}, {60000.0 / 1001, 27000000, 450450}},
        {{25.009, 25, 1}, {25, 25, 1}},
        {{29.999, 25, 1}, {29.999, 27000000, 900030}},
        {{2.5, 27000000, 1080000}, {2.5, 6750000, 2700000}},
        {{0, 2997, 100}, {30000.0 / 1001, 2997, 100}},
        {{0, 250052, 10000}, {25, 250052, 10000}},
        {{0, 25, 1080000}, {25.0 / 1080000, 25, 1080000}},
        {{0.9, 27000000, 27000000}, {0.9, 2430000, 2700000}},
        {{1e-7, 25, 1}, {1e-7, 1, 10000000}},
        {{1e-9, 25, 1}, {1.0 / 27000000, 1, 27000000}},
        {{-1, 30, 0}, {25, 27000000, 1080000}},
        {{NAN, 50, 1}, {50, 50, 1}},
        {{INFINITY, 50, 1}, {50, 50, 1}},
        {{1e300, 25, 1}, {1e300, 27000000, 0}},
        {{15, 25, 1}, {15000.0 / 1001, 15000, 1001}, TREL_PRESET_1SEG},
        {{7.5, 25, 1}, {15000.0 / 2002, 15000, 2002}, TREL_PRESET_1SEG},
        {{2.997, 25, 1}, {12000.0 / 4004, 12000, 4004}, TREL_PRESET_1SEG},
        {{1, 25, 1}, {12000.0 / 8008, 12000, 8008}, TREL_PRESET_1SEG},
        {{5000, 25, 1}, {15000.0 / 1001, 15000, 1001}, TREL_PRESET_1SEG},
    };
    for (const auto& test : cases) {
        trelVideoSettings settings = {};
        settings.video_type = test.video_type;
        settings.frame_rate = std::get<0>(test.given);
        settings.time_scale = std::get<1>(test.given);
        settings.num_units_in_tick = std::get<2>(test.given);
        normalize_frame_rate(settings);
        EXPECT_EQ(Timing(double{settings.frame_rate}, settings.time_scale, settings.num_units_in_tick), test.expected);
    }
}

// Validation rebuilds the time base as the normalisation does, and a normalised record stays as it is.
TEST(FrameRate, IsNormalisedOnceForAll) {
    for (const double rate : {4.06, 0.01, 0.9, 1e-9, 2.5, 12.5, 24.0, 29.97, 59.94, 99.999, 171.9}) {
        trelVideoSettings settings = {};
        settings.frame_rate = rate;
        normalize_frame_rate(settings);
        // Taken after the first call, which may change the rate itself, as 29.97 becomes
        // 30000/1001.
        const trelVideoSettings once = settings;
        normalize_frame_rate(settings);
        EXPECT_EQ(std::memcmp(&settings, &once, sizeof once), 0) << rate;
        reconcile_time_base(settings);
        EXPECT_EQ(std::memcmp(&settings, &once, sizeof once), 0) << rate;
    }
}

TEST(FrameRate, GivesItsCodeAndTheVideoFormat) {
    // A code of 0 stands for a rate without one of its own, such as 12.5. The format depends on
    // height as well as rate: 24 gives 5 at 1080 lines but 2 at 480.
    const struct {
        double rate;
        int height;
        int code;
        int video_format;
    } cases[] = {
        {23.976, 576, 1, 2}, {24, 1080, 2, 5}, {24, 480, 2, 2},          {25, 480, 3, 1}, {30000.0 / 1001, 576, 4, 2},
        {30, 576, 5, 2},     {50, 720, 6, 1},  {59.94005994, 720, 7, 2}, {60, 720, 8, 2}, {12.5, 288, 0, 1},
        {1, 240, 0, 2},      {NAN, 100, 0, 5},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(frame_rate_code(test.rate), test.code) << test.rate;
        EXPECT_EQ(default_video_format(-1, test.rate, test.height), test.video_format) << test.rate;
        // Only -1 asks for the default; a format that is already set comes back whatever the rate
        // and height.
        EXPECT_EQ(default_video_format(3, test.rate, test.height), 3);
    }
}

}  // namespace
}  // namespace trelvideo::test
