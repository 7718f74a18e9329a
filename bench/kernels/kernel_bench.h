#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "kernels/kernel_table.h"

namespace trelvideo {

// How the members of a comparison are set against its first one.
enum class Ratio {
    SpeedUp,       // how many times as fast they are
    TimeMultiple,  // how many times as long they take
};

struct BenchLevel {
    const char* name;
    KernelTable table;
};

// One table for each step of "CpuOpt", the plain one first.
const std::array<BenchLevel, 5>& bench_levels();

// Random samples, 64-byte aligned, that last as long as the program.
std::uint8_t* bench_samples(std::size_t count);

void add_timed_loop(const std::string& comparison, const std::string& member, Ratio ratio,
                    std::function<void(benchmark::State&)> loop);

// Times `body()` as one member of a comparison. The member added first is the yardstick.
template <class Body>
void add_member(const std::string& comparison, const std::string& member, Ratio ratio, Body body) {
    add_timed_loop(comparison, member, ratio, [body](benchmark::State& state) mutable {
        for ([[maybe_unused]] auto iteration : state) {
            body();
            benchmark::ClobberMemory();
        }
        simd_state_reset();
    });
}

// Compares the members of one slot: `pick(table)` gives a level's member, and `call(member)` runs it once. A level
// that keeps the member of the level before is left out.
template <class Pick, class Call>
void add_kernel(const std::string& name, Pick pick, Call call) {
    const KernelTable* previous = nullptr;
    for (const BenchLevel& level : bench_levels()) {
        const auto member = pick(level.table);
        if (!previous || member != pick(*previous)) {
            add_member(name, level.name, Ratio::SpeedUp, [call, member]() mutable { call(member); });
        }
        previous = &level.table;
    }
}

// Each file of the benchmark defines one of these, with the function that adds its comparisons.
struct BenchSuite {
    explicit BenchSuite(void (*add_comparisons)()) { add_comparisons(); }
};

}  // namespace trelvideo
