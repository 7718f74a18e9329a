/*
 * Turns a planar picture with 4:2:0 chroma into packed 4:2:2 or RGB rows, using MMX operations.
 * The picture is walked in row pairs, because two rows share one chroma row, and each pair in
 * strips that fit the fixed buffers of a StripConverter. The converter copies the strip's rows,
 * runs steps of 16 pixels over the copies and finishes with a partial step. The pixel arithmetic
 * comes from a format class, whose prepared chroma serves both rows of a group.
 */
#include "colour/preview.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "colour/mmx_pixels.h"
#include "kernels/cpu.h"

namespace trelvideo {
namespace {

constexpr int kBlack = 16;
constexpr int kWhite = 235;
constexpr int kGrey = 128;
constexpr int kMaxChroma = 240;

// A format prepares the chroma of a group once (`prepare`, from four samples of each plane) and then writes the group
// of each of the two rows (`write`).

template <bool LumaFirst>
class Packed422 {
public:
    static constexpr int kPixelBytes = 2;

    static Lanes64 prepare(const std::uint8_t* cb, const std::uint8_t* cr) {
        // Gives Cb0 Cr0 Cb1 Cr1 and so on, the order in which chroma alternates with luma in the
        // output, so that `write` needs just one more interleaving.
        return clamp_bytes<kMaxChroma>(merge_bytes(load_widened<Lanes64>(cb), load_widened<Lanes64>(cr)));
    }

    static void write(std::uint8_t* dst, Lanes64 luma, Lanes64 chroma) {
        const Lanes64 clamped = clamp_bytes<kWhite>(luma);
        const Lanes64 even = LumaFirst ? clamped : chroma;
        const Lanes64 odd = LumaFirst ? chroma : clamped;
        store(dst, unpack_low8(even, odd));
        store(dst + 8, unpack_high8(even, odd));
    }

private:
    // To kBlack..Max, by saturating at both ends of a byte's range.
    template <int Max>
    static Lanes64 clamp_bytes(Lanes64 bytes) {
        // With Max = 235 the headroom is 20. A sample of 250 saturates at 255, drops by 36 to 219
        // and ends at 235; a sample of 5 becomes 25, saturates at 0 and ends at 16; 100 passes
        // through 120 and 84 back to 100.
        constexpr int kHeadroom = UINT8_MAX - Max;
        const Lanes64 capped = add_saturated_unsigned8(bytes, splat8<Lanes64>(kHeadroom));
        return add8(sub_saturated_unsigned8(capped, splat8<Lanes64>(kHeadroom + kBlack)), splat8<Lanes64>(kBlack));
    }
};

struct RgbLanes {
    Lanes64 blue;
    Lanes64 green;
    Lanes64 red;
};

// BT.601 from studio to full range. The factors are fractions of 2^14, or of 2^15 and 2^13 where the product is then
// halved or doubled, and the terms they give have kFractionBits fractional bits.
template <int PixelBytes>
class Bgr {
public:
    static constexpr int kPixelBytes = PixelBytes;

    static RgbLanes prepare(const std::uint8_t* cb, const std::uint8_t* cr) {
        const Lanes64 u = centre(load_widened<Lanes64>(cb), kGrey);
        const Lanes64 v = centre(load_widened<Lanes64>(cr), kGrey);
        // The Cb factor for blue is about 2.017, too large for 16 bits as a fraction of 2^14, so
        // it is stored at 2^13 and the product doubled. The green factors are below 1 and stored
        // at 2^15; their sum is halved last, which keeps one more bit until then.
        return {shift_left16(scale_high(u, kCbToBlue), 1),
                shift_right16(sub16(scale_high(v, kCrToGreen), scale_high(u, kCbFromGreen)), 1),
                scale_high(v, kCrToRed)};
    }

    static void write(std::uint8_t* dst, Lanes64 luma, const RgbLanes& chroma) {
        // Splitting luma into even and odd pixels puts pixels 2i and 2i + 1 into lane i, where
        // their common chroma term already is.
        const Lanes64 even = luma_term(even_bytes(luma));
        const Lanes64 odd = luma_term(odd_bytes(luma));
        store_pixels(
            dst, {channel(even, odd, chroma.blue), channel(even, odd, chroma.green), channel(even, odd, chroma.red)});
    }

private:
    // White comes out exactly: (235 - 16) << 7 is 28032, times 19079 and shifted right by 16 gives
    // 8160, which is 255 with 5 fractional bits.
    static constexpr std::int16_t kLumaGain = 19079;
    static constexpr std::int16_t kCrToRed = 26150;
    static constexpr std::int16_t kCrToGreen = -26639;
    static constexpr std::int16_t kCbFromGreen = 12836;
    static constexpr std::int16_t kCbToBlue = 16525;
    static constexpr int kSampleShift = 7;
    static constexpr int kFractionBits = 5;

    static Lanes64 centre(Lanes64 samples, std::int16_t zero) {
        // Seven is the largest shift that fits: a luma sample of 255 gives 239 * 128 = 30592, and
        // one more bit would overflow the signed lane.
        return shift_left16(sub16(samples, splat16<Lanes64>(zero)), kSampleShift);
    }

    // Includes the half that rounds the channels.
    static Lanes64 luma_term(Lanes64 luma) {
        return add_constant(scale_high(centre(luma, kBlack), kLumaGain), 1 << (kFractionBits - 1));
    }

    // The eight bytes of one channel, in pixel order.
    static Lanes64 channel(Lanes64 even_luma, Lanes64 odd_luma, Lanes64 chroma) {
        // The sums stay within 16 bits and may lie below 0 or above 255 after the shift; the
        // saturating pack brings them into range. Interleaving first restores the pixel order.
        const Lanes64 even = shift_right16(add16(even_luma, chroma), kFractionBits);
        const Lanes64 odd = shift_right16(add16(odd_luma, chroma), kFractionBits);
        return pack_unsigned16(unpack_low16(even, odd), unpack_high16(even, odd));
    }

    // Two pixels whose fourth bytes are 0, as six bytes.
    static Lanes64 squeeze(Lanes64 pixels) {
        const Lanes64 zero = zero_lanes<Lanes64>();
        // The second pixel moves up to bytes 3 to 5, over the fourth byte of the first, which is
        // why that byte must be 0. The top two bytes of the result are 0 as well.
        return bit_or(unpack_low32(pixels, zero), shift_bytes_up<3>(unpack_high32(pixels, zero)));
    }

    static void store_pixels(std::uint8_t* dst, const RgbLanes& bytes) {
        // Four-byte pixels get 255 as their last byte; three-byte pixels need the 0 for `squeeze`.
        const Lanes64 fourth = splat16<Lanes64>(kPixelBytes == 4 ? -1 : 0);
        const Lanes64 left_bg = unpack_low8(bytes.blue, bytes.green);
        const Lanes64 left_rx = unpack_low8(bytes.red, fourth);
        const Lanes64 right_bg = unpack_high8(bytes.blue, bytes.green);
        const Lanes64 right_rx = unpack_high8(bytes.red, fourth);
        store_pairs(dst, unpack_low16(left_bg, left_rx), unpack_high16(left_bg, left_rx),
                    unpack_low16(right_bg, right_rx), unpack_high16(right_bg, right_rx));
    }

    static void store_pairs(std::uint8_t* dst, Lanes64 p0, Lanes64 p1, Lanes64 p2, Lanes64 p3) {
        if constexpr (kPixelBytes == 4) {
            store(dst, p0);
            store(dst + 8, p1);
            store(dst + 16, p2);
            store(dst + 24, p3);
        } else {
            // Packs four runs of 6 bytes into exactly 24: p1 is split 2 and 4 between the first
            // two stores, p2 is split 4 and 2 between the last two.
            store(dst, bit_or(squeeze(p0), shift_bytes_up<6>(squeeze(p1))));
            store(dst + 8, bit_or(shift_bytes_down<2>(squeeze(p1)), shift_bytes_up<4>(squeeze(p2))));
            store(dst + 16, bit_or(shift_bytes_down<4>(squeeze(p2)), shift_bytes_up<2>(squeeze(p3))));
        }
    }
};

// Converts strips of a row pair. The steps read copies of the rows, and the second output row is gathered first, so
// that the host's buffer, which may be video memory, is written in one run a row.
template <class Format>
class StripConverter {
public:
    // `x` and `y` are the even position of the strip in the picture.
    void convert(std::uint8_t* first_row, std::uint8_t* second_row, const PreviewSource& source, int x, int y,
                 int width) {
        copy_rows(source, x, y, width);
        const int whole = width / kStepPixels * kStepPixels;
        for (int i = 0; i < whole; i += kStepPixels) {
            convert_step(i, first_row + bytes(i), second_row_.data() + bytes(i));
        }
        // No remainder is possible, as a step is 32, 48 or 64 bytes long, a multiple of the block.
        for (int i = 0; i < bytes(whole); i += kBlockBytes) std::memcpy(second_row + i, &second_row_[i], kBlockBytes);
        if (whole < width) convert_tail(whole, first_row + bytes(whole), second_row + bytes(whole), width - whole);
    }

private:
    static constexpr int kBlockBytes = 16;

    static constexpr int bytes(int pixels) { return pixels * Format::kPixelBytes; }

    // MMX has no prefetch instruction, so the row is brought into the cache by reading.
    static void copy_row(std::uint8_t* copy, const std::uint8_t* row, std::size_t count) {
        // The volatile access keeps the compiler from dropping reads whose values are unused.
        const volatile std::uint8_t* touched = row;
        for (std::size_t i = 0; i < count; i += kPrefetchDistance) static_cast<void>(touched[i]);
        std::memcpy(copy, row, count);
    }

    void copy_rows(const PreviewSource& source, int x, int y, int width) {
        const std::uint8_t* luma = source.luma + y * source.stride + x;
        copy_row(luma_[0].data(), luma, width);
        copy_row(luma_[1].data(), luma + source.stride, width);
        // The chroma stride is half the luma stride. `x` and `y` must be even, or the strip would
        // start inside a chroma block.
        const Stride chroma_offset = y / 2 * (source.stride >> 1) + x / 2;
        for (int plane : {kCr, kCb}) {
            // Rounded up, so that an odd last pixel still has its chroma.
            copy_row(chroma_[plane].data(), source.chroma[plane] + chroma_offset, (width + 1) / 2);
        }
    }

    [[gnu::flatten]] void convert_step(int x, std::uint8_t* first, std::uint8_t* second) const {
        for (int i = 0; i < kStepPixels; i += kGroupPixels) {
            const int pair = (x + i) >> 1;
            const auto chroma = Format::prepare(&chroma_[kCb][pair], &chroma_[kCr][pair]);
            Format::write(first + bytes(i), load<Lanes64>(&luma_[0][x + i]), chroma);
            Format::write(second + bytes(i), load<Lanes64>(&luma_[1][x + i]), chroma);
        }
    }

    void convert_tail(int x, std::uint8_t* first, std::uint8_t* second, int pixels) const {
        // Converts a full step into a local buffer and keeps `pixels` of it, so the destination is
        // not written past the row's end. The step may read copies beyond the strip's width, but
        // stays inside the arrays: a strip with a tail is shorter than kStripPixels, itself a
        // multiple of the step.
        std::array<std::array<std::uint8_t, bytes(kStepPixels)>, 2> step;
        convert_step(x, step[0].data(), step[1].data());
        std::memcpy(first, step[0].data(), bytes(pixels));
        std::memcpy(second, step[1].data(), bytes(pixels));
    }

    std::array<std::array<std::uint8_t, kStripPixels>, 2> luma_{};
    ChromaPair<std::array<std::uint8_t, kStripPixels / 2>> chroma_{};
    std::array<std::uint8_t, kStripPixels * Format::kPixelBytes> second_row_;
};

template <class Format>
void preview_body(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height) {
    StripConverter<Format> converter;
    // Stops before an odd last row, which has no partner and is not written; a height of 1 writes
    // nothing.
    for (int y = 0; y + 1 < height; y += 2) {
        for (int x = 0; x < width; x += kStripPixels) {
            std::uint8_t* first_row = dst + y * dst_stride + x * Format::kPixelBytes;
            converter.convert(first_row, first_row + dst_stride, source, x, y, std::min(width - x, kStripPixels));
        }
    }
    // MMX shares its registers with the x87 unit, so the state is cleared before returning to code
    // that may use floating point. Once after the last strip is enough.
    simd_state_reset();
}

}  // namespace

void preview_to_yuy2(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height) {
    preview_body<Packed422<true>>(dst, dst_stride, source, width, height);
}

void preview_to_uyvy(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height) {
    preview_body<Packed422<false>>(dst, dst_stride, source, width, height);
}

void preview_to_bgr3(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height) {
    preview_body<Bgr<3>>(dst, dst_stride, source, width, height);
}

void preview_to_bgra(std::uint8_t* dst, Stride dst_stride, const PreviewSource& source, int width, int height) {
    preview_body<Bgr<4>>(dst, dst_stride, source, width, height);
}

}  // namespace trelvideo
