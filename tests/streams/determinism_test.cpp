// The bytes of a stream depend on the settings and the frames, and on nothing about the machine.

#include <gtest/gtest.h>
#include <sched.h>

#include "streams/coding_modes.h"
#include "support/clip.h"
#include "support/reconstruction.h"
#include "support/session.h"

namespace trelvideo::test {
namespace {

constexpr int kWidth = 176;
constexpr int kHeight = 160;

// Confines this thread, and those that it starts, to at most `count` processors.
class ProcessorLimit {
public:
    // Clears processors from number 0 upward until at most `count` are left, so the
    // highest-numbered ones stay. Clearing one that was not set changes nothing, and a mask that
    // is already small enough is left alone. New threads inherit the mask, so the limit has to
    // exist before the encoder starts its workers.
    explicit ProcessorLimit(int count) {
        sched_getaffinity(0, sizeof(original_), &original_);
        cpu_set_t allowed = original_;
        for (int cpu = 0; CPU_COUNT(&allowed) > count; ++cpu) CPU_CLR(cpu, &allowed);
        EXPECT_EQ(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
    }
    // Gives the next limit in a loop the full mask to start from. Without it, a pair with 8
    // processors that follows one with 1 would still run on 1.
    ~ProcessorLimit() { sched_setaffinity(0, sizeof(original_), &original_); }

private:
    cpu_set_t original_{};
};

// Twelve frames, four of each content, joined without a gap so that the changes of scene are coded
// too.
Clip mixed_clip() {
    Clip clip;
    for (const Content content : {Content::Interlace, Content::Fade, Content::Texture}) {
        const Clip part = make_clip(content, kWidth, kHeight, 4);
        clip.insert(clip.end(), part.begin(), part.end());
    }
    return clip;
}

bool same_bytes(const trelVideoSettings& settings, const Clip& clip, const Bytes& expected) {
    return encode(settings, clip).stream == expected;
}

class SameBytes : public testing::TestWithParam<CodingMode> {
protected:
    const Clip clip_ = mixed_clip();
    // Each test gets a fresh fixture, so the tests may change these settings freely.
    trelVideoSettings settings_ = GetParam().settings(kWidth, kHeight);
};

TEST_P(SameBytes, AtEveryKernelLevel) {
    settings_.masking_type = TREL_MASKING_FLATNESS;
    settings_.masking_strength = 50;
    const Bytes expected = encode(settings_, clip_).stream;
    // The loop counts in the setting itself, which relies on the levels being consecutive
    // integers.
    for (settings_.cpu_opt = TREL_CPU_PLAIN; settings_.cpu_opt <= TREL_CPU_SSE2_AND_ABOVE; ++settings_.cpu_opt) {
        EXPECT_TRUE(same_bytes(settings_, clip_, expected)) << "cpu_opt " << settings_.cpu_opt;
    }
}

TEST_P(SameBytes, ForEveryNumberOfRowWorkersAndProcessors) {
    for (settings_.slice_arg = 1; settings_.slice_arg <= 2; ++settings_.slice_arg) {
        settings_.num_threads = 0;
        // Made anew for each slice_arg, and before any ProcessorLimit exists, so the reference
        // runs with every processor that the test was given.
        const Bytes expected = encode(settings_, clip_).stream;
        for (const auto& [threads, processors] : {std::pair{0, 1}, {0, 2}, {1, 8}, {2, 8}, {3, 2}, {16, 1}}) {
            const ProcessorLimit limit(processors);
            settings_.num_threads = threads;
            EXPECT_TRUE(same_bytes(settings_, clip_, expected))
                << threads << " workers, " << processors << " processors";
        }
    }
}

TEST_P(SameBytes, WithExactBitsWhenTheRowWorkersAreGiven) {
    settings_.fast_rd_optimization = 0;
    settings_.num_threads = 3;
    const Bytes expected = encode(settings_, clip_).stream;
    // Both encodes ask for three workers; only the processors differ.
    const ProcessorLimit limit(1);
    EXPECT_TRUE(same_bytes(settings_, clip_, expected));
}

INSTANTIATE_TEST_SUITE_P(, SameBytes, testing::ValuesIn(kCodingModes), testing::PrintToStringParamName());

// More row jobs than an ordinary queue holds, with every thread of the pool a waiting slice.
TEST(ManySlices, FinishOnOneAndTwoProcessors) {
    // 1600 lines are 100 rows of macroblocks, so 100 slices leave one row to each, while 7 slices
    // cannot be equal.
    const Clip clip = make_clip(Content::Motion, 48, 1600, 4);
    for (const int slices : {7, 25, 100}) {
        trelVideoSettings settings = fixed_qp_settings(TREL_PROFILE_MAIN, 48, 1600);
        settings.slice_arg = slices;
        settings.num_threads = 16;
        const Encoded coded = encode(settings, clip);
        // Decoding is checked once; equal bytes then cover the runs under a limit.
        EXPECT_TRUE(decodes_to_reconstruction(coded));
        for (const int processors : {1, 2}) {
            const ProcessorLimit limit(processors);
            EXPECT_TRUE(same_bytes(settings, clip, coded.stream))
                << slices << " slices, " << processors << " processors";
        }
    }
}

}  // namespace
}  // namespace trelvideo::test
