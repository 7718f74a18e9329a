/*
 * Checks two measures taken from the source picture before it's coded: the QP of each macroblock
 * under the masking modes, and the share of fine detail. Both tests paint a picture whose measure
 * is easy to predict, queue it in a QueueFixture and run the measuring function from the fixture's
 * code callback, so nothing is encoded. The QPs are read from the AqMaps afterwards, the detail
 * from the copy of the picture that the fixture keeps.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "engine/picture/adaptive_quantisation.h"
#include "engine/picture/picture_detail.h"
#include "engine/pipeline_fixture.h"
#include "support/x87_state.h"

namespace trelvideo {
namespace {

// The QPs of a picture that is one row of macroblocks.
std::vector<int> qp_row(const SettingsChange& change, int qp, const Painter& painter, int mbs) {
    QueueFixture stream(params_with(change, mbs * kMbSize, kMbSize));
    AqMaps maps(stream.params);
    stream.code = [&](CodingPicture& picture) {
        aq_build_qp_map(maps, picture, qp);
        // MMX instructions share their registers with the x87 unit, so code that uses them has to
        // empty these before it returns, or later floating-point work goes wrong.
        EXPECT_EQ(x87_tag_word(), kX87RegistersEmpty);
    };
    stream.put(painter);
    stream.flush();
    return {maps.qp_map.begin(), maps.qp_map.end()};
}

TEST(AdaptiveQuantisation, VariesTheQpByTheChosenMeasure) {
    // Macroblock means of 50, 75, 100, 125 and 150. The faint ramp goes from 50 to 98, too narrow
    // a spread to move any QP.
    const Painter ramp = [](int x, int) { return 50 + x / kMbSize * 25; };
    const Painter faint_ramp = [](int x, int) { return 50 + x / kMbSize * 12; };
    // The checkerboard of 0 and 200 has the same mean as the flat 100 beside it, so the two parts
    // differ in texture but not in brightness.
    const Painter busy_start = [](int x, int y) { return x < 2 * kMbSize ? (x + y) % 2 * 200 : 100; };
    const struct {
        int type, strength, qp, quant_max;
        const Painter& painter;
        std::vector<int> qps;
    } cases[] = {
        {kMaskingOff, 50, 30, 51, ramp, {30, 30, 30, 30, 30}},
        {kMaskingBrightness, 50, 30, 51, ramp, {26, 29, 31, 32, 34}},
        {kMaskingBrightness, -50, 30, 51, ramp, {34, 32, 31, 29, 26}},
        {kMaskingBrightness, 50, 30, 31, ramp, {26, 28, 29, 29, 30}},
        {kMaskingBrightness, 50, 42, 51, ramp, {42, 42, 42, 42, 42}},
        {kMaskingBrightness, 50, 30, 51, faint_ramp, {30, 30, 30, 30, 30}},
        {kMaskingFlatness, 90, 30, 51, busy_start, {30, 30, 31, 33, 34}},
        {kMaskingFlatness, -90, 30, 51, busy_start, {27, 25, 24, 24, 24}},
        {kMaskingTexture, 90, 30, 51, busy_start, {24, 24, 25, 27, 29}},  // the factor of a flat block is negative
        {kMaskingTexture, -90, 30, 51, busy_start, {27, 25, 24, 24, 24}},
    };
    for (const auto& c : cases) {
        // A negative strength reverses the direction: brightness at -50 gives the row of +50
        // mirrored. A QuantMax of 31 changes the QPs even where they are well below it, and a base
        // QP of 42 is left alone.
        const auto masking = [&](EncoderSettings& s) {
            s.MaskingType = c.type;
            s.MaskingStrength = c.strength;
            s.QuantMax = c.quant_max;
        };
        EXPECT_EQ(qp_row(masking, c.qp, c.painter, 5), c.qps) << "case " << &c - cases;
    }
}

TEST(PictureDetail, GrowsWithTheShareOfHighFrequencies) {
    // The phase changes by at most 63 / 150 = 0.42 radians from one sample to the next, so a wave
    // is at least about 15 samples long and counts as low frequency.
    const Painter waves = [](int x, int y) { return static_cast<int>(128 + 100 * std::sin(x * y / 150.0)); };
    const auto detail = [](int strength, const Painter& painter, int side = 64) {
        QueueFixture stream(params_with([&](EncoderSettings& s) { s.FGOStrength = strength; }, side, side));
        stream.code = [&](CodingPicture& picture) { picture_detail_measure(stream.params, picture); };
        stream.put(painter);
        stream.flush();
        // Measured values run from 1 for a flat picture to 100 for noise, which keeps them apart
        // from the 0 that a strength of 0 gives.
        return stream.pictures[0].detail;
    };
    EXPECT_EQ(detail(0, noise_luma(1)), 0);
    EXPECT_EQ(detail(50, noise_luma(1)), 100);
    EXPECT_EQ(detail(50, noise_luma(1), 1440), 100);  // beyond 32 bits
    EXPECT_EQ(detail(50, flat_luma(90)), 1);
    EXPECT_LT(detail(50, waves), 10);
}

}  // namespace
}  // namespace trelvideo
