/*
 * Turns a planar test frame into the byte layout that a host would pass to the library. pack_frame
 * chooses between two paths: planar formats copy whole planes, while the others go pixel by pixel
 * through colour_at, which finds the chroma, and pack_pixel, which orders or converts the samples.
 * Both paths fill the bytes and the stride of one PackedFrame, and the pixel path also sets
 * top_row for images stored bottom-up.
 */
#include "support/packing.h"

#include <algorithm>

namespace trelvideo::test {
namespace {

constexpr std::uint8_t kOpaque = 255;

struct Colour {
    std::uint8_t y;
    std::uint8_t cb;
    std::uint8_t cr;
};

// BT.601 in units of 1/1024.
struct RgbMatrix {
    int black;
    int luma;
    int red_cr;
    int green_cb;
    int green_cr;
    int blue_cb;
};

// Stretches luma 16 to 235 over 0 to 255: for y = 235, (219 * 1192 + 512) >> 10 is 255.
constexpr RgbMatrix kFullRange{16, 1192, 1634, 401, 832, 2066};
// Leaves the luma scale alone, so grey 16 stays 16 and grey 235 stays 235 in RGB.
constexpr RgbMatrix kStudioRange{0, 1024, 1404, 345, 715, 1774};

using Pixel = std::array<std::uint8_t, 4>;

// The 512 is half of 1024 and makes the later shift by 10 round to nearest. Clamping comes after
// the shift because strong chroma can push a channel below 0 or above 255. The result is in the
// order blue, green, red, alpha.
Pixel to_bgra(const Colour& colour, const RgbMatrix& matrix) {
    const int luma = (colour.y - matrix.black) * matrix.luma + 512;
    const int cb = colour.cb - 128;
    const int cr = colour.cr - 128;
    const auto level = [](int value) { return static_cast<std::uint8_t>(std::clamp(value >> 10, 0, 255)); };
    return {level(luma + matrix.blue_cb * cb), level(luma - matrix.green_cb * cb - matrix.green_cr * cr),
            level(luma + matrix.red_cr * cr), kOpaque};
}

int bytes_per_pixel(std::uint32_t fourcc) {
    switch (fourcc) {
        case TREL_FOURCC_YUY2:
        case TREL_FOURCC_YUYV:
        case TREL_FOURCC_UYVY: return 2;
        case TREL_FOURCC_BGR3:
        case TREL_FOURCC_R24C: return 3;
        // Must agree with pack_pixel: pack_pixels copies only this many bytes of the four-byte
        // Pixel, which is how the 24-bit formats lose their alpha.
        default: return 4;
    }
}

Pixel pack_pixel(std::uint32_t fourcc, const Colour& colour, int x) {
    // Two neighbouring pixels share one chroma pair: the even one carries Cb and the odd one Cr,
    // so a YUY2 pair comes out as Y0 Cb Y1 Cr.
    const std::uint8_t alternating = x % 2 == 0 ? colour.cb : colour.cr;
    switch (fourcc) {
        case TREL_FOURCC_YUY2:
        case TREL_FOURCC_YUYV: return {colour.y, alternating};
        case TREL_FOURCC_UYVY: return {alternating, colour.y};
        case TREL_FOURCC_VUYA: return {colour.cr, colour.cb, colour.y, kOpaque};
        case TREL_FOURCC_R24C:
        case TREL_FOURCC_R32C: return to_bgra(colour, kStudioRange);
        default: return to_bgra(colour, kFullRange);
    }
}

Colour colour_at(const Frame& frame, int x, int y, bool interlaced) {
    const Plane& cb = frame.planes[1];
    // A frame without chroma samples is packed as grey, 128 being the zero point of Cb and Cr.
    if (cb.samples.empty()) return {frame.planes[0].at(x, y), 128, 128};
    const int column = std::min(x / 2, cb.width - 1);
    // Interlaced rows take chroma from their own field: luma rows 0 to 7 use chroma rows 0, 1, 0,
    // 1, 2, 3, 2, 3, where progressive ones use 0, 0, 1, 1, 2, 2, 3, 3. The minimum keeps the last
    // rows inside the plane.
    const int row = std::min(interlaced ? y / 4 * 2 + y % 2 : y / 2, cb.height - 1);
    return {frame.planes[0].at(x, y), cb.at(column, row), frame.planes[2].at(column, row)};
}

void append_plane(Bytes& bytes, const Plane& plane, int stride) {
    for (int y = 0; y < plane.height; ++y) {
        const auto row = plane.samples.begin() + static_cast<std::ptrdiff_t>(y) * plane.width;
        bytes.insert(bytes.end(), row, row + plane.width);
        bytes.resize(bytes.size() + stride - plane.width);
    }
}

// Chroma rows get half the luma stride, which is why the padding has to be even: width 16 with
// padding 2 gives strides of 18 and 9.
void pack_planes(PackedFrame& packed, const Frame& frame, const FrameFormat& format) {
    const bool cb_first = format.fourcc == TREL_FOURCC_I420;
    packed.stride = frame.width() + format.row_padding;
    append_plane(packed.bytes, frame.planes[0], packed.stride);
    append_plane(packed.bytes, frame.planes[cb_first ? 1 : 2], packed.stride / 2);
    append_plane(packed.bytes, frame.planes[cb_first ? 2 : 1], packed.stride / 2);
    packed.bytes.shrink_to_fit();
}

void pack_pixels(PackedFrame& packed, const Frame& frame, const FrameFormat& format, bool interlaced) {
    const int pixel_size = bytes_per_pixel(format.fourcc);
    const int row_size = frame.width() * pixel_size + format.row_padding;
    packed.bytes.resize(static_cast<std::size_t>(row_size) * frame.height());
    packed.stride = format.bottom_up ? -row_size : row_size;
    // Bottom-up images start at the last row in memory and step backwards. With four rows of 8
    // bytes, top_row is 24 and the stride -8, so y = 3 lands on byte 0.
    packed.top_row = format.bottom_up ? std::ptrdiff_t{row_size} * (frame.height() - 1) : 0;
    for (int y = 0; y < frame.height(); ++y) {
        std::uint8_t* next = packed.bytes.data() + packed.top_row + std::ptrdiff_t{packed.stride} * y;
        for (int x = 0; x < frame.width(); ++x) {
            const Pixel pixel = pack_pixel(format.fourcc, colour_at(frame, x, y, interlaced), x);
            next = std::copy_n(pixel.begin(), pixel_size, next);
        }
    }
}

}  // namespace

std::string fourcc_name(std::uint32_t fourcc) {
    std::string name;
    // The first character is in the lowest byte.
    for (int shift = 0; shift < 32; shift += 8) name += static_cast<char>(fourcc >> shift);
    return name;
}

bool is_planar(std::uint32_t fourcc) {
    return fourcc == TREL_FOURCC_I420 || fourcc == TREL_FOURCC_YV12;
}

int row_bytes(std::uint32_t fourcc, int width) {
    return is_planar(fourcc) ? width : width * bytes_per_pixel(fourcc);
}

PackedFrame pack_frame(const Frame& frame, const FrameFormat& format, bool interlaced) {
    PackedFrame packed;
    packed.width = frame.width();
    packed.height = frame.height();
    packed.fourcc = format.fourcc;
    if (is_planar(format.fourcc)) {
        pack_planes(packed, frame, format);
    } else {
        pack_pixels(packed, frame, format, interlaced);
    }
    return packed;
}

}  // namespace trelvideo::test
