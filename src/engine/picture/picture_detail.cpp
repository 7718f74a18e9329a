/*
 * Rates how much fine detail a picture's source luma has. The plane is transformed in 8x8 blocks,
 * and the energy of each coefficient is summed over the picture. The sums are then put in scan
 * order, so that low and high frequencies form two contiguous bands, whose medians are compared.
 */
#include "engine/picture/picture_detail.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/scans.h"
#include "engine/input/plane_operations.h"

namespace trelvideo {
namespace {

constexpr int kBlockSize = 8;
constexpr int kCoefficients = kBlockSize * kBlockSize;

// Scan positions at which the low and the high frequencies start.
constexpr int kFirstLow = 3;
// Positions 0 to 2 belong to neither band, which leaves 7 low and 54 high ones.
constexpr int kFirstHigh = 10;

using Energies = std::array<std::int64_t, kCoefficients>;

// The sum of each coefficient's squares over all blocks, column by column as the transform delivers them.
Energies spectrum(const std::uint8_t* origin, const PlaneRows& rows) {
    const auto transform = kernels().analysis_transform_8x8_forward;
    Energies energies{};
    alignas(kBufferAlignment) std::array<std::int16_t, kCoefficients> coefficients;
    for (int y = 0; y < rows.height; y += kBlockSize) {
        for (int x = 0; x < rows.width; x += kBlockSize) {
            transform(origin + y * rows.stride + x, coefficients.data(), rows.stride);
            for (int k = 0; k < kCoefficients; ++k) energies[k] += coefficients[k] * coefficients[k];
        }
    }
    simd_state_reset();
    return energies;
}

Energies in_scan_order(const Energies& by_columns, const Scan8x8& scan) {
    Energies scanned;
    // The scan holds raster positions while the energies lie by columns, so row and column change
    // places: raster 10, row 1 and column 2, is read from 2 * 8 + 1 = 17.
    std::transform(scan.begin(), scan.end(), scanned.begin(),
                   [&](int raster) { return by_columns[raster % kBlockSize * kBlockSize + raster / kBlockSize]; });
    return scanned;
}

// Reorders the values in place, and of an even number takes the upper of the two middle ones. The
// span must not be empty.
std::int64_t median(std::span<std::int64_t> values) {
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

void picture_detail_measure(const EncoderParams& params, CodingPicture& picture) {
    constexpr std::int64_t kMaxDetail = 100;  // reached when the high frequencies have a quarter of the energy
    picture.detail = 0;
    if (params.settings.FGOStrength == 0) return;

    const PlaneRows rows = plane_rows(params.luma_geometry, picture.is_field());
    Energies energies = in_scan_order(spectrum(picture.src_luma, rows), scan_8x8(picture.is_field()));
    const std::int64_t low = median(std::span(energies).subspan(kFirstLow, kFirstHigh - kFirstLow));
    const std::int64_t high = median(std::span(energies).subspan(kFirstHigh));
    // Medians of 3999 and 500 give 200001 / 4000 = 50. The added ones keep the divisor above 0,
    // and a picture without any energy in either band gets 1.
    picture.detail = static_cast<int>(std::min((4 * kMaxDetail * high + 1) / (low + 1), kMaxDetail));
}

}  // namespace trelvideo
