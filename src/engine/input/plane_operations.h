#pragma once

#include <cstdint>

#include "core/input_picture.h"
#include "core/plane.h"
#include "kernels/kernel_table.h"

namespace trelvideo {

// Work on whole planes that the look-ahead and the decoded picture buffer share. None leaves the MMX state behind.

// A plane's rows as one picture sees them: all of them, or those of one field.
struct PlaneRows {
    int width = 0;
    int height = 0;
    int pad = 0;  // columns on each side, and rows above and below
    Stride stride = 0;
};

constexpr PlaneRows plane_rows(const PlaneGeometry& geometry, bool field) {
    return {geometry.width, geometry.height >> field, geometry.pad, Stride{geometry.stride} << field};
}

// Fills all that lies outside the valid area, up to the edge of the border, with the nearest valid sample.
void plane_pad_borders(std::uint8_t* origin, const PlaneRows& rows, int valid_width, int valid_height);

inline void plane_pad_borders(std::uint8_t* origin, const PlaneRows& rows) {
    plane_pad_borders(origin, rows, rows.width, rows.height);
}

// The statistics look at one row in so many.
inline constexpr int kLumaStatisticsStep = 4;
inline constexpr int kChromaStatisticsStep = 2;

PlaneStatistics plane_mean_deviation(const std::uint8_t* origin, const PlaneRows& rows, int step);

// Leaves the border of `dst` alone.
void plane_weighted_copy(const std::uint8_t* src, std::uint8_t* dst, const PlaneRows& rows, const SampleWeight& weight);

// The luma weight and offset that give the reference the contrast and brightness of the current picture.
SampleWeight estimate_luma_fade(const PlaneStatistics& current, const PlaneStatistics& reference);

// The same for chroma, which is only ever offset.
SampleWeight estimate_chroma_fade(const PlaneStatistics& current, const PlaneStatistics& reference);

constexpr bool changes_samples(const SampleWeight& weight) {
    return weight.weight != 1 << weight.shift || weight.offset != 0;
}

}  // namespace trelvideo
