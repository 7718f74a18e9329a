#include <cstdint>

#include "colour/converter_walk.h"
#include "colour/converters.h"
#include "colour/mmx_pixels.h"

namespace trelvideo {
namespace {

// BT.601 in signed 16-bit fixed point. The numbers are the definition: not all are the integers nearest to the
// products they stand for, and with these weights white sums to exactly 64 x 255.
struct RgbCoefficientSet {
    std::int16_t g_weight;       // of 2^15
    std::int16_t r_weight;       // of 2^16
    std::int16_t b_weight;       // of 2^16
    std::int16_t luma_scale;     // of 2^15; kUnscaled when the source has the range of the planes
    std::int16_t luma_offset;    // black and one half, at scale 32 behind a luma scale and 64 without
    std::int16_t cr_scale;       // of 2^15
    std::int16_t cb_scale;       // of 2^15
    std::int16_t chroma_offset;  // grey and one half, at scale 32
};

constexpr std::int16_t kUnscaled = 0;
constexpr RgbCoefficientSet rgb_coefficients_full_range{19237, 19597, 7471, 28142, 528, 20530, 16244, 4112};
constexpr RgbCoefficientSet rgb_coefficients_studio_range{19237, 19597, 7471, kUnscaled, 32, 23906, 18914, 4112};

// Channels and weighted sums have this many fractional bits. No value of any step leaves 16 bits.
constexpr int kFractionBits = 6;

template <int PixelBytes, const RgbCoefficientSet& Set>
class Rgb {
public:
    static constexpr int kPixelBytes = PixelBytes;

    // The terms are the sums, over a pixel pair, of blue and of red less the weighted sum.
    static LineGroup read_group(const std::uint8_t* pixels) {
        const SplitGroup group = split_group<kPixelBytes>(pixels);
        const WeighedPixels even = weigh(group.even);
        const WeighedPixels odd = weigh(group.odd);
        const Lanes64 sums = add16(even.sum, odd.sum);
        return {merge_bytes(luma(even.sum), luma(odd.sum)),
                {sub16(add16(even.blue, odd.blue), sums), sub16(add16(even.red, odd.red), sums)}};
    }

    // Line a's term is halved downward and line b's upward, so the order of the lines matters.
    static ChromaLanes block_chroma(ChromaLanes a, ChromaLanes b) {
        const auto difference = [](Lanes64 term_a, Lanes64 term_b) {
            return add16(shift_right16(term_a, 1), sub16(term_b, shift_right16(term_b, 1)));
        };
        return line_chroma({difference(a.cb, b.cb), difference(a.cr, b.cr)});
    }

    // The two halves of a line that is paired with itself add up to its own term.
    static ChromaLanes line_chroma(ChromaLanes terms) {
        return {chroma(terms.cb, Set.cb_scale), chroma(terms.cr, Set.cr_scale)};
    }

private:
    struct WeighedPixels {
        Lanes64 blue;
        Lanes64 red;
        Lanes64 sum;
    };

    static WeighedPixels weigh(const PixelLanes& pixels) {
        const Lanes64 blue = shift_left16(pixels.byte0, kFractionBits);
        const Lanes64 green = shift_left16(pixels.byte1, kFractionBits + 1);
        const Lanes64 red = shift_left16(pixels.byte2, kFractionBits);
        const Lanes64 green_and_red = add16(scale_high(green, Set.g_weight), scale_high(red, Set.r_weight));
        return {blue, red, add16(green_and_red, scale_high(blue, Set.b_weight))};
    }

    // Always in 0..255.
    static Lanes64 luma(Lanes64 sum) {
        if constexpr (Set.luma_scale == kUnscaled) {
            return shift_right_unsigned16(add_constant(sum, Set.luma_offset), kFractionBits);
        } else {
            return shift_right_unsigned16(add_constant(scale_high(sum, Set.luma_scale), Set.luma_offset),
                                          kFractionBits - 1);
        }
    }

    // Saturated colours of a studio-range source give -2..258, which the store clamps.
    static Lanes64 chroma(Lanes64 difference, std::int16_t scale) {
        return shift_right16(add_constant(scale_high(difference, scale), 2 * Set.chroma_offset), kFractionBits);
    }
};

using Bgr3 = Rgb<3, rgb_coefficients_full_range>;
using Bgra = Rgb<4, rgb_coefficients_full_range>;
using R24c = Rgb<3, rgb_coefficients_studio_range>;
using R32c = Rgb<4, rgb_coefficients_studio_range>;

constexpr ColourConverter bgr3_to_planar420_prog_mmx = converter_body<Bgr3, ChromaScan::Progressive, MmxLevel>;
constexpr ColourConverter bgr3_to_planar420_prog_sse = converter_body<Bgr3, ChromaScan::Progressive, SseLevel>;
constexpr ColourConverter bgr3_to_planar420_field_mmx = converter_body<Bgr3, ChromaScan::Field, MmxLevel>;
constexpr ColourConverter bgr3_to_planar420_field_sse = converter_body<Bgr3, ChromaScan::Field, SseLevel>;
constexpr ColourConverter bgr3_to_planar422_mmx = converter_body<Bgr3, ChromaScan::EveryLine, MmxLevel>;
constexpr ColourConverter bgr3_to_planar422_sse = converter_body<Bgr3, ChromaScan::EveryLine, SseLevel>;

constexpr ColourConverter bgra_to_planar420_prog_mmx = converter_body<Bgra, ChromaScan::Progressive, MmxLevel>;
constexpr ColourConverter bgra_to_planar420_prog_sse = converter_body<Bgra, ChromaScan::Progressive, SseLevel>;
constexpr ColourConverter bgra_to_planar420_field_mmx = converter_body<Bgra, ChromaScan::Field, MmxLevel>;
constexpr ColourConverter bgra_to_planar420_field_sse = converter_body<Bgra, ChromaScan::Field, SseLevel>;
constexpr ColourConverter bgra_to_planar422_mmx = converter_body<Bgra, ChromaScan::EveryLine, MmxLevel>;
constexpr ColourConverter bgra_to_planar422_sse = converter_body<Bgra, ChromaScan::EveryLine, SseLevel>;

constexpr ColourConverter r24c_to_planar420_prog_mmx = converter_body<R24c, ChromaScan::Progressive, MmxLevel>;
constexpr ColourConverter r24c_to_planar420_prog_sse = converter_body<R24c, ChromaScan::Progressive, SseLevel>;
constexpr ColourConverter r24c_to_planar420_field_mmx = converter_body<R24c, ChromaScan::Field, MmxLevel>;
constexpr ColourConverter r24c_to_planar420_field_sse = converter_body<R24c, ChromaScan::Field, SseLevel>;

constexpr ColourConverter r32c_to_planar420_prog_mmx = converter_body<R32c, ChromaScan::Progressive, MmxLevel>;
constexpr ColourConverter r32c_to_planar420_prog_sse = converter_body<R32c, ChromaScan::Progressive, SseLevel>;
constexpr ColourConverter r32c_to_planar420_field_mmx = converter_body<R32c, ChromaScan::Field, MmxLevel>;
constexpr ColourConverter r32c_to_planar420_field_sse = converter_body<R32c, ChromaScan::Field, SseLevel>;

}  // namespace

void convert_bgr3_to_planar420(const ColourConvertRequest& request) {
    convert_by_scan(request, {bgr3_to_planar420_prog_mmx, bgr3_to_planar420_prog_sse},
                    {bgr3_to_planar420_field_mmx, bgr3_to_planar420_field_sse});
}

void convert_bgra_to_planar420(const ColourConvertRequest& request) {
    convert_by_scan(request, {bgra_to_planar420_prog_mmx, bgra_to_planar420_prog_sse},
                    {bgra_to_planar420_field_mmx, bgra_to_planar420_field_sse});
}

void convert_r24c_to_planar420(const ColourConvertRequest& request) {
    convert_by_scan(request, {r24c_to_planar420_prog_mmx, r24c_to_planar420_prog_sse},
                    {r24c_to_planar420_field_mmx, r24c_to_planar420_field_sse});
}

void convert_r32c_to_planar420(const ColourConvertRequest& request) {
    convert_by_scan(request, {r32c_to_planar420_prog_mmx, r32c_to_planar420_prog_sse},
                    {r32c_to_planar420_field_mmx, r32c_to_planar420_field_sse});
}

void convert_bgr3_to_planar422(const ColourConvertRequest& request) {
    convert_by_level(request, {bgr3_to_planar422_mmx, bgr3_to_planar422_sse});
}

void convert_bgra_to_planar422(const ColourConvertRequest& request) {
    convert_by_level(request, {bgra_to_planar422_mmx, bgra_to_planar422_sse});
}

}  // namespace trelvideo
