#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "support/frame.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {

inline constexpr std::array kInputFourccs{
    TREL_FOURCC_I420, TREL_FOURCC_YV12, TREL_FOURCC_YUY2, TREL_FOURCC_YUYV, TREL_FOURCC_UYVY, TREL_FOURCC_VUYA,
    TREL_FOURCC_BGR3, TREL_FOURCC_BGR4, TREL_FOURCC_BGRA, TREL_FOURCC_R24C, TREL_FOURCC_R32C,
};

std::string fourcc_name(std::uint32_t fourcc);

bool is_planar(std::uint32_t fourcc);

// The bytes of one row of a frame: of its luma plane for the planar formats.
int row_bytes(std::uint32_t fourcc, int width);

// How a host holds its frames.
struct FrameFormat {
    std::uint32_t fourcc = TREL_FOURCC_I420;
    int row_padding = 0;     // unused bytes after each row; even for the planar formats
    bool bottom_up = false;  // packed formats only
};

// A frame as trelVideoPutFrame takes it, in a buffer of exactly its size.
struct PackedFrame {
    const std::uint8_t* pixels() const { return bytes.data() + top_row; }

    Bytes bytes;
    std::ptrdiff_t top_row = 0;
    int stride = 0;
    int width = 0;
    int height = 0;
    std::uint32_t fourcc = 0;
};

// Packed formats repeat each chroma sample over its pixels, field by field when `interlaced`, so the library's
// conversion gives the frame back: exactly from YUV, and nearly from RGB (BT.601).
PackedFrame pack_frame(const Frame& frame, const FrameFormat& format = {}, bool interlaced = false);

}  // namespace trelvideo::test
