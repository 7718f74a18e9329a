/*
 * Converts frames whose samples only have to be moved, not calculated: planes are copied row by
 * row, and packed pixels are taken apart by reading bytes at a fixed pitch. The entries at the end
 * choose a byte order, a plane order or a pixel size and leave the sizes and offsets to shared
 * helpers. Nothing is kept between calls, and the planes of a request are filled one after the
 * other.
 */
#include <cstdint>
#include <initializer_list>

#include "colour/converters.h"
#include "kernels/kernel_table.h"

namespace trelvideo {
namespace {

// Where the samples of a pixel pair lie in its four bytes. The second luma sample is two bytes behind the first.
struct PairOrder {
    int luma;
    int cb;
    int cr;
};
constexpr PairOrder kYuy2Order{0, 1, 3};
constexpr PairOrder kYvyuOrder{0, 3, 1};
constexpr PairOrder kUyvyOrder{1, 0, 2};
constexpr int kPairBytes = 4;

// Goes row by row because the two strides may differ. A negative source stride works too, since
// `src` is the top row and the offsets then run downwards in memory.
void copy_plane(std::uint8_t* dst, Stride dst_stride, const std::uint8_t* src, Stride src_stride, int width,
                int height) {
    const auto fast_copy = kernels().fast_copy;
    for (int y = 0; y < height; ++y) fast_copy(dst + y * dst_stride, src + y * src_stride, width);
}

// `first` and `second` receive the source's chroma planes in the order in which they follow its luma.
void copy_planar420(const ColourConvertRequest& request, std::uint8_t* first, std::uint8_t* second) {
    convert_planar_to_luma(request);
    const int width = request.width / 2;
    const int height = request.height / 2;
    const Stride stride = request.src_stride / 2;
    // Chroma lies behind all luma rows, so the source must be stored top-down. For 720 x 576 with
    // a stride of 720 the first plane starts at byte 414720, the second 288 rows of 360 bytes
    // later, at 518400.
    const std::uint8_t* chroma = request.src + request.height * request.src_stride;
    copy_plane(first, request.chroma_stride, chroma, stride, width, height);
    copy_plane(second, request.chroma_stride, chroma + height * stride, stride, width, height);
}

// Fills a plane with every `Pitch`th byte of the source's rows, from byte `offset` on.
template <int Pitch>
void gather_plane(const ColourConvertRequest& request, int offset, std::uint8_t* plane, Stride stride, int width,
                  int height) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = request.src + y * request.src_stride + offset;
        std::uint8_t* dst = plane + y * stride;
        for (int x = 0; x < width; ++x) dst[x] = src[x * Pitch];
    }
}

void gather_pair_luma(const ColourConvertRequest& request, PairOrder order, int height) {
    // Only whole pairs are taken: a width of 5 gives 4 samples, in Yuy2 order from bytes 0, 2, 4
    // and 6.
    gather_plane<kPairBytes / 2>(request, order.luma, request.dst_y, request.luma_stride, request.width & ~1, height);
}

void unpack_422(const ColourConvertRequest& request, PairOrder order) {
    const int pairs = request.width / 2;
    gather_pair_luma(request, order, request.height);
    gather_plane<kPairBytes>(request, order.cb, request.dst_cb, request.chroma_stride, pairs, request.height);
    gather_plane<kPairBytes>(request, order.cr, request.dst_cr, request.chroma_stride, pairs, request.height);
}

template <int PixelBytes>
void unpack_444(const ColourConvertRequest& request) {
    // The offset advances with the planes, so the list must keep the byte order Y, Cb, Cr of a
    // pixel. With 4-byte pixels the pitch steps over the last byte.
    int offset = 0;
    for (std::uint8_t* plane : {request.dst_y, request.dst_cb, request.dst_cr}) {
        gather_plane<PixelBytes>(request, offset++, plane, request.luma_stride, request.width, request.height);
    }
}

}  // namespace

void convert_planar_to_luma(const ColourConvertRequest& request) {
    copy_plane(request.dst_y, request.luma_stride, request.src, request.src_stride, request.width, request.height);
}

void convert_yv12_to_planar420(const ColourConvertRequest& request) {
    // Cr is the first chroma plane behind the luma in this format.
    copy_planar420(request, request.dst_cr, request.dst_cb);
}

void convert_i420_to_planar420(const ColourConvertRequest& request) {
    copy_planar420(request, request.dst_cb, request.dst_cr);
}

void convert_yuy2_to_luma(const ColourConvertRequest& request) {
    // Rounds the rows down to an even number, unlike the 4:2:2 entries, which take every row: of 5
    // rows, 4 are written.
    gather_pair_luma(request, kYuy2Order, request.height & ~1);
}

void convert_uyvy_to_luma(const ColourConvertRequest& request) {
    gather_pair_luma(request, kUyvyOrder, request.height & ~1);
}

void convert_yuy2_to_planar422(const ColourConvertRequest& request) {
    unpack_422(request, kYuy2Order);
}

void convert_yvyu_to_planar422(const ColourConvertRequest& request) {
    unpack_422(request, kYvyuOrder);
}

void convert_uyvy_to_planar422(const ColourConvertRequest& request) {
    unpack_422(request, kUyvyOrder);
}

void convert_packed24_to_planar444(const ColourConvertRequest& request) {
    unpack_444<3>(request);
}

void convert_packed32_to_planar444(const ColourConvertRequest& request) {
    unpack_444<4>(request);
}

}  // namespace trelvideo
