// The checker is only worth having if it can fail, and at exactly the right bit.

#include "support/cpb_checker.h"

#include <gmock/gmock.h>

#include "support/settings.h"

namespace trelvideo::test {
namespace {

using ::testing::HasSubstr;

// Three bits arrive in a 90 kHz tick and 4504.5 in a clock tick, so 9009 between two pictures. The first picture finds
// 18000 bits in the buffer, and each leaves 8991 behind.
CpbSchedule steady_schedule(bool cbr) {
    CpbSchedule schedule{
        .bit_rate = 270000, .cpb_size = 27000, .cbr = cbr, .num_units_in_tick = 1001, .time_scale = 60000};
    for (const int cpb_removal_delay : {50, 2, 4, 2, 4, 6}) schedule.pictures.push_back({9009, cpb_removal_delay});
    schedule.pictures[0].period = schedule.pictures[2].period = {.delay = 6000};
    return schedule;
}

struct Doctoring {
    bool cbr;
    void (*apply)(std::vector<CpbPicture>&);
    const char* fault;  // empty for the last step that is still sound
};

constexpr bool kConstant = true;
constexpr bool kVariable = false;

constexpr Doctoring kDoctorings[] = {
    {kConstant, [](auto& p) { p[4].bits += 8991, p[5].bits = 8; }, ""},
    {kConstant, [](auto& p) { p[4].bits += 8992, p[5].bits = 8; }, "picture 4: underflow"},
    {kConstant, [](auto& p) { p[3].cpb_removal_delay = 1, p[3].bits = 13495; }, ""},
    {kConstant, [](auto& p) { p[3].cpb_removal_delay = 1, p[3].bits = 13496; }, "picture 3: underflow"},

    // Bits that a small picture leaves over are there for the next at a constant rate, and lost at a variable one.
    {kConstant, [](auto& p) { p[3].bits = 9, p[4].bits = 27000; }, ""},
    {kVariable, [](auto& p) { p[3].bits = 9, p[4].bits = 18000; }, ""},
    {kVariable, [](auto& p) { p[3].bits = 9, p[4].bits = 18001; }, "picture 4: underflow"},
    {kVariable, [](auto& p) { p[3].bits = 9, p[4].bits = 18003, p[2].period->offset = 1; }, ""},
    {kVariable, [](auto& p) { p[1].bits = 9, p[2].bits = 18001, p[2].period->offset = 1; }, "picture 2: underflow"},

    {kConstant, [](auto& p) { p[3].bits = 8, p[4].bits = 18000; }, "picture 4: overflow"},
    {kVariable, [](auto& p) { p[3].bits = 8, p[4].bits = 18000; }, ""},

    {kVariable, [](auto& p) { p[0].period.reset(); }, "picture 0: bad delay"},
    {kVariable, [](auto& p) { p[2].period->delay = 0; }, "picture 2: bad delay"},
    {kVariable, [](auto& p) { p[0].period->delay = 9000; }, ""},
    {kVariable, [](auto& p) { p[0].period->delay = 9001; }, "picture 0: bad delay"},
    {kVariable, [](auto& p) { p[2].period->delay = 6001; }, "picture 2: bad delay"},
    {kVariable, [](auto& p) { p[2].period->delay = 5999; }, ""},
    {kConstant, [](auto& p) { p[2].period->delay = 5999; }, "picture 2: bad delay"},
    {kConstant, [](auto& p) { p[4].cpb_removal_delay = 2; }, "picture 4: bad delay"},
};

TEST(CpbChecker, FindsTheFirstBitOrTickTooMany) {
    for (const Doctoring& doctoring : kDoctorings) {
        CpbSchedule schedule = steady_schedule(doctoring.cbr);
        doctoring.apply(schedule.pictures);
        const testing::AssertionResult result = fits_the_buffer(schedule);
        EXPECT_STREQ(result.message(), doctoring.fault) << "case " << &doctoring - kDoctorings;
        EXPECT_EQ(!result, *doctoring.fault != '\0');
    }
}

TEST(CpbChecker, NoticesWhenARealStreamLosesOrGainsBytes) {
    const trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_MAIN, 64, 48, TREL_RATE_CONSTANT, 64000);
    Encoded coded = encode(settings, make_clip(Content::Flat, 64, 48, 30));
    EXPECT_TRUE(fits_the_buffer(coded));

    Bytes& last = coded.units[29].bytes;
    last.resize(settings.bit_rate_buffer_size + 1);
    EXPECT_THAT(fits_the_buffer(coded).message(), HasSubstr("picture 29: underflow"));
    coded.units[27].bytes.resize(1);
    EXPECT_THAT(fits_the_buffer(coded).message(), HasSubstr("picture 28: overflow"));
}

}  // namespace
}  // namespace trelvideo::test
