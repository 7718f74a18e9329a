#include "macroblock/source_filters.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace trelvideo {
namespace {

constexpr std::uint8_t kBlack = 16;
constexpr int kFirstSelectiveLevel = 30;
constexpr int kLeastDarkNeighbours = 4;

constexpr int kTransformSize = 8;
struct alignas(64) Coefficients : std::array<std::int16_t, kTransformSize * kTransformSize> {};

// The marks have a border that is not dark, so that counting needs no bounds.
void blacken_dark_areas(LumaBlock& luma, int level) {
    std::array<std::array<std::uint8_t, kMbSize + 2>, kMbSize + 2> dark{};
    for (int y = 0; y < kMbSize; ++y) {
        for (int x = 0; x < kMbSize; ++x) dark[y + 1][x + 1] = luma[y * kMbSize + x] <= level;
    }
    const auto three_from = [&dark](int y, int x) { return dark[y][x] + dark[y][x + 1] + dark[y][x + 2]; };
    for (int y = 0; y < kMbSize; ++y) {
        for (int x = 0; x < kMbSize; ++x) {
            if (!dark[y + 1][x + 1]) continue;
            const int dark_neighbours = three_from(y, x) + three_from(y + 1, x) + three_from(y + 2, x) - 1;
            if (dark_neighbours >= kLeastDarkNeighbours) luma[y * kMbSize + x] = kBlack;
        }
    }
}

std::int16_t shrink(std::int64_t coefficient, int frequency, int strength) {
    const std::int64_t cube = std::abs(coefficient * coefficient * coefficient);
    const std::int64_t divisor = cube + std::int64_t{frequency * frequency} * strength + 1;
    return static_cast<std::int16_t>((coefficient * cube + divisor / 2) / divisor);
}

}  // namespace

void black_level_clamp(LumaBlock& luma, int level) {
    if (level <= kBlack) return;
    if (level >= kFirstSelectiveLevel) return blacken_dark_areas(luma, level);
    for (std::uint8_t& sample : luma) sample = sample <= level ? kBlack : sample;
}

void dct_denoise_8x8(const KernelTable& kernel_table, std::uint8_t* block, Stride stride, int strength) {
    Coefficients coefficients;
    kernel_table.analysis_transform_8x8_forward(block, coefficients.data(), stride);
    for (int index = 1; index < kTransformSize * kTransformSize; ++index) {
        if (coefficients[index] == 0) continue;
        const int frequency = std::max(index / kTransformSize, index % kTransformSize);
        coefficients[index] = shrink(coefficients[index], frequency, strength);
    }
    kernel_table.analysis_transform_8x8_inverse(block, coefficients.data(), stride);
}

int block_ac_energy(const KernelTable& kernel_table, const std::uint8_t* block, Stride stride) {
    Coefficients coefficients;
    kernel_table.analysis_transform_8x8_forward(block, coefficients.data(), stride);
    int energy = 0;
    for (int row = 1; row < kTransformSize; ++row) {
        for (int column = 1; column < kTransformSize; ++column) {
            const int coefficient = coefficients[row * kTransformSize + column];
            energy += coefficient * coefficient;
        }
    }
    return energy;
}

}  // namespace trelvideo
