/*
 * Computes the H.264 half-sample planes and the luma and chroma predictions in plain C++, one
 * sample at a time. Six-tap sums are rounded to b or h, or kept unrounded by CentreColumn as it
 * walks down to j; most quarter positions average two such results, the others a half sample with
 * a full one. The init function installs these kernels first, after which the vector steps
 * overwrite the entries they cover.
 */
#include "kernels/interpolation.h"

#include <cstring>

#include "core/arithmetic.h"

// Samples carry the letters of H.264 figure 8-4: b lies right of the full sample G, h below it and j between both.

namespace trelvideo {
namespace {

// The weights add up to 32, so a flat area of 100 gives 3200, and (3200 + 16) >> 5 brings back
// 100. The sum can be negative or exceed 32 * 255, hence the clipping after it.
int six_taps(int a, int b, int c, int d, int e, int f) {
    return (a + f) - 5 * (b + e) + 20 * (c + d);
}

// b1 with a step of 1, h1 with a step of one row.
int intermediate(const std::uint8_t* at, Stride step) {
    return six_taps(at[-2 * step], at[-step], at[0], at[step], at[2 * step], at[3 * step]);
}

std::uint8_t round_half_sample(int value) {
    return clip_sample((value + 16) >> 5);
}

std::uint8_t half_sample(const std::uint8_t* at, Stride step) {
    return round_half_sample(intermediate(at, step));
}

// Walks down a column of j and computes each b1 on its way once.
class CentreColumn {
public:
    CentreColumn(const std::uint8_t* first, Stride stride) : stride_(stride) {
        // Slots 1 to 5 take rows -2 to 2 around `first`; next() shifts them down one slot before
        // it filters, so slot 0 is not used until then.
        for (int i = 1; i < kTaps; ++i) b1_[i] = intermediate(first + (i - 1 - kTapsBefore) * stride, 1);
    }

    // `at` is the first sample, then each one below it.
    std::uint8_t next(const std::uint8_t* at) {
        b1_ = {b1_[1], b1_[2], b1_[3], b1_[4], b1_[5], intermediate(at + 3 * stride_, 1)};
        // Both passes scale by 32, so j is divided by 1024 once; rounding each b1 beforehand would
        // change the result.
        return clip_sample((six_taps(b1_[0], b1_[1], b1_[2], b1_[3], b1_[4], b1_[5]) + 512) >> 10);
    }

    // The b above or below the last j.
    std::uint8_t right_half(bool below) const { return round_half_sample(below ? b1_[3] : b1_[2]); }

private:
    Stride stride_;
    std::array<int, kTaps> b1_{};
};

// G and b span rows -3 to height + 2, h and j only -1 to height - 1. The taps need src readable
// over rows -3 to height + 2 and columns -3 to width + 3.
void halfpel_planes_c(const std::uint8_t* src, std::uint8_t* out, int width, int height, Stride stride) {
    for (int x = -1; x <= width; ++x) {
        std::uint8_t* column = out + kHalfpelOrigin + x;
        for (int y = -3; y < height + 3; ++y) {
            column[y * kHalfpelStride + kHalfpelFull] = src[y * stride + x];
            column[y * kHalfpelStride + kHalfpelRight] = half_sample(src + y * stride + x, 1);
        }
        CentreColumn centre(src - stride + x, stride);
        for (int y = -1; y < height; ++y) {
            column[y * kHalfpelStride + kHalfpelBelow] = half_sample(src + y * stride + x, stride);
            column[y * kHalfpelStride + kHalfpelCentre] = centre.next(src + y * stride + x);
        }
    }
}

void mc_luma8_full_c(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride, bool, bool) {
    for (int y = 0; y < height; ++y) std::memcpy(dst + y * kMbSize, src + y * stride, kLumaPredictionWidth);
}

int average(int a, int b) {
    return (a + b + 1) >> 1;
}

// The classes that need no j. `across` and `down` lead to the full samples that the flags select.
template <LumaClass Class>
int predict_beside_full(const std::uint8_t* at, Stride stride, Stride across, Stride down) {
    switch (Class) {
        case kLumaAc: return average(half_sample(at, 1), at[across]);
        case kLumaB: return half_sample(at, 1);
        case kLumaDn: return average(half_sample(at, stride), at[down]);
        case kLumaH: return half_sample(at, stride);
        // With only x_flag set, the b of this row is averaged with the h one column to the right.
        default: return average(half_sample(at + down, 1), half_sample(at + across, stride));
    }
}

template <LumaClass Class>
void mc_luma8_c(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride, bool x_flag, bool y_flag) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < kLumaPredictionWidth; ++x) {
            const int sample = predict_beside_full<Class>(src + y * stride + x, stride, x_flag, y_flag * stride);
            dst[y * kMbSize + x] = static_cast<std::uint8_t>(sample);
        }
    }
}

template <LumaClass Class>
void mc_luma8_centre_c(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride, bool x_flag,
                       bool y_flag) {
    for (int x = 0; x < kLumaPredictionWidth; ++x) {
        CentreColumn centre(src + x, stride);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* at = src + y * stride + x;
            int sample = centre.next(at);
            // right_half() reads the window that next() has just moved, so it must come after that
            // call.
            if (Class == kLumaFq) sample = average(sample, centre.right_half(y_flag));
            if (Class == kLumaIk) sample = average(sample, half_sample(at + x_flag, stride));
            dst[y * kMbSize + x] = static_cast<std::uint8_t>(sample);
        }
    }
}

// H.264 8.4.2.2.2.
template <int Width>
void mc_chroma_c(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride, int x_fraction,
                 int y_fraction) {
    // The weights add up to 64: fractions 3 and 2 give 30, 18, 10 and 6. The result therefore
    // needs no clipping, but the column to the right and the row below are read even when their
    // weight is 0.
    const int a = (8 - x_fraction) * (8 - y_fraction), b = x_fraction * (8 - y_fraction);
    const int c = (8 - x_fraction) * y_fraction, d = x_fraction * y_fraction;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t* at = src + y * stride + x;
            const int sum = a * at[0] + b * at[1] + c * at[stride] + d * at[stride + 1];
            dst[y * kMbChromaSize + x] = static_cast<std::uint8_t>((sum + 32) >> 6);
        }
    }
}

}  // namespace

void init_interpolation_kernels(KernelTable& table) {
    table.halfpel_planes = halfpel_planes_c;
    // The order must follow LumaClass.
    table.mc_luma8 = {mc_luma8_full_c,     mc_luma8_c<kLumaAc>,        mc_luma8_c<kLumaB>,
                      mc_luma8_c<kLumaDn>, mc_luma8_c<kLumaEgpr>,      mc_luma8_centre_c<kLumaFq>,
                      mc_luma8_c<kLumaH>,  mc_luma8_centre_c<kLumaIk>, mc_luma8_centre_c<kLumaJ>};
    table.mc_chroma = {mc_chroma_c<2>, mc_chroma_c<4>, mc_chroma_c<8>};
    // SSE2 comes last so that its kernels win where both features are present; neither step
    // replaces the chroma kernel of width 2.
    if (table.cpu_flags & kCpuIntegerSse) init_interpolation_kernels_isse(table);
    if (table.cpu_flags & kCpuSse2) init_interpolation_kernels_sse2(table);
}

}  // namespace trelvideo
