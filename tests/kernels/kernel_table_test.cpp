/*
 * Checks that select_cpu_kernels installs the expected flags, kernels and fast copy for each
 * cpu_opt from 0 to 6, and that a reader sees only consistent tables while another thread keeps
 * changing the selection. Function addresses from plain_kernels and vector_levels serve to tell
 * the levels apart.
 */
#include "kernels/kernel_table.h"

#include <atomic>
#include <thread>

#include "kernels/copy.h"
#include "kernels/kernel_check.h"

namespace trelvideo {
namespace {

constexpr CpuFlags kUpToIntegerSse = kCpuMmx | kCpuIntegerSse;
constexpr CpuFlags kUpToSse2 = kUpToIntegerSse | kCpuSse | kCpuSse2;

class KernelSelection : public testing::Test {
    // The selection outlives a test, so option 0 is put back for those that follow.
    void TearDown() override { select_cpu_kernels(0); }
};

// The library needs SSE2, so every feature but 3DNow! is present wherever this runs.
TEST_F(KernelSelection, FollowsCpuOpt) {
    const KernelTable &plain = plain_kernels(), &isse = vector_levels()[0].table, &sse2 = vector_levels()[1].table;
    // If two levels shared this kernel, comparing its address below could not tell them apart.
    ASSERT_NE(isse.sad[kWidth16].packed, plain.sad[kWidth16].packed);
    ASSERT_NE(sse2.sad[kWidth16].packed, isse.sad[kWidth16].packed);

    const struct {
        int cpu_opt;
        CpuFlags flags;
        const KernelTable& level;
        decltype(KernelTable::fast_copy) fast_copy;
    } cases[] = {
        {0, kUpToSse2 | cpu_detect(kCpu3dNow), sse2, fast_copy_sse},
        {1, 0, plain, plain.fast_copy},
        {2, kCpuMmx, plain, fast_copy_mmx},
        {3, kUpToIntegerSse, isse, fast_copy_mmx},
        {4, kUpToIntegerSse | kCpuSse, isse, fast_copy_sse},
        {5, kUpToSse2, sse2, fast_copy_sse},
        {6, kUpToSse2, sse2, fast_copy_sse},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.cpu_opt);
        select_cpu_kernels(expected.cpu_opt);
        EXPECT_EQ(kernels().cpu_flags, expected.flags);
        EXPECT_EQ(kernels().sad[kWidth16].packed, expected.level.sad[kWidth16].packed);
        EXPECT_EQ(kernels().fast_copy, expected.fast_copy);
    }
}

TEST_F(KernelSelection, NeverShowsAnotherThreadAHalfFilledTable) {
    std::atomic<bool> done = false;
    std::thread selector([&] {
        for (int i = 0; !done; ++i) select_cpu_kernels(i % 2 == 0 ? 3 : 5);
    });
    int mixed = 0;
    for (int i = 0; i < 100000; ++i) {
        const KernelTable& table = kernels();
        // The table's own flags say which level its slots must come from.
        const KernelTable& level = vector_levels()[table.cpu_flags & kCpuSse2 ? 1 : 0].table;
        mixed += table.halfpel_planes != level.halfpel_planes || table.row_abs_dev != level.row_abs_dev;
    }
    // Destroying a std::thread that is still joinable ends the process, so mismatches are only
    // counted in the loop and judged after the join.
    done = true;
    selector.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace trelvideo
