/*
 * Checks how a loop that runs its step on another thread reacts to a start that arrives in
 * mid-step, and to a step that fails or throws.
 */
#include "engine/encoding_loop.h"

#include <gtest/gtest.h>

#include <new>

#include "platform/event.h"

namespace trelvideo {
namespace {

using Step = EncodingLoop::Step;

TEST(EncodingLoop, LooksAgainWhenAFrameArrivesWhileItIsLeaving) {
    Event found_nothing;
    Event frame_arrived;
    int looks = 0;
    EncodingLoop loop(
        [&] {
            ++looks;
            found_nothing.set();
            frame_arrived.wait();
            return Step::NothingToCode;
        },
        [] {});

    loop.start();
    found_nothing.wait();
    // The first step has already found nothing but is still running, so this start must not be
    // lost: it makes the loop look a second time.
    loop.start();
    frame_arrived.set();
    loop.wait();
    EXPECT_EQ(looks, 2);
}

TEST(EncodingLoop, ReleasesAWaitingHostAndCodesNothingMoreAfterAFailure) {
    // An exception from the step must end just like Step::Failed, with one attempt and one call of
    // the handler.
    for (const bool throws : {false, true}) {
        int attempts = 0;
        int failures = 0;
        EncodingLoop loop(
            [&] {
                ++attempts;
                if (throws) throw std::bad_alloc();
                return Step::Failed;
            },
            [&] { ++failures; });

        loop.start();
        EXPECT_FALSE(loop.wait_for_released_frame(0));
        EXPECT_EQ(failures, 1) << "the host learns of the failure before its handler has run";
        loop.start();
        loop.run_here();
        loop.fail();
        EXPECT_EQ(attempts, 1);
        EXPECT_EQ(failures, 1);
    }
}

}  // namespace
}  // namespace trelvideo
