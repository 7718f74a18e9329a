#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "kernels/kernel_table.h"

namespace trelvideo {

struct KernelLevel {
    const char* name;
    KernelTable table;
};

inline const KernelTable& plain_kernels() {
    static const KernelTable table = make_kernel_table(0);
    return table;
}

inline const std::vector<KernelLevel>& vector_levels() {
    static const std::vector<KernelLevel> levels = {
        {"integer SSE", make_kernel_table(kCpuMmx | kCpuIntegerSse)},
        {"SSE2", make_kernel_table(kCpuMmx | kCpuIntegerSse | kCpuSse | kCpuSse2)},
    };
    return levels;
}

// The input and the buffers of one kernel call. Trials with the same number hand out the same values. Every buffer is
// 64-byte aligned and lives as long as the trial.
class KernelTrial {
public:
    explicit KernelTrial(int number) : number_(number), random_(static_cast<unsigned>(number)) {}

    int number() const { return number_; }

    int between(int low, int high) { return low + static_cast<int>(random_() % static_cast<unsigned>(high - low + 1)); }
    bool flip() { return between(0, 1) == 1; }

    // By the trial's number: any values, only 0 and 255, long runs of 0 and 255, or values close to one another.
    void fill(std::span<std::uint8_t> samples) {
        int run = flip() ? 255 : 0;
        for (std::uint8_t& sample : samples) {
            if (between(0, 63) == 0) run = 255 - run;
            const int kinds[] = {between(0, 255), flip() ? 255 : 0, run, number_ % 248 + between(0, 7)};
            sample = static_cast<std::uint8_t>(kinds[number_ % std::size(kinds)]);
        }
    }

    // Exactly `count` filled samples, so that the address sanitizer sees a read beyond them.
    std::uint8_t* input(std::size_t count) {
        const std::span<std::uint8_t> samples = allocate(count);
        fill(samples);
        return samples.data();
    }

    // A filled buffer between guard bytes, whose content may differ from level to level.
    template <class T = std::uint8_t>
    T* scratch(std::size_t count) {
        const std::span<std::uint8_t> block = allocate(count * sizeof(T) + 2 * kGuardBytes);
        std::fill(block.begin(), block.end(), kGuardValue);
        fill(block.subspan(kGuardBytes, count * sizeof(T)));
        guards_.push_back(block.first(kGuardBytes));
        guards_.push_back(block.last(kGuardBytes));
        return reinterpret_cast<T*>(block.data() + kGuardBytes);
    }

    // Likewise, but every byte of it is part of the outcome.
    template <class T = std::uint8_t>
    T* output(std::size_t count) {
        T* buffer = scratch<T>(count);
        outputs_.emplace_back(reinterpret_cast<std::uint8_t*>(buffer), count * sizeof(T));
        return buffer;
    }

    // Makes a value part of the outcome.
    void record(std::int64_t value) { recorded_.push_back(value); }

    // The recorded values, then the bytes of the outputs.
    std::vector<std::int64_t> outcome() const {
        std::vector<std::int64_t> values = recorded_;
        for (const auto& output : outputs_) values.insert(values.end(), output.begin(), output.end());
        return values;
    }

    bool guards_intact() const {
        return std::all_of(guards_.begin(), guards_.end(), [](std::span<std::uint8_t> guard) {
            return std::all_of(guard.begin(), guard.end(), [](std::uint8_t byte) { return byte == kGuardValue; });
        });
    }

private:
    static constexpr std::size_t kGuardBytes = 64;
    static constexpr std::uint8_t kGuardValue = 0xA5;
    static constexpr std::align_val_t kAlignment{64};

    struct Release {
        void operator()(std::uint8_t* block) const { operator delete(block, kAlignment); }
    };

    std::span<std::uint8_t> allocate(std::size_t bytes) {
        return {blocks_.emplace_back(static_cast<std::uint8_t*>(operator new(bytes, kAlignment))).get(), bytes};
    }

    int number_;
    std::mt19937 random_;
    std::vector<std::unique_ptr<std::uint8_t, Release>> blocks_;
    std::vector<std::span<std::uint8_t>> guards_;
    std::vector<std::span<std::uint8_t>> outputs_;
    std::vector<std::int64_t> recorded_;
};

// Calls one slot of the table with what the trial hands out.
using KernelCall = std::function<void(const KernelTable& table, KernelTrial& trial)>;

inline std::vector<std::int64_t> run_trial(const KernelCall& call, const KernelTable& table, int number) {
    KernelTrial trial(number);
    call(table, trial);
    simd_state_reset();
    EXPECT_TRUE(trial.guards_intact()) << "trial " << number << " wrote outside a buffer";
    return trial.outcome();
}

// Holds every vector level to the outcome of the plain one.
inline void expect_levels_agree(const KernelCall& call, int trials = 200) {
    for (int number = 0; number < trials; ++number) {
        const std::vector<std::int64_t> expected = run_trial(call, plain_kernels(), number);
        for (const KernelLevel& level : vector_levels()) {
            SCOPED_TRACE(level.name);
            const std::vector<std::int64_t> actual = run_trial(call, level.table, number);
            const auto [plain, vector] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
            ASSERT_TRUE(plain == expected.end() && vector == actual.end())
                << "trial " << number << " differs from value " << plain - expected.begin() << " of its outcome";
        }
    }
}

}  // namespace trelvideo
