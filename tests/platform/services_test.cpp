#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/aligned_memory.h"
#include "platform/processors.h"
#include "platform/profile.h"
#include "platform/shared_library.h"

namespace trelvideo {
namespace {

TEST(AlignedBuffer, IsAlignedAndZeroAndRefusesASizeThatWraps) {
    for (const std::size_t count : {0, 1, 63, 64, 100000}) {
        const AlignedBuffer<std::int16_t> buffer(count);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % kBufferAlignment, 0U);
        EXPECT_EQ(static_cast<std::size_t>(std::count(buffer.begin(), buffer.end(), 0)), count);
    }
    EXPECT_THROW(AlignedBuffer<std::int32_t>(SIZE_MAX / 2), std::bad_alloc);
    EXPECT_EQ(aligned_calloc64(SIZE_MAX - 8), nullptr);
}

// The slack around the aligned block is invisible to the address sanitizer by itself, and the byte just before the
// block is the one that its release reads: a write there turns into a corrupted heap only at the release. Only the
// sanitizer sees bounds; that it is on comes from the build, so that a library that fails to see it fails here.
#if defined(TRELVIDEO_TESTS_WITH_ADDRESS_SANITIZER)
TEST(AlignedBuffer, IsBoundedExactlyForTheAddressSanitizer) {
    for (const std::size_t count : {1, 63, 64, 65}) {
        EXPECT_DEATH(
            {
                AlignedBuffer<std::uint8_t> buffer(count);
                static_cast<volatile std::uint8_t*>(buffer.data())[-1] = 0;
            },
            "use-after-poison")
            << count;
        EXPECT_DEATH(
            {
                AlignedBuffer<std::uint8_t> buffer(count);
                static_cast<volatile std::uint8_t*>(buffer.data())[count] = 0;
            },
            "use-after-poison|heap-buffer-overflow")
            << count;
    }
}
#endif

TEST(Profile, FindsAKeyOnlyInItsSectionWhateverTheCaseAndSpacing) {
    const std::filesystem::path home = std::filesystem::path(testing::TempDir()) / "trelvideo_profile_test";
    std::filesystem::remove_all(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    EXPECT_EQ(read_profile_int("KESTAN", "Trace", 7), 7);

    std::filesystem::create_directories(home / "trelvideo");
    std::ofstream(home / "trelvideo/win.ini") << "[other]\nTrace=1\nOnlyThere=1\n\n[ kestan ]\r\n; Trace=2\n"
                                                 "  TRACE = 3 ; verbose\r\nWord=yes\n[\n";
    EXPECT_EQ(read_profile_int("KESTAN", "Trace", 7), 3);
    EXPECT_EQ(read_profile_int("KESTAN", "OnlyThere", 7), 7);
    EXPECT_EQ(read_profile_int("KESTAN", "Word", 7), 0);
    std::filesystem::remove_all(home);
}

TEST(Processors, FollowTheAffinityMask) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);

    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(processor_count(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(processor_count(), std::min(CPU_COUNT(&original), kMaxProcessors));
}

TEST(SharedLibrary, OffersItsFunctionsAndToleratesWhatIsMissing) {
    const SharedLibrary maths("libm.so.6");
    auto* round_down = maths.find<double(double)>("floor");
    ASSERT_NE(round_down, nullptr);
    EXPECT_EQ(round_down(2.5), 2.0);
    EXPECT_EQ(maths.find<void()>("no_such_function"), nullptr);
    EXPECT_EQ(SharedLibrary("no_such_library.dll").find<void()>("floor"), nullptr);
}

}  // namespace
}  // namespace trelvideo
