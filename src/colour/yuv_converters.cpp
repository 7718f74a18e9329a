/*
 * Turns packed YUV pixels into planar luma and chroma with MMX lanes. A format type's read_group
 * splits eight pixels into luma bytes and 16-bit chroma terms, and its block_chroma merges the
 * terms of two lines into 4:2:0 samples. converter_body combines such a type with a chroma scan
 * and an instruction level into one converter. The public functions hand these converters to
 * convert_by_scan or convert_by_level, which pick one for the request.
 */
#include <cstdint>
#include <utility>

#include "colour/converter_walk.h"
#include "colour/converters.h"
#include "colour/mmx_pixels.h"

namespace trelvideo {
namespace {

// Pixel pairs that carry their own chroma, with luma in the even bytes (YUY2) or in the odd ones (UYVY).
template <bool LumaFirst>
struct Packed422 {
    static constexpr int kPixelBytes = 2;

    // Takes 16 bytes, eight pixels. Packing cannot saturate, as each lane holds a single byte. The
    // chroma bytes alternate Cb, Cr in both layouts, so a second even and odd split yields four
    // 16-bit samples of each.
    static LineGroup read_group(const std::uint8_t* pixels) {
        const Lanes64 left = load<Lanes64>(pixels);
        const Lanes64 right = load<Lanes64>(pixels + 8);
        const Lanes64 even = pack_unsigned16(even_bytes(left), even_bytes(right));
        const Lanes64 odd = pack_unsigned16(odd_bytes(left), odd_bytes(right));
        const Lanes64 chroma = LumaFirst ? odd : even;
        return {LumaFirst ? even : odd, {even_bytes(chroma), odd_bytes(chroma)}};
    }

    // The average truncates.
    static ChromaLanes block_chroma(ChromaLanes a, ChromaLanes b) {
        // A sum is at most 510, so 16 bits suffice; 100 and 101 give 201 >> 1 = 100.
        return {shift_right_unsigned16(add16(a.cb, b.cb), 1), shift_right_unsigned16(add16(a.cr, b.cr), 1)};
    }
};

// The terms are the sums of a pixel pair's two samples.
struct Vuya {
    static constexpr int kPixelBytes = 4;

    static LineGroup read_group(const std::uint8_t* pixels) {
        const auto [even, odd] = split_group<kPixelBytes>(pixels);
        // Bytes 0, 1 and 2 are Cr, Cb and luma; byte 3 is ignored. Merging restores pixel order
        // after the even and odd split.
        return {merge_bytes(even.byte2, odd.byte2), {add16(even.byte1, odd.byte1), add16(even.byte0, odd.byte0)}};
    }

    // The average of four rounds, where that of two truncates.
    static ChromaLanes block_chroma(ChromaLanes a, ChromaLanes b) {
        // The sum covers a 2x2 block: 10, 11, 11 and 11 give (43 + 2) >> 2 = 11.
        const auto average = [](Lanes64 sum) { return shift_right_unsigned16(add_constant(sum, 2), 2); };
        return {average(add16(a.cb, b.cb)), average(add16(a.cr, b.cr))};
    }

    // A line on its own has only two samples behind each sum, hence the shift by 1: 10 and 11 give
    // 10.
    static ChromaLanes line_chroma(ChromaLanes sums) {
        return {shift_right_unsigned16(sums.cb, 1), shift_right_unsigned16(sums.cr, 1)};
    }
};

using Yuy2 = Packed422<true>;
using Uyvy = Packed422<false>;

constexpr ColourConverter yuy2_to_planar420_prog_mmx = converter_body<Yuy2, ChromaScan::Progressive, MmxLevel>;
constexpr ColourConverter yuy2_to_planar420_prog_sse = converter_body<Yuy2, ChromaScan::Progressive, SseLevel>;
constexpr ColourConverter yuy2_to_planar420_field_mmx = converter_body<Yuy2, ChromaScan::Field, MmxLevel>;
constexpr ColourConverter yuy2_to_planar420_field_sse = converter_body<Yuy2, ChromaScan::Field, SseLevel>;

constexpr ColourConverter uyvy_to_planar420_prog_mmx = converter_body<Uyvy, ChromaScan::Progressive, MmxLevel>;
constexpr ColourConverter uyvy_to_planar420_prog_sse = converter_body<Uyvy, ChromaScan::Progressive, SseLevel>;
constexpr ColourConverter uyvy_to_planar420_field_mmx = converter_body<Uyvy, ChromaScan::Field, MmxLevel>;
constexpr ColourConverter uyvy_to_planar420_field_sse = converter_body<Uyvy, ChromaScan::Field, SseLevel>;

constexpr ColourConverter vuya_to_planar420_prog_mmx = converter_body<Vuya, ChromaScan::Progressive, MmxLevel>;
constexpr ColourConverter vuya_to_planar420_prog_sse = converter_body<Vuya, ChromaScan::Progressive, SseLevel>;
constexpr ColourConverter vuya_to_planar420_field_mmx = converter_body<Vuya, ChromaScan::Field, MmxLevel>;
constexpr ColourConverter vuya_to_planar420_field_sse = converter_body<Vuya, ChromaScan::Field, SseLevel>;
constexpr ColourConverter vuya_to_planar422_mmx = converter_body<Vuya, ChromaScan::EveryLine, MmxLevel>;
constexpr ColourConverter vuya_to_planar422_sse = converter_body<Vuya, ChromaScan::EveryLine, SseLevel>;

}  // namespace

void convert_yuy2_to_planar420(const ColourConvertRequest& request) {
    // Progressive bodies come first, then field ones, each pair with MMX before SSE. All share one
    // type, so the compiler would accept a wrong order.
    convert_by_scan(request, {yuy2_to_planar420_prog_mmx, yuy2_to_planar420_prog_sse},
                    {yuy2_to_planar420_field_mmx, yuy2_to_planar420_field_sse});
}

void convert_yvyu_to_planar420(const ColourConvertRequest& request) {
    // YVYU is YUY2 with Cr ahead of Cb. The reader takes the Cr bytes for Cb, and the exchanged
    // destinations send them to the caller's Cr plane. The request is const, so a copy is changed.
    ColourConvertRequest swapped = request;
    std::swap(swapped.dst_cb, swapped.dst_cr);
    convert_yuy2_to_planar420(swapped);
}

void convert_uyvy_to_planar420(const ColourConvertRequest& request) {
    convert_by_scan(request, {uyvy_to_planar420_prog_mmx, uyvy_to_planar420_prog_sse},
                    {uyvy_to_planar420_field_mmx, uyvy_to_planar420_field_sse});
}

void convert_vuya_to_planar420(const ColourConvertRequest& request) {
    convert_by_scan(request, {vuya_to_planar420_prog_mmx, vuya_to_planar420_prog_sse},
                    {vuya_to_planar420_field_mmx, vuya_to_planar420_field_sse});
}

void convert_vuya_to_planar422(const ColourConvertRequest& request) {
    // Each line keeps its own chroma in 4:2:2, so there is no scan to choose, only the instruction
    // level.
    convert_by_level(request, {vuya_to_planar422_mmx, vuya_to_planar422_sse});
}

}  // namespace trelvideo
