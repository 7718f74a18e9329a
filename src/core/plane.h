#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/aligned_memory.h"

namespace trelvideo {

// Bytes from one row of samples to the next.
using Stride = std::ptrdiff_t;

inline constexpr int kMbSize = 16;       // luma samples along a macroblock's side
inline constexpr int kMbChromaSize = 8;  // chroma samples along it

// Something that exists once for Cb and once for Cr.
template <class T>
using ChromaPair = std::array<T, 2>;
inline constexpr int kCb = 0;
inline constexpr int kCr = 1;

// The size of a padded plane, or of the macroblock grid (no padding). All 0 for the chroma of a monochrome stream.
struct PlaneGeometry {
    int width = 0;   // of the coded picture area
    int height = 0;  // of the frame, also when fields are coded
    int pad = 0;     // border on each side; twice as many rows lie above and below, a border for each field
    int stride = 0;
    int size = 0;  // width x height
    int alloc_size = 0;

    // From the start of the allocation to sample (0, 0).
    constexpr Stride origin_offset() const { return (2 * Stride{stride} + 1) * pad; }
};

constexpr PlaneGeometry plane_geometry_set(int width, int height, int pad) {
    const int stride = width + 2 * pad;
    return {width, height, pad, stride, width * height, (height + 4 * pad) * stride};
}

// Owns the samples of one padded plane, zero at first.
class PaddedPlane {
public:
    PaddedPlane() = default;

    // A geometry without samples gives a plane whose origin is null.
    explicit PaddedPlane(const PlaneGeometry& geometry) {
        if (geometry.alloc_size == 0) return;
        block_ = AlignedBuffer<std::uint8_t>(geometry.alloc_size + kKernelOverread);
        origin_ = block_.data() + geometry.origin_offset();
    }

    std::uint8_t* origin() const { return origin_; }

private:
    // Vector kernels load whole registers, and so may read past the last sample they need.
    static constexpr int kKernelOverread = 32;

    AlignedBuffer<std::uint8_t> block_;
    std::uint8_t* origin_ = nullptr;
};

}  // namespace trelvideo
