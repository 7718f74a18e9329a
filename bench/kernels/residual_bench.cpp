// The residual kernels and the edge filters. Their speed depends on the data, so each call takes the next of many
// blocks, in an order that no branch predictor learns by heart.

#include <algorithm>
#include <memory>
#include <random>

#include "core/arithmetic.h"
#include "kernels/kernel_bench.h"

namespace trelvideo {
namespace {

constexpr std::size_t kAreas = 256;
constexpr std::size_t kAreaBytes = 256;

// The quantiser of QP 28, with the values of the DC coefficient at every position.
struct Tables {
    explicit Tables(int block_size) {
        mul.fill(8192);
        scale.fill(block_size == 4 ? 256 : 512);
        offsets.fill((block_size == 4 ? 1 << 19 : 1 << 20) / 5);
        quant.qp_div6 = 4;
        quant.cabac = true;
        quant.quant_mul.fill(mul.data());
        quant.dequant_scale.fill(scale.data());
        quant.round_offset.fill(offsets.data());
    }

    alignas(16) std::array<std::int16_t, 64> mul;
    alignas(16) std::array<std::int16_t, 64> scale;
    alignas(16) std::array<std::uint32_t, 64> offsets;
    QuantParams quant;
};

// Noise around mid-grey, whose amplitude changes from area to area up to `amplitude`.
std::uint8_t* noisy_areas(int amplitude) {
    std::uint8_t* samples = bench_samples(kAreas * kAreaBytes);
    for (std::size_t area = 0; area < kAreas; ++area) {
        std::uint8_t* first = samples + area * kAreaBytes;
        const int own = first[0] % (amplitude + 1);
        std::transform(first, first + kAreaBytes, first,
                       [own](int random) { return clip_sample(128 - own + random % (2 * own + 1)); });
    }
    return samples;
}

// Walks through the areas of a source, all with the same flat prediction.
class Candidates {
public:
    explicit Candidates(int amplitude) : source_(noisy_areas(amplitude)) {
        std::uint8_t* prediction = bench_samples(kAreaBytes);
        std::fill_n(prediction, kAreaBytes, 128);
        luma_.prediction = chroma_.prediction[kCb] = prediction;
        luma_.reconstruction = chroma_.reconstruction[kCb] = bench_samples(kAreaBytes);
        luma_.dc_levels = chroma_.dc_levels[kCb] = reinterpret_cast<std::int16_t*>(bench_samples(32));
        luma_.levels = chroma_.ac_levels[kCb] = reinterpret_cast<std::int16_t*>(bench_samples(2 * kLumaLevelsCapacity));
    }

    void code_next(ResidualCoder coder, const QuantParams& quant) {
        luma_.source = next_source();
        coder(luma_, quant);
    }

    void code_next(ChromaResidualCoder coder, const QuantParams& quant) {
        chroma_.source[kCb] = next_source();
        coder(chroma_, quant, kCb);
    }

private:
    const std::uint8_t* next_source() { return source_ + order_() % kAreas * kAreaBytes; }

    const std::uint8_t* source_;
    std::minstd_rand order_;
    ResidualCandidate luma_;
    ChromaResidualCandidate chroma_;
};

template <class Coder>
void add_coder(const std::string& name, Coder KernelTable::*slot, int block_size) {
    const auto tables = std::make_shared<Tables>(block_size);
    for (const auto& [density, amplitude] : {std::pair{"sparse", 7}, {"dense", 60}}) {
        add_kernel(
            "residual " + name + ", " + density, [slot](const KernelTable& table) { return table.*slot; },
            [tables, candidates = Candidates(amplitude)](Coder coder) mutable {
                candidates.code_next(coder, tables->quant);
            });
    }
}

// Filters one edge of a 16x16 area at the thresholds of QP 30. The area is restored first, or it would become flat.
void add_edge_filter(const std::string& name, EdgeFilter KernelTable::*slot, Stride segment_step) {
    add_kernel(
        "deblock " + name, [slot](const KernelTable& table) { return table.*slot; },
        [=, areas = noisy_areas(8), work = bench_samples(kAreaBytes),
         order = std::minstd_rand()](EdgeFilter filter) mutable {
            std::copy_n(areas + order() % kAreas * kAreaBytes, kAreaBytes, work);
            for (int segment = 0; segment < 4; ++segment) filter(work + segment * segment_step, kMbSize, 25, 8, 1);
        });
}

const BenchSuite suite([] {
    add_coder("intra16x16", &KernelTable::code_residual_intra16x16, 4);
    add_coder("intra8x8", &KernelTable::code_residual_intra8x8, 8);
    add_coder("intra4x4", &KernelTable::code_residual_intra4x4, 4);
    add_coder("inter 8x8", &KernelTable::code_residual_inter16x16_8x8, 8);
    add_coder("inter 4x4", &KernelTable::code_residual_inter16x16_4x4, 4);
    add_coder("chroma", &KernelTable::code_residual_chroma, 4);
    add_edge_filter("luma vertical", &KernelTable::deblock_luma_normal_vert_edge, 4 * kMbSize);
    add_edge_filter("luma horizontal", &KernelTable::deblock_luma_normal_horz_edge, 4);
    add_edge_filter("chroma vertical", &KernelTable::deblock_chroma_normal_vert_edge, 2 * kMbSize);
    add_edge_filter("chroma horizontal", &KernelTable::deblock_chroma_normal_horz_edge, 2);
});

}  // namespace
}  // namespace trelvideo
