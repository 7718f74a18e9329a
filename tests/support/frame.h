#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace trelvideo::test {

using Bytes = std::vector<std::uint8_t>;

// Rows of samples without gaps.
struct Plane {
    Plane() = default;
    Plane(int columns, int rows) : width(columns), height(rows), samples(static_cast<std::size_t>(columns) * rows) {}

    std::uint8_t& at(int x, int y) { return samples[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t at(int x, int y) const { return samples[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Plane&) const = default;

    int width = 0;
    int height = 0;
    Bytes samples;
};

// A picture in planar 4:2:0. As in the library's frames and previews, half an odd size is rounded down.
struct Frame {
    Frame() = default;
    Frame(int width, int height)
        : planes{Plane(width, height), Plane(width / 2, height / 2), Plane(width / 2, height / 2)} {}

    int width() const { return planes[0].width; }
    int height() const { return planes[0].height; }
    bool operator==(const Frame&) const = default;

    std::array<Plane, 3> planes;  // Y, Cb, Cr
};

// Names the first plane, macroblock and sample in which `actual` departs from `expected`; empty when there is none.
// Only the area of `expected` is compared, since cropping can leave a decoded picture slightly larger.
std::string first_difference(const Frame& expected, const Frame& actual);

// In dB over the area of `original`; 100 for equal planes.
double psnr(const Plane& original, const Plane& copy);

}  // namespace trelvideo::test
