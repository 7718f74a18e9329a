/*
 * Feeds painted frames through the encoder's input queue and checks the type hints and costs the
 * lookahead leaves on the resulting pictures. One helper runs the queue and hands back its
 * pictures, and the others reduce that result to hints or paint the input. The expectations go by
 * position, so they rely on the pictures coming out in the order the frames went in.
 */
#include "engine/input/lookahead.h"

#include <gmock/gmock.h>

#include <cmath>

#include "engine/pipeline_fixture.h"
#include "support/x87_state.h"

namespace trelvideo {
namespace {

using enum TypeHint;
using testing::ElementsAre;

std::vector<CodingPicture> analysed(const std::vector<Painter>& frames, int size = 128) {
    // Without B frames the coding order is the display order, so entry n of the result belongs to
    // frame n.
    QueueFixture stream(params_with([](EncoderSettings& s) { s.BFramesCount = 0; }, size, size));
    for (const Painter& frame : frames) {
        stream.put(frame);
        // MMX code that ends without EMMS leaves x87 registers tagged as in use, which would spoil
        // later x87 arithmetic on this thread.
        EXPECT_EQ(x87_tag_word(), kX87RegistersEmpty);
    }
    stream.flush();
    return stream.pictures;
}

std::vector<TypeHint> hints(const std::vector<Painter>& frames) {
    std::vector<TypeHint> result;
    for (const CodingPicture& picture : analysed(frames)) result.push_back(picture.type_hint);
    return result;
}

Painter brighter(const Painter& painter, int step) {
    return [=](int x, int y) { return painter(x, y) + step; };
}

// Smooth enough for a search to follow.
Painter waves(int shift_x, int shift_y) {
    return [=](int x, int y) {
        return static_cast<int>(128 + 60 * std::sin((x + shift_x) / 7.0) + 60 * std::sin((y + shift_y) / 13.0));
    };
}

TEST(Lookahead, TellsCutsAndFadesFromStillPictures) {
    const Painter a = noise_luma(1);
    const Painter b = noise_luma(2);
    EXPECT_THAT(hints({a, a, b, b}), ElementsAre(None, None, SceneCut, None));
    EXPECT_THAT(hints({a, b, noise_luma(3), noise_luma(3)}), ElementsAre(None, BeforeSceneCut, SceneCut, None));
    // The third frame is 10 darker than the second, so falling brightness has to count as a fade
    // just as rising brightness does.
    EXPECT_THAT(hints({a, brighter(a, 20), brighter(a, 10)}), ElementsAre(None, Fade, Fade));
}

TEST(Lookahead, CallsHeavyGrainWeakPrediction) {
    const auto grainy = [](unsigned seed) {
        return [seed](int x, int y) { return (noise_luma(9)(x, y) * 3 + noise_luma(seed)(x, y) * 2) / 5; };
    };
    EXPECT_THAT(hints({grainy(1), grainy(2)}), ElementsAre(None, WeakPrediction));

    // A cut that costs about as much as the weakly predicted frame before it is taken for more of the same.
    const auto grainier = [](unsigned scene, unsigned seed) {
        return [=](int x, int y) { return (noise_luma(scene)(x, y) * 45 + noise_luma(seed)(x, y) * 55) / 100; };
    };
    EXPECT_THAT(hints({grainier(9, 1), grainier(9, 2), grainier(10, 3)}),
                ElementsAre(None, WeakPrediction, WeakPrediction));
}

TEST(Lookahead, FollowsMotion) {
    // Sample (x, y) of the second frame equals sample (x + 5, y - 4) of the first, so a search
    // that finds this offset has almost nothing left to pay for.
    const LookaheadCosts costs = analysed({waves(0, 0), waves(5, -4)})[1].costs;
    EXPECT_LT(costs.inter_cost, costs.intra_cost / 100);
}

TEST(Lookahead, CopesWithoutInnerMacroblocks) {
    const std::vector<CodingPicture> pictures = analysed({noise_luma(1), noise_luma(2)}, 16);
    EXPECT_EQ(pictures[0].costs.intra_cost, 0);
    EXPECT_EQ(pictures[1].costs.intra_cost, 1);
    EXPECT_EQ(pictures[1].type_hint, None);
}

}  // namespace
}  // namespace trelvideo
