/*
 * Computes a conversion in three steps: the size that can be written, then each luma sample, then
 * each chroma sample from the source lines that its row shares. SourceFrame holds the arithmetic
 * of the source formats, while written_size and lines_of hold the rules of the layouts. The place
 * of each shift decides the last bit of a sample, so an algebraically equal rewrite can give other
 * values.
 */
#include "colour/colour_model.h"

#include <array>
#include <cstdint>

#include "core/arithmetic.h"

namespace trelvideo {
namespace {

using enum ColourSourceCode;
using enum ColourOutputLayout;

bool is_planar(ColourSourceCode source) {
    return source == Yv12 || source == I420;
}

bool is_studio_rgb(ColourSourceCode source) {
    return source == R24c || source == R32c;
}

int multiply_high(int a, int b) {
    return (a * b) >> 16;
}

// Luma times 64, with weights 0.587, 0.299 and 0.114. Each product is truncated by itself: white
// gives 9580 + 4880 + 1860 = 16320, which is 64 * 255.
int weighted_sum(const std::uint8_t* bgr) {
    return multiply_high(bgr[1] * 128, 19237) + multiply_high(bgr[2] * 64, 19597) + multiply_high(bgr[0] * 64, 7471);
}

struct SourceFrame {
    const ColourConvertRequest& request;
    ColourSourceCode code;

    const std::uint8_t* pixel(int x, int y) const {
        return request.src + y * request.src_stride + x * source_pixel_bytes(code);
    }

    int luma(int x, int y) const {
        const std::uint8_t* bytes = pixel(x, y);
        // 528 is 16 * 32 for the offset of black plus 16 for rounding. White gives (7008 + 528) >>
        // 5 = 235.
        if (code == Bgr3 || code == Bgra) return (multiply_high(weighted_sum(bytes), 28142) + 528) >> 5;
        if (is_studio_rgb(code)) return (weighted_sum(bytes) + 32) >> 6;
        return bytes[code == Vuya ? 2 : code == Uyvy ? 1 : 0];
    }

    int planar_chroma(int plane, int column, int row) const {
        // Cr is the second plane in I420, Cb in Yv12.
        const bool second = (plane == kCr) == (code == I420);
        return pixel(column, request.height)[((second ? request.height / 2 : 0) + row) * (request.src_stride / 2)];
    }

    int rgb_chroma(int plane, int x, int a, int b) const {
        const auto channel = [&](int y) { return pixel(x, y)[2 * plane] + pixel(x + 1, y)[2 * plane]; };
        const auto sums = [&](int y) { return weighted_sum(pixel(x, y)) + weighted_sum(pixel(x + 1, y)); };
        // Line a halves the difference, line b only the sum, so an odd sum rounds differently.
        // With a channel of 0 and a sum of 5, line a gives -3 and line b -2; the lines cannot be
        // swapped.
        const int difference = ((64 * channel(a) - sums(a)) >> 1) + 32 * channel(b) - (sums(b) >> 1);
        const ChromaPair<int> scales =
            is_studio_rgb(code) ? ChromaPair<int>{18914, 23906} : ChromaPair<int>{16244, 20530};
        return clip_sample((multiply_high(difference, scales[plane]) + 8224) >> 6);
    }

    // The sample of `column` and `row`, which lines a and b share.
    int chroma(int plane, int column, int row, int a, int b) const {
        const int x = 2 * column;
        const auto lines = [&](int byte) { return pixel(x, a)[byte] + pixel(x, b)[byte]; };
        switch (code) {
            case Yv12:
            case I420: return planar_chroma(plane, column, row);
            case Yuy2: return lines(1 + 2 * plane) >> 1;
            case Yvyu: return lines(3 - 2 * plane) >> 1;
            case Uyvy: return lines(2 * plane) >> 1;
            // Two different lines average four samples with rounding. For 4:2:2 both are the same
            // line, and the doubled sum truncates like an average of two.
            case Vuya: return (lines(1 - plane) + lines(5 - plane) + (a == b ? 0 : 2)) >> 2;
            case Packed24:
            case Packed32: return pixel(column, row)[1 + plane];
            default: return rgb_chroma(plane, x, a, b);
        }
    }
};

ConvertedSize written_size(const ColourConvertRequest& request, ColourSourceCode source, ColourOutputLayout layout) {
    int width = request.width;
    int height = request.height;
    if (layout == Planar444) return {width, height, width, height};
    if (!is_planar(source)) {
        width &= ~1;
        // Field 4:2:0 needs whole groups of four lines. A height of 7 becomes 4 there, 6 if
        // progressive, and stays 7 for 4:2:2.
        if (layout != Planar422) height &= layout == Planar420 && !request.progressive ? ~3 : ~1;
    }
    if (width == 0 || height == 0) return {};
    const int chroma_height = layout == Planar422 ? height : height / 2;
    if (layout == Luma || width == 1 || chroma_height == 0) return {width, height, 0, 0};
    return {width, height, width / 2, chroma_height};
}

std::array<int, 2> lines_of(int chroma_row, ColourOutputLayout layout, bool progressive) {
    if (layout != Planar420) return {chroma_row, chroma_row};
    if (progressive) return {2 * chroma_row, 2 * chroma_row + 1};
    const int line = 4 * (chroma_row / 2) + chroma_row % 2;
    return {line, line + 2};
}

}  // namespace

int source_pixel_bytes(ColourSourceCode source) {
    // Indexed by the enumerator's value, so the order must match ColourSourceCode.
    constexpr std::array kBytes{1, 1, 2, 2, 2, 4, 3, 4, 3, 4, 3, 4};
    return kBytes[static_cast<std::size_t>(source)];
}

ConvertedSize model_convert(const ColourConvertRequest& request, ColourSourceCode source, ColourOutputLayout layout) {
    if (is_studio_rgb(source)) layout = Planar420;
    const SourceFrame frame{request, source};
    const ConvertedSize size = written_size(request, source, layout);
    for (int y = 0; y < size.luma_height; ++y) {
        for (int x = 0; x < size.luma_width; ++x) request.dst_y[y * request.luma_stride + x] = frame.luma(x, y);
    }
    const Stride stride = layout == Planar444 ? request.luma_stride : request.chroma_stride;
    for (int row = 0; row < size.chroma_height; ++row) {
        const auto [a, b] = lines_of(row, layout, request.progressive);
        for (int column = 0; column < size.chroma_width; ++column) {
            request.dst_cb[row * stride + column] = frame.chroma(kCb, column, row, a, b);
            request.dst_cr[row * stride + column] = frame.chroma(kCr, column, row, a, b);
        }
    }
    return size;
}

}  // namespace trelvideo
