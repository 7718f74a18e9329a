#include "api/preview.h"

#include <algorithm>
#include <array>

#include "colour/convert.h"
#include "colour/preview.h"

namespace trelvideo {
namespace {

using PackedConverter = void (*)(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width,
                                 int height);

struct PackedFormat {
    std::uint32_t fourcc;
    PackedConverter convert;
    int pixel_bytes;  // written for every pixel of a row, the last of an odd width included
};

constexpr std::array<PackedFormat, 6> kPackedFormats{{
    {TREL_FOURCC_YUY2, preview_to_yuy2, 2},
    {TREL_FOURCC_YUYV, preview_to_yuy2, 2},
    {TREL_FOURCC_UYVY, preview_to_uyvy, 2},
    {TREL_FOURCC_BGR3, preview_to_bgr3, 3},
    {TREL_FOURCC_BGR4, preview_to_bgra, 4},
    {TREL_FOURCC_BGRA, preview_to_bgra, 4},
}};

const PackedFormat* packed_format(std::uint32_t fourcc) {
    for (const PackedFormat& format : kPackedFormats) {
        if (format.fourcc == fourcc) return &format;
    }
    return nullptr;
}

bool is_planar_format(std::uint32_t fourcc) {
    return fourcc == TREL_FOURCC_I420 || fourcc == TREL_FOURCC_YV12;
}

struct Size {
    int width;
    int height;
};

Size common_size(Size a, Size b) {
    return {std::min(a.width, b.width), std::min(a.height, b.height)};
}

// The host's plane has no gaps between its rows.
void copy_plane(std::uint8_t* dst, Size dst_size, const std::uint8_t* src, Stride src_stride, Size src_size) {
    if (!dst) return;
    const Size size = common_size(dst_size, src_size);
    for (Stride y = 0; y < size.height; ++y) std::copy_n(src + y * src_stride, size.width, dst + y * dst_size.width);
}

void copy_planar(const PreviewDescriptor& descriptor, const PreviewRecord& picture) {
    copy_plane(descriptor.planes[0], {descriptor.width, descriptor.height}, picture.luma, picture.stride,
               {picture.width, picture.height});
    const int cb_plane = descriptor.fourcc == TREL_FOURCC_I420 ? 1 : 2;
    const ChromaPair<std::uint8_t*> dst{descriptor.planes[cb_plane], descriptor.planes[3 - cb_plane]};
    for (const int plane : {kCb, kCr}) {
        copy_plane(dst[plane], {descriptor.width / 2, descriptor.height / 2}, picture.chroma[plane], picture.stride / 2,
                   {(picture.width + 1) / 2, (picture.height + 1) / 2});
    }
}

// The area that is written: the top left that both have.
Size written_size(const PreviewDescriptor& descriptor, const PreviewRecord& picture) {
    return common_size({descriptor.width, descriptor.height}, {picture.width, picture.height});
}

// Whether each written row fits in |stride| bytes, so that the rows stay within the extent, and they lie in the address
// space. A null plane is not written. The magnitude of INT32_MIN is taken in 64 bits.
bool writes_within_extent(const PreviewDescriptor& descriptor, const PackedFormat& format, Size written) {
    if (written.width <= 0 || written.height <= 0) return true;
    const std::int64_t stride = descriptor.stride;
    const auto room = static_cast<std::uint64_t>(stride < 0 ? -stride : stride);
    const auto row_bytes = static_cast<std::uint64_t>(written.width) * static_cast<std::uint64_t>(format.pixel_bytes);
    if (room < row_bytes) return false;
    if (descriptor.planes[0] == nullptr) return true;
    const std::uint64_t rows_below = static_cast<std::uint64_t>(written.height) - 1;
    const RowSpan span = stride < 0 ? RowSpan{room * rows_below, row_bytes} : RowSpan{0, room * rows_below + row_bytes};
    return is_addressable(descriptor.planes[0], span);
}

void convert_packed(PackedConverter convert, const PreviewDescriptor& descriptor, const PreviewRecord& picture) {
    std::uint8_t* const dst = descriptor.planes[0];
    if (!dst) return;
    const Size size = written_size(descriptor, picture);
    convert(dst, descriptor.stride, {picture.luma, picture.chroma, picture.stride}, size.width, size.height);
    if (size.height % 2 == 0) return;

    // The converters work on pairs of rows. With strides of 0 an odd last row is both rows of a pair.
    const Stride last = size.height - 1;
    const Stride chroma_offset = last / 2 * (picture.stride / 2);
    const PreviewSource row{picture.luma + last * picture.stride,
                            {picture.chroma[kCb] + chroma_offset, picture.chroma[kCr] + chroma_offset},
                            0};
    convert(dst + last * descriptor.stride, 0, row, size.width, 2);
}

}  // namespace

const char* preview_refusal(const PreviewDescriptor& descriptor, const PreviewRecord& picture) {
    if (is_planar_format(descriptor.fourcc)) return nullptr;
    const PackedFormat* const format = packed_format(descriptor.fourcc);
    if (!format) return "No encoder preview possible for %s colorspace";
    if (!writes_within_extent(descriptor, *format, written_size(descriptor, picture))) {
        return "No encoder preview possible for %s outside its extent of |stride| x height bytes";
    }
    return nullptr;
}

void copy_preview_picture(const PreviewDescriptor& descriptor, const PreviewRecord& picture) {
    if (descriptor.width <= 0 || descriptor.height <= 0) return;
    if (const PackedFormat* const format = packed_format(descriptor.fourcc)) {
        convert_packed(format->convert, descriptor, picture);
    } else {
        copy_planar(descriptor, picture);
    }
}

}  // namespace trelvideo
