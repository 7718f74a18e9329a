/*
 * Checks the decoder buffer model against sums done by hand. A helper builds the model from engine
 * settings, and the tests then feed it picture sizes with records whose removal times count half
 * frame periods, two to a frame. An update changes the model in place, so the state that one
 * picture leaves is where the next one starts.
 */
#include "engine/rate/buffer_model.h"

#include <gtest/gtest.h>

#include "engine/pipeline_fixture.h"

namespace trelvideo {
namespace {

// 25 frames a second, of 25,600 bits each at the full rate; the buffer holds one second and starts half full.
BufferModel one_second_buffer(
    int mode, const SettingsChange& change = [](EncoderSettings&) {}) {
    // The change runs last, so a test can override any of the values set here.
    return bm_init(params_with([&](EncoderSettings& s) {
        s.RCMode = mode;
        s.AvgBitrate = s.HssRate = s.CpbSize = 640000;
        s.CpbFullnessUnits = kFullnessPercent;
        s.CpbFullness = 50;
        change(s);
    }));
}

MultipassStatsRecord frame_at(int cpb_removal_delay, PictureFlags flags = kPictureFrame) {
    return {.flags = flags, .cpb_removal_delay = cpb_removal_delay, .next_removal_delay = cpb_removal_delay + 2};
}

constexpr PictureFlags kIdrFrame = kPictureFrame | kPictureIdr;

TEST(BufferModel, ReportsWhatAPictureLacksAndLeaves) {
    BufferModel buffer = one_second_buffer(kVariableBitRate, [](EncoderSettings& s) { s.VUIFlags = 0x41; });
    EXPECT_EQ(bm_initial_removal_delay(buffer, 0), 45000);

    // An update changes the model, so the oversized picture goes into a copy. It lacks 320000 +
    // 1000 + 160 - 320000 = 1160 bits.
    BufferModel trial = buffer;
    rc_buffer_update(trial, frame_at(0, kIdrFrame), 1000, 320000);
    EXPECT_EQ(trial.deficit_bits, 1160);

    // The 1000 bits count towards a deficit but do not leave the buffer: 320000 - 160000 is the
    // quarter expected below.
    rc_buffer_update(buffer, frame_at(0, kIdrFrame), 1000, 160000);
    EXPECT_EQ(buffer.deficit_bits, 0);
    // Indexed by the unit constants, so the order has to match their values.
    const int full[] = {100, 640000, 90000};
    for (const int units : {kFullnessPercent, kFullnessBits, kFullness90kHz}) {
        EXPECT_EQ(bm_cpb_state(buffer, units).before, full[units] / 2);
        EXPECT_EQ(bm_cpb_state(buffer, units).after, full[units] / 4);
    }
}

TEST(BufferModel, DemandsFillerOnlyAtAConstantRate) {
    for (const int mode : {kVariableBitRate, kConstantBitRate}) {
        BufferModel buffer = one_second_buffer(mode);
        std::int64_t filler = 0;
        for (int frame = 0; frame < 50; ++frame) {
            rc_buffer_update(buffer, frame_at(2 * frame), 0, 1001);
            EXPECT_EQ(buffer.filler_bits % 8, 0);
            filler += buffer.filler_bits;
        }
        // At the constant rate the surplus is 50 * 24599 = 1229950 bits. The empty half of the
        // buffer takes all but 160 bits of its size before filler is due.
        EXPECT_NEAR(filler, mode == kConstantBitRate ? 50 * (25600 - 1001) - (320000 - 160) : 0, 8);
    }
}

TEST(BufferModel, RemovesTheFirstPictureWhenSignalled) {
    BufferModel buffer = one_second_buffer(kConstantBitRate);
    EXPECT_EQ(bm_initial_removal_delay(buffer, 500), 90000);
    rc_buffer_update(buffer, frame_at(500, kIdrFrame), 0, 600000);
    EXPECT_NEAR(buffer.fullness, 40000, 1);
    // The first picture left after its initial delay of one second, not after 500 ticks. Two ticks
    // of 1/50 s bring this one to 1.04 s.
    rc_buffer_update(buffer, frame_at(2), 0, 1000);
    EXPECT_NEAR(buffer.removal, 1.04, 1e-9);
}

TEST(BufferModel, LetsAnIdrPictureArriveByItsOwnDelay) {
    BufferModel buffer = one_second_buffer(kVariableBitRate);
    rc_buffer_update(buffer, frame_at(0, kIdrFrame), 0, 6400);
    const int delay = bm_initial_removal_delay(buffer, 20);
    // Half full, less the 1% that the 6400 bits took, plus 40% for 20 ticks at the full rate: 89%
    // of 90000 is 80100.
    EXPECT_EQ(delay, 90000 * (50 + 40 - 1) / 100);
    rc_buffer_update(buffer, frame_at(20, kIdrFrame), 0, 0);
    EXPECT_NEAR(buffer.fullness, 640000.0 * delay / 90000, 1);
}

TEST(BufferModel, HoldsLargeRatesAndSizes) {
    const BufferModel buffer = one_second_buffer(kVariableBitRate, [](EncoderSettings& s) {
        s.HssRate = s.CpbSize = 1 << 28;
        s.CpbFullness = s.CpbFullnessTarget = 75;
    });
    // The product of 2^28 bits and 90000 ticks needs more than 32 bits.
    EXPECT_EQ(bm_initial_removal_delay(buffer, 0), 67500);
    EXPECT_EQ(bm_closing_margin(buffer, 3), 1 << 26);
    EXPECT_EQ(bm_closing_margin(buffer, 51), 0);
}

}  // namespace
}  // namespace trelvideo
