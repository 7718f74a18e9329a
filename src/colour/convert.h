#pragma once

#include <cstdint>

#include "core/plane.h"

namespace trelvideo {

// The pixel format of a host's frame. Packed formats list their bytes from the lowest address.
enum class ColourSourceCode : std::uint32_t {
    Yv12,      // planes Y, Cr, Cb, one behind the other; the chroma rows have half the stride
    I420,      // planes Y, Cb, Cr, likewise
    Yuy2,      // Y0 Cb Y1 Cr
    Yvyu,      // Y0 Cr Y1 Cb
    Uyvy,      // Cb Y0 Cr Y1
    Vuya,      // Cr Cb Y x
    Packed24,  // Y Cb Cr
    Packed32,  // Y Cb Cr x
    Bgr3,      // B G R, black at 0 and white at 255
    Bgra,      // B G R x, likewise
    R24c,      // B G R, black at 16 and white at 235
    R32c,      // B G R x, likewise
};

// What the destination planes receive.
enum class ColourOutputLayout : std::uint32_t {
    Luma,  // the chroma planes are not touched and may be null
    Planar420,
    Planar422,
    Reserved,  // no source converts to it
    Planar444,
};

// One frame to convert. The caller sees to it that the planes hold width x height pixels; nothing needs alignment.
struct ColourConvertRequest {
    std::uint8_t* dst_y = nullptr;
    std::uint8_t* dst_cb = nullptr;
    std::uint8_t* dst_cr = nullptr;
    const std::uint8_t* src = nullptr;  // the top row
    Stride luma_stride = 0;
    Stride chroma_stride = 0;  // half of luma_stride, which the vector converters use in its place; 0 without chroma
    int width = 0;
    int height = 0;
    Stride src_stride = 0;    // negative for a frame stored bottom-up
    bool progressive = true;  // otherwise 4:2:0 chroma is taken from each field's own lines
};

// The samples that a conversion writes, from the origin of each plane. Packed sources are converted in whole chroma
// blocks, which leaves out an odd last column and up to three last rows.
struct ConvertedSize {
    int luma_width = 0;
    int luma_height = 0;
    int chroma_width = 0;
    int chroma_height = 0;

    bool operator==(const ConvertedSize&) const = default;
};

// The bytes of a host's rows around their top row: below it, where they lie bottom-up, and from it on. With rows of at
// most 2^31 bytes and fewer than 2^31 rows neither passes 2^63.
struct RowSpan {
    std::uint64_t below_top;
    std::uint64_t from_top;
};

// Whether the bytes from top - below_top to top + from_top - 1 lie in the address space, where every offset into them
// is a Stride.
bool is_addressable(const std::uint8_t* top, const RowSpan& span);

// Whether convert_colour reads a host's frame only within its extent: `height` rows of |stride| bytes from the top row
// at `src`, which lie below it in memory for a negative stride, and behind them a planar frame's two chroma planes of
// height / 2 rows stride / 2 bytes apart. So each row must hold the pixels of a line, a planar frame must lie top-down,
// the stride must not be INT32_MIN, whose magnitude is no int32_t, and the extent must lie in the address space, where
// every offset into it is a Stride.
bool reads_within_extent(ColourSourceCode source, const std::uint8_t* src, int width, int height, std::int32_t stride);

// Converts the frame, RGB by BT.601, and reads no byte outside its rows. False, with nothing written, for a pair that
// the table lacks. Reentrant; the MMX state is clear on return.
bool convert_colour(const ColourConvertRequest& request, ColourSourceCode source, ColourOutputLayout layout);

// What convert_colour writes for a frame of this size. A plane that gets no sample has the size 0 x 0, and so have
// all when the table cannot convert the pair.
ConvertedSize converted_size(ColourSourceCode source, ColourOutputLayout layout, int width, int height,
                             bool progressive);

// Converts, after convert_colour, what the whole chroma blocks of a packed frame leave out: the last one to three rows
// and an odd last column, through the same entry. A line without a partner in its own field is paired with itself,
// and so is the last pixel, save that a pixel of two bytes, which carries one chroma sample, takes the other from the
// pixel before it. The planes must hold what completed_size gives. Does nothing where convert_colour wrote nothing.
void convert_leftovers(const ColourConvertRequest& request, ColourSourceCode source, ColourOutputLayout layout);

// What convert_colour and convert_leftovers write together: the frame's whole size, and the chroma of its leftovers.
// Planar sources have no leftovers, and their chroma keeps the halves rounded down.
ConvertedSize completed_size(ColourSourceCode source, ColourOutputLayout layout, int width, int height,
                             bool progressive);

}  // namespace trelvideo
