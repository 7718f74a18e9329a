// Times the members of every kernel family and prints them as ratios. Google Benchmark's options apply, such as
// --benchmark_filter=satd.

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "kernels/kernel_bench.h"
#include "platform/aligned_memory.h"

namespace trelvideo {
namespace {

// The members stand in the order they were added, and the first is the yardstick. add_timed_loop()
// creates an entry together with its first member, so front() is valid.
struct Comparison {
    std::string name;
    Ratio ratio;
    std::vector<std::string> members;
};

// The suites of other source files add to this list during static initialisation, whose order
// between files is not fixed. A static inside a function is built on first use and so is ready for
// whichever comes first.
std::vector<Comparison>& comparisons() {
    static std::vector<Comparison> list;
    return list;
}

// Registration and report both build the name here, as it is the key that joins a measured time to
// its member.
std::string benchmark_name(const std::string& comparison, const std::string& member) {
    return comparison + "/" + member;
}

// Keeps each member's best processor time: other work on the machine can only make a repetition slower.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and median, which
            // are no measurements of their own.
            if (run.run_type != Run::RT_Iteration) continue;
            // function_name is the name without the suffixes that the library adds for its
            // options, so it equals benchmark_name(). try_emplace() stores the time of the first
            // repetition and leaves an existing entry alone; the next line then lowers it. Times
            // of 12.4, 11.9 and 13.0 leave 11.9.
            double& best = nanoseconds_.try_emplace(run.run_name.function_name, run.GetAdjustedCPUTime()).first->second;
            best = std::min(best, run.GetAdjustedCPUTime());
        }
    }

    // Printing waits for the end, because random interleaving completes the members of a
    // comparison in no particular order.
    void Finalize() override {
        for (const Comparison& comparison : comparisons()) print(comparison);
    }

private:
    // 0 for a member that the filter left out.
    double time_of(const Comparison& comparison, const std::string& member) {
        // operator[] adds a zero for a name without a time, which is why this cannot be const.
        return nanoseconds_[benchmark_name(comparison.name, member)];
    }

    void print(const Comparison& comparison) {
        const std::string& yardstick = comparison.members.front();
        const double yardstick_time = time_of(comparison, yardstick);
        // Without the yardstick there is nothing to form a ratio with, so the whole line is
        // dropped.
        if (yardstick_time == 0) return;
        std::printf("%-36s %s %9.1f ns", comparison.name.c_str(), yardstick.c_str(), yardstick_time);
        for (const std::string& member : comparison.members) {
            const double time = time_of(comparison, member);
            if (member == yardstick || time == 0) continue;
            const bool speed_up = comparison.ratio == Ratio::SpeedUp;
            // With a yardstick of 100 ns, a member of 25 ns prints "4.00x as fast" under SpeedUp,
            // and one of 250 ns prints "2.50x as long" under TimeMultiple.
            std::printf("   %s %5.2fx as %s", member.c_str(), speed_up ? yardstick_time / time : time / yardstick_time,
                        speed_up ? "fast" : "long");
        }
        std::printf("\n");
    }

    std::map<std::string, double> nanoseconds_;
};

}  // namespace

// Each level keeps the flags of the one before and adds its own. add_kernel() relies on this order
// when it leaves out a level that brings no new kernel.
const std::array<BenchLevel, 5>& bench_levels() {
    static const std::array<BenchLevel, 5> levels = {{
        {"plain", make_kernel_table(0)},
        {"mmx", make_kernel_table(kCpuMmx)},
        {"isse", make_kernel_table(kCpuMmx | kCpuIntegerSse)},
        {"sse", make_kernel_table(kCpuMmx | kCpuIntegerSse | kCpuSse)},
        {"sse2", make_kernel_table(kCpuMmx | kCpuIntegerSse | kCpuSse | kCpuSse2)},
    }};
    return levels;
}

std::uint8_t* bench_samples(std::size_t count) {
    // The buffers are kept until the program ends. The pointers handed out require that a buffer
    // keeps its storage when the outer vector grows.
    static std::vector<AlignedBuffer<std::uint8_t>> buffers;
    // Without a seed the generator starts from the same state each time, so runs that ask for the
    // same samples in the same order get the same data.
    static std::mt19937 random;
    AlignedBuffer<std::uint8_t>& samples = buffers.emplace_back(count);
    std::generate(samples.begin(), samples.end(), [] { return static_cast<std::uint8_t>(random()); });
    return samples.data();
}

void add_timed_loop(const std::string& comparison, const std::string& member, Ratio ratio,
                    std::function<void(benchmark::State&)> loop) {
    std::vector<Comparison>& list = comparisons();
    auto entry = std::find_if(list.begin(), list.end(), [&](const Comparison& c) { return c.name == comparison; });
    // A new comparison goes to the end, which keeps the printed order equal to the order of
    // adding. The ratio of later members is not looked at.
    if (entry == list.end()) entry = list.insert(entry, {comparison, ratio, {}});
    entry->members.push_back(member);
    benchmark::RegisterBenchmark(benchmark_name(comparison, member).c_str(), std::move(loop));
}

}  // namespace trelvideo

int main(int argc, char** argv) {
    // Many short repetitions in random order, so that a busy spell does not fall on one member alone. The user's
    // options follow these and so override them.
    std::string defaults[] = {"--benchmark_min_time=0.002", "--benchmark_repetitions=15",
                              "--benchmark_enable_random_interleaving=true"};
    // The program name stays first, where Initialize() expects it. The vector points into
    // `defaults`, which must live as long as the arguments are in use.
    std::vector<char*> arguments = {argv[0]};
    for (std::string& option : defaults) arguments.push_back(option.data());
    arguments.insert(arguments.end(), argv + 1, argv + argc);

    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    // Initialize() removes the options it knows and lowers `count`, so whatever is left besides
    // the program name is an error.
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

    trelvideo::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
