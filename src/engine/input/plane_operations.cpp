/*
 * Fills plane borders, applies weights to planes and estimates the fade between two pictures from
 * their statistics. One row kernel serves both statistics: run against zero it sums the samples
 * and gives the mean, then run against that mean it gives the mean absolute deviation. The
 * estimates compare two such results and clamp them to what a weight table can hold.
 */
#include "engine/input/plane_operations.h"

#include <algorithm>
#include <cstring>

#include "core/pred_weight.h"

namespace trelvideo {
namespace {

// The ranges of H.264 7.4.3.2. An estimated weight is never negative.
constexpr int kMaxWeight = 127;
constexpr int kMinOffset = -128;
constexpr int kMaxOffset = 127;

// The rounded mean distance from `centre` of the samples in every `step`th row.
int mean_distance(const std::uint8_t* origin, const PlaneRows& rows, int step, int centre) {
    const auto row_abs_dev = kernels().row_abs_dev;
    std::int64_t sum = 0;
    for (int y = 0; y < rows.height; y += step) sum += row_abs_dev(origin + y * rows.stride, centre, rows.width);
    simd_state_reset();

    // Equals the samples visited when the height is a multiple of `step`; adding half of it below
    // rounds to nearest.
    const std::int64_t count = std::int64_t{rows.width} * rows.height / step;
    return static_cast<int>((sum + count / 2) / count);
}

}  // namespace

void plane_pad_borders(std::uint8_t* origin, const PlaneRows& rows, int valid_width, int valid_height) {
    for (int y = 0; y < valid_height; ++y) {
        std::uint8_t* row = origin + y * rows.stride;
        std::memset(row - rows.pad, row[0], rows.pad);
        std::memset(row + valid_width, row[valid_width - 1], rows.width + rows.pad - valid_width);
    }

    // Whole padded rows are copied, corners included, so the side borders of the first and last
    // valid rows must be filled before this.
    const auto fast_copy = kernels().fast_copy;
    const auto padded_row = [&](int y) { return origin + y * rows.stride - rows.pad; };
    const int length = rows.width + 2 * rows.pad;
    for (int y = -rows.pad; y < 0; ++y) fast_copy(padded_row(y), padded_row(0), length);
    for (int y = valid_height; y < rows.height + rows.pad; ++y) {
        fast_copy(padded_row(y), padded_row(valid_height - 1), length);
    }
}

PlaneStatistics plane_mean_deviation(const std::uint8_t* origin, const PlaneRows& rows, int step) {
    const int mean = mean_distance(origin, rows, step, 0);
    return {mean, mean_distance(origin, rows, step, mean)};
}

void plane_weighted_copy(const std::uint8_t* src, std::uint8_t* dst, const PlaneRows& rows,
                         const SampleWeight& weight) {
    const auto row_weight = kernels().row_weight;
    for (int y = 0; y < rows.height; ++y) row_weight(src + y * rows.stride, dst + y * rows.stride, weight, rows.width);
    simd_state_reset();
}

SampleWeight estimate_luma_fade(const PlaneStatistics& current, const PlaneStatistics& reference) {
    constexpr int kHalf = kUnitLumaWeight / 2;
    int weight = kUnitLumaWeight;
    // A flat reference has no contrast to scale, so it keeps the unit weight. Otherwise deviations
    // of 10 now and 20 before give half the unit.
    if (reference.deviation != 0) {
        weight = (reference.deviation / 2 + kUnitLumaWeight * current.deviation) / reference.deviation;
    }
    const int rest = kUnitLumaWeight * current.mean - weight * reference.mean;
    // Division truncates towards zero, so the half takes the sign of `rest`: minus one and a half
    // units becomes -2.
    const int offset = (rest + (rest < 0 ? -kHalf : kHalf)) / kUnitLumaWeight;
    return luma_sample_weight(std::min(weight, kMaxWeight), std::clamp(offset, kMinOffset, kMaxOffset));
}

SampleWeight estimate_chroma_fade(const PlaneStatistics& current, const PlaneStatistics& reference) {
    return chroma_sample_weight(std::clamp(current.mean - reference.mean, kMinOffset, kMaxOffset));
}

}  // namespace trelvideo
