// Random settings, sizes and content against the decoder. A short fixed range of seeds runs with the other tests;
// scripts/sweep runs any range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "streams/random_settings.h"
#include "support/clip.h"
#include "support/dice.h"
#include "support/reconstruction.h"
#include "support/session.h"

namespace trelvideo::test {
namespace {

// The seeds are dealt out to this many tests, which can run side by side.
constexpr int kLanes = 8;
constexpr int kSeedsPerBatch = 40;

// One to three scenes.
Clip random_clip(Dice& dice, const trelVideoSettings& settings) {
    const int width = settings.def_horizontal_size;
    const int height = settings.def_vertical_size;
    const int longest_scene = width * height > 352 * 288 ? 2 : 12;  // some devices allow only large pictures
    Clip clip;
    for (int scenes = dice.between(1, 3); scenes > 0; --scenes) {
        const auto content = static_cast<Content>(dice.between(0, static_cast<int>(Content::FullSwing)));
        const int frames = dice.between(1, longest_scene);
        const Clip scene = make_clip(content, width, height, frames, dice.between(1, 1000));
        clip.insert(clip.end(), scene.begin(), scene.end());
    }
    return clip;
}

std::string identify(int seed, const trelVideoSettings& settings) {
    return "seed " + std::to_string(seed) + ": " + describe(settings);
}

Encoded encode_at_random(int seed) {
    std::printf("seed %d\n", seed);  // for a crash or a hang, which reports nothing
    std::fflush(stdout);
    Dice dice(seed);
    const trelVideoSettings settings = random_settings(dice);
    const Clip clip = random_clip(dice, settings);
    SCOPED_TRACE(identify(seed, settings));

    Session session(settings);
    EXPECT_EQ(session.init(), TREL_OK);
    for (const Frame& frame : clip) {
        const std::uint32_t pic_struct = dice.between(0, 8);
        EXPECT_EQ(session.put(frame, {{TREL_FRAME_PIC_STRUCT, &pic_struct}}), TREL_OK);
    }
    EXPECT_EQ(session.done(), TREL_OK);
    Encoded coded = session.result();
    EXPECT_EQ(coded.previews.size(), clip.size());
    return coded;
}

void try_seeds(int first, int count) {
    std::vector<Encoded> batch;
    for (int i = 0; i < count; ++i) batch.push_back(encode_at_random(first + i));
    const std::vector<testing::AssertionResult> results = each_decodes_to_reconstruction(batch);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(results[i]) << identify(first + i, batch[i].settings);
}

class Sweep : public testing::TestWithParam<int> {};

TEST_P(Sweep, RandomSettingsDecodeToTheReconstruction) {
    const int first = environment_number("TRELVIDEO_SWEEP_FIRST", 0);
    const int end = first + environment_number("TRELVIDEO_SWEEP_COUNT", kLanes * kSeedsPerBatch);
    for (int seed = first + GetParam() * kSeedsPerBatch; seed < end; seed += kLanes * kSeedsPerBatch) {
        try_seeds(seed, std::min(kSeedsPerBatch, end - seed));
    }
}

INSTANTIATE_TEST_SUITE_P(, Sweep, testing::Range(0, kLanes));

}  // namespace
}  // namespace trelvideo::test
