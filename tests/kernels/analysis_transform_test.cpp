/*
 * Checks the plain 8x8 analysis transform in both directions. The forward result is compared with
 * projections onto a floating-point basis built here, and the inverse has to bring back the
 * samples within a small error and clip what leaves the sample range.
 */
#include <cmath>
#include <numeric>

#include "kernels/kernel_check.h"

namespace trelvideo {
namespace {

// Odd and wider than the block, so a mix-up of stride and width shows. The input ends with the
// last sample of the eighth row, at 7 * 13 + 8 = 99 bytes.
constexpr Stride kStride = 13;
constexpr std::size_t kBlockBytes = 7 * kStride + 8;

using Coefficients = std::array<std::int16_t, 64>;

Coefficients forward(const std::uint8_t* block) {
    Coefficients coefficients;
    plain_kernels().analysis_transform_8x8_forward(block, coefficients.data(), kStride);
    return coefficients;
}

// The orthonormal basis function of a frequency.
double basis(int frequency, int i) {
    // The second half of a row mirrors the first, with the sign changed for odd frequencies. Row 0
    // comes to 12 / sqrt(2 * 576) = 0.354, which is 1 / sqrt(8).
    constexpr int kFirstHalves[8][4] = {{12, 12, 12, 12},   {16, 15, 9, 4},  {16, 6, -6, -16}, {15, -4, -16, -9},
                                        {12, -12, -12, 12}, {9, -16, 4, 15}, {6, -16, 16, -6}, {4, -9, 15, -16}};
    const int* half = kFirstHalves[frequency];
    const int value = i < 4 ? half[i] : half[7 - i] * (frequency % 2 ? -1 : 1);
    return value / std::sqrt(2 * std::inner_product(half, half + 4, half, 0));
}

TEST(AnalysisTransform, GivesAFlatBlockOnlyDc) {
    const std::vector<std::uint8_t> block(kBlockBytes, 100);
    // The exact projection is 100 * 8 = 800, and 0.885 of that is 708, so 711 lies within the
    // tolerance of the next test.
    EXPECT_EQ(forward(block.data()), Coefficients{711});
}

TEST(AnalysisTransform, ProjectsOntoItsBasis) {
    for (int number = 0; number < 100; ++number) {
        KernelTrial trial(number);
        const std::uint8_t* block = trial.input(kBlockBytes);
        const Coefficients coefficients = forward(block);
        // k / 8 is the horizontal frequency and k % 8 the vertical one, so coefficient 8, not 1,
        // is the first that varies along a row.
        for (int k = 0; k < 64; ++k) {
            double projection = 0;
            for (int i = 0; i < 64; ++i)
                projection += block[i % 8 + i / 8 * kStride] * basis(k / 8, i % 8) * basis(k % 8, i / 8);
            ASSERT_NEAR(coefficients[k], 0.885 * projection, 1.5 + 0.01 * std::abs(projection)) << number << ", " << k;
        }
    }
}

TEST(AnalysisTransform, InverseRestoresTheBlock) {
    for (int number = 0; number < 400; ++number) {
        KernelTrial trial(number);
        const std::uint8_t* block = trial.input(kBlockBytes);
        std::uint8_t* restored = trial.scratch(kBlockBytes);
        plain_kernels().analysis_transform_8x8_inverse(restored, forward(block).data(), kStride);
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(restored[i % 8 + i / 8 * kStride], block[i % 8 + i / 8 * kStride], 2) << number;
        ASSERT_TRUE(trial.guards_intact());
    }
}

TEST(AnalysisTransform, InverseClips) {
    for (const auto& [dc, sample] : {std::pair<std::int16_t, int>{2500, 255}, {-300, 0}}) {
        // The 77s show whether every sample gets written. A DC of 2500 stands for about 2500 /
        // 0.885 / 8 = 353, and -300 for about -42, both out of range.
        std::vector<std::uint8_t> block(64, 77);
        plain_kernels().analysis_transform_8x8_inverse(block.data(), Coefficients{dc}.data(), 8);
        EXPECT_EQ(block, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(sample)));
    }
}

}  // namespace
}  // namespace trelvideo
