#pragma once

#include <cstdint>

#include "core/plane.h"

namespace trelvideo {

// A planar 4:2:0 picture whose chroma rows cover half its width, rounded up.
struct PreviewSource {
    const std::uint8_t* luma = nullptr;
    ChromaPair<const std::uint8_t*> chroma{};
    Stride stride = 0;  // of luma; that of chroma is half of it
};

// Each converter writes exactly `width` pixels of every row, at any width, and leaves out an odd last row. `dst_stride`
// may be negative. Chroma is the nearest sample. They are reentrant, and the MMX state is clear on return.

// Two bytes a pixel, with luma limited to 16..235 and chroma to 16..240.
void preview_to_yuy2(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height);
void preview_to_uyvy(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height);

// Full-range B, G, R by BT.601; the second adds a fourth byte of 255.
void preview_to_bgr3(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height);
void preview_to_bgra(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height);

}  // namespace trelvideo
