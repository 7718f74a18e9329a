#pragma once

#include <utility>

#include "kernels/interpolation.h"
#include "kernels/lanes.h"

// The interpolation kernels over a lane type. They walk down strips that are one register of 16-bit lanes wide. Samples
// carry the letters of H.264 figure 8-4: b lies right of the full sample G, h below it and j between both.

namespace trelvideo::interpolation_lanes {

// b1 or h1 plus 16, which rounds the half sample; six such values carry the 512 that rounds j.
template <class V>
V six_taps(V a, V b, V c, V d, V e, V f) {
    const V inner = sub16(shift_left16(add16(c, d), 2), add16(b, e));
    return add16(add16(add16(a, f), splat16<V>(16)), mul_low16(inner, splat16<V>(5)));
}

template <class V>
V taps_across(const std::uint8_t* at) {
    const auto tap = [at](int x) { return load_widened<V>(at + x); };
    return six_taps(tap(-2), tap(-1), tap(0), tap(1), tap(2), tap(3));
}

// A half sample before clipping.
template <class V>
V half_sample(V taps) {
    return shift_right16(taps, 5);
}

// j before clipping. With the taps paired into outer, middle and inner sums, j1 needs 20 bits, but its sixteenth is
// ((((outer - middle) >> 2) + (inner - middle)) >> 2) + inner. Only the first addition can leave 16 bits, and then j
// lies so far beyond 0 or 255 that saturating does not change it.
template <class V>
V centre_sample(const std::array<V, kTaps>& taps) {
    const V outer = add16(taps[0], taps[5]), middle = add16(taps[1], taps[4]), inner = add16(taps[2], taps[3]);
    const V quarter = add_saturated16(shift_right16(sub16(outer, middle), 2), sub16(inner, middle));
    return shift_right16(add16(shift_right16(quarter, 2), inner), 6);
}

// What `Read` gives for the six rows that a vertical filter covers, each read once on the way down a strip.
template <class V, V (*Read)(const std::uint8_t*)>
class Window {
public:
    Window(const std::uint8_t* first, Stride stride) : last_(first - kTapsBefore * stride), stride_(stride) {
        rows_[1] = Read(last_);
        for (int i = 2; i < kTaps; ++i) rows_[i] = Read(last_ += stride);
    }

    // Moves to the first row, then to each one below it.
    const std::array<V, kTaps>& next() {
        rows_ = {rows_[1], rows_[2], rows_[3], rows_[4], rows_[5], Read(last_ += stride_)};
        return rows_;
    }

private:
    const std::uint8_t* last_;
    Stride stride_;
    std::array<V, kTaps> rows_{};
};

template <class V>
using SampleWindow = Window<V, load_widened<V>>;
template <class V>
using TapsWindow = Window<V, taps_across<V>>;

template <class V>
V below_sample(const std::array<V, kTaps>& rows) {
    return half_sample(six_taps(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]));
}

// One strip of G, b and j. `src` and `out` are those of row 0.
template <class V>
void right_and_centre_planes(const std::uint8_t* src, std::uint8_t* out, int height, Stride stride) {
    const auto store_full_and_right = [&](int y, V taps) {
        store_low<kLaneWords<V>>(out + y * kHalfpelStride + kHalfpelFull, load_low<V, kLaneWords<V>>(src + y * stride));
        store_clipped(out + y * kHalfpelStride + kHalfpelRight, half_sample(taps));
    };
    TapsWindow<V> window(src - stride, stride);
    const std::array<V, kTaps> first = window.next();
    for (int i = 0; i < kTaps; ++i) store_full_and_right(i - 3, first[i]);
    store_clipped(out - kHalfpelStride + kHalfpelCentre, centre_sample(first));
#pragma GCC unroll 4
    for (int y = 0; y < height; ++y) {
        const std::array<V, kTaps>& taps = window.next();
        store_full_and_right(y + 3, taps.back());
        store_clipped(out + y * kHalfpelStride + kHalfpelCentre, centre_sample(taps));
    }
}

template <class V>
void below_plane(const std::uint8_t* src, std::uint8_t* out, int height, Stride stride) {
    SampleWindow<V> window(src - stride, stride);
#pragma GCC unroll 4
    for (int y = -1; y < height; ++y)
        store_clipped(out + y * kHalfpelStride + kHalfpelBelow, below_sample(window.next()));
}

template <class V>
[[gnu::flatten]] void halfpel_planes(const std::uint8_t* src, std::uint8_t* out, int width, int height, Stride stride) {
    for (int x = -1; x <= width; x += kLaneWords<V>) {
        right_and_centre_planes<V>(src + x, out + kHalfpelOrigin + x, height, stride);
        below_plane<V>(src + x, out + kHalfpelOrigin + x, height, stride);
    }
}

// A strip is a function that is called for row 0, 2, 4 and so on, and gives that row and the next as bytes.
template <class V>
auto strip_of(auto unclipped_row) {
    return [unclipped_row](int y) mutable {
        const V upper = unclipped_row(y);
        return pack_unsigned16(upper, unclipped_row(y + 1));
    };
}

template <class V>
auto full_strip(const std::uint8_t* src, Stride stride) {
    return [=](int y) { return load_rows<V, kLaneWords<V>>(src + y * stride, stride); };
}

template <class V>
auto right_strip(const std::uint8_t* src, Stride stride) {
    return strip_of<V>([=](int y) { return half_sample(taps_across<V>(src + y * stride)); });
}

template <class V>
auto below_strip(const std::uint8_t* src, Stride stride) {
    return strip_of<V>([window = SampleWindow<V>(src, stride)](int) mutable { return below_sample(window.next()); });
}

template <class V>
auto centre_strip(const std::uint8_t* src, Stride stride) {
    return strip_of<V>([window = TapsWindow<V>(src, stride)](int) mutable { return centre_sample(window.next()); });
}

// The average of j and the b above or below it, which the window of j holds already.
template <class V>
auto centre_and_right_strip(const std::uint8_t* src, Stride stride, bool below) {
    return [below, window = TapsWindow<V>(src, stride)](int) mutable {
        const V upper_centre = centre_sample(window.next());
        const std::array<V, kTaps>& taps = window.next();
        const V right = below ? pack_unsigned16(half_sample(taps[2]), half_sample(taps[3]))
                              : pack_unsigned16(half_sample(taps[1]), half_sample(taps[2]));
        return average8(pack_unsigned16(upper_centre, centre_sample(taps)), right);
    };
}

auto average_strip(auto first, auto second) {
    return [first, second](int y) mutable { return average8(first(y), second(y)); };
}

template <class V, LumaClass Class>
auto luma_strip(const std::uint8_t* src, Stride stride, bool x_flag, bool y_flag) {
    const std::uint8_t* across = src + x_flag;
    const std::uint8_t* down = src + y_flag * stride;
    if constexpr (Class == kLumaFull) return full_strip<V>(src, stride);
    if constexpr (Class == kLumaAc) return average_strip(right_strip<V>(src, stride), full_strip<V>(across, stride));
    if constexpr (Class == kLumaB) return right_strip<V>(src, stride);
    if constexpr (Class == kLumaDn) return average_strip(below_strip<V>(src, stride), full_strip<V>(down, stride));
    if constexpr (Class == kLumaEgpr)
        return average_strip(right_strip<V>(down, stride), below_strip<V>(across, stride));
    if constexpr (Class == kLumaFq) return centre_and_right_strip<V>(src, stride, y_flag);
    if constexpr (Class == kLumaH) return below_strip<V>(src, stride);
    if constexpr (Class == kLumaIk) return average_strip(centre_strip<V>(src, stride), below_strip<V>(across, stride));
    if constexpr (Class == kLumaJ) return centre_strip<V>(src, stride);
}

template <class V>
void store_strip(std::uint8_t* dst, Stride dst_stride, int height, auto strip) {
    for (int y = 0; y < height; y += 4) {
        store_rows<kLaneWords<V>>(dst + y * dst_stride, dst_stride, strip(y));
        store_rows<kLaneWords<V>>(dst + (y + 2) * dst_stride, dst_stride, strip(y + 2));
    }
}

template <class V, LumaClass Class>
[[gnu::flatten]] void mc_luma8(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride, bool x_flag,
                               bool y_flag) {
    for (int x = 0; x < kLumaPredictionWidth; x += kLaneWords<V>) {
        store_strip<V>(dst + x, kMbSize, height, luma_strip<V, Class>(src + x, stride, x_flag, y_flag));
    }
}

// H.264 8.4.2.2.2 in two passes, so that a source row is weighted across only once.
template <class V>
class ChromaWeights {
public:
    ChromaWeights(int x_fraction, int y_fraction)
        : right_(splat16<V>(x_fraction)),
          left_(sub16(splat16<V>(8), right_)),
          lower_(splat16<V>(y_fraction)),
          upper_(sub16(splat16<V>(8), lower_)) {}

    V across(V left, V right) const { return add16(mul_low16(left, left_), mul_low16(right, right_)); }

    V down(V upper, V lower) const {
        return shift_right16(add16(add16(mul_low16(upper, upper_), splat16<V>(32)), mul_low16(lower, lower_)), 6);
    }

private:
    V right_, left_, lower_, upper_;
};

template <class V>
auto chroma_strip(const std::uint8_t* src, Stride stride, ChromaWeights<V> weights) {
    const auto across = [=](int y) {
        return weights.across(load_widened<V>(src + y * stride), load_widened<V>(src + y * stride + 1));
    };
    return strip_of<V>([=, lower = across(0)](int y) mutable {
        const V upper = std::exchange(lower, across(y + 1));
        return weights.down(upper, lower);
    });
}

// Motion in whole samples is common enough to take the shorter way of a copy.
template <class V, int Width>
[[gnu::flatten]] void mc_chroma(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride, int x_fraction,
                                int y_fraction) {
    const bool whole = x_fraction == 0 && y_fraction == 0;
    for (int x = 0; x < Width; x += kLaneWords<V>) {
        if (whole) {
            store_strip<V>(dst + x, kMbChromaSize, height, full_strip<V>(src + x, stride));
        } else {
            store_strip<V>(dst + x, kMbChromaSize, height, chroma_strip<V>(src + x, stride, {x_fraction, y_fraction}));
        }
    }
}

template <class V>
void fill_table(KernelTable& table) {
    table.halfpel_planes = halfpel_planes<V>;
    table.mc_luma8 = {mc_luma8<V, kLumaFull>, mc_luma8<V, kLumaAc>,   mc_luma8<V, kLumaB>,
                      mc_luma8<V, kLumaDn>,   mc_luma8<V, kLumaEgpr>, mc_luma8<V, kLumaFq>,
                      mc_luma8<V, kLumaH>,    mc_luma8<V, kLumaIk>,   mc_luma8<V, kLumaJ>};
    table.mc_chroma[kChromaWidth8] = mc_chroma<V, 8>;
}

}  // namespace trelvideo::interpolation_lanes
