#pragma once

#include <algorithm>
#include <utility>

#include "kernels/intra_pred.h"
#include "kernels/lanes.h"

// The intra predictors over a lane type `V`. The directional ones filter their edge as one `Line` of 16 bytes and cut
// their rows out of it.

namespace trelvideo::intra_pred_lanes {

// smooth_sample of each byte: the average of the outer two, rounded down, averaged with the middle one.
template <class Line>
Line smooth(Line before, Line sample, Line after) {
    const Line rounded_up = bit_and(bit_xor(before, after), splat8<Line>(1));
    return average8(sub8(average8(before, after), rounded_up), sample);
}

// The first Count bytes of `head`, and the others of `tail`.
template <int Count, class Line>
Line splice(Line head, Line tail) {
    static constexpr auto kMask = [] {
        std::array<std::uint8_t, sizeof(Line)> mask{};
        std::fill_n(mask.begin(), Count, 0xFF);
        return mask;
    }();
    return bit_xor(bit_and(bit_xor(head, tail), load<Line>(kMask.data())), tail);
}

// Bytes 0, 2, 4 and so on.
template <class Line>
Line even_bytes(Line line) {
    const Line words = bit_and(line, splat32<Line>(0x00FF00FF));
    return pack_unsigned16(words, words);
}

// Size samples from last to first, and zeros.
template <class Line, int Size>
Line load_reversed(const std::uint8_t* samples) {
    const auto four = [samples](int first) {
        return from32<Line>(static_cast<int>(__builtin_bswap32(load<std::uint32_t>(samples + first))));
    };
    return Size == 4 ? four(0) : unpack_low32(four(4), four(0));
}

// Row Y of the block is the start of the line `row<Y>()`. Whole registers are stored, as the distortion kernels are
// about to load them.
template <int Size>
void store_block(std::uint8_t* dst, auto row) {
    const auto rows = [&]<int... Y>(std::integer_sequence<int, Y...>) {
        return std::array{row.template operator()<Y>()...};
    }
    (std::make_integer_sequence<int, Size>());
    if constexpr (Size == 4) {
        store_low<16>(dst, low_halves(unpack_low32(rows[0], rows[1]), unpack_low32(rows[2], rows[3])));
    } else {
        for (int y = 0; y < Size; y += 2) store_low<16>(dst + y * Size, low_halves(rows[y], rows[y + 1]));
    }
}

// Byte i of `averaged` lies between samples i and i + 1 of an edge; byte i of `smoothed` is centred on sample i + 1.
template <class Line>
struct FilteredEdge {
    FilteredEdge(Line from_first, Line from_second, Line from_third)
        : averaged(average8(from_first, from_second)), smoothed(smooth(from_first, from_second, from_third)) {}

    Line averaged;
    Line smoothed;
};

// 2 x Size samples, of which the last repeats.
template <class Line, int Size>
FilteredEdge<Line> filter_top(const std::uint8_t* top) {
    const Line from_second = load<Line>(top + 1);
    return {load<Line>(top), from_second, splice<2 * Size - 2>(load<Line>(top + 2), from_second)};
}

// Up the left side, through the corner at index Size, and along the top.
template <class Line, int Size>
FilteredEdge<Line> filter_around_corner(const std::uint8_t* top, const std::uint8_t* left) {
    const Line upward = load_reversed<Line, Size>(left), from_corner = load<Line>(top - 1);
    const Line from_second = bit_or(shift_bytes_down<1>(upward), shift_bytes_up<Size - 1>(from_corner));
    return {bit_or(upward, shift_bytes_up<Size>(from_corner)), from_second, shift_bytes_down<1>(from_second)};
}

template <class Line, int Size>
[[gnu::flatten]] void diag_down_left(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* /*left*/) {
    const Line line = filter_top<Line, Size>(top).smoothed;
    store_block<Size>(dst, [&]<int Y>() { return shift_bytes_down<Y>(line); });
}

template <class Line, int Size>
[[gnu::flatten]] void diag_down_right(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    const Line line = filter_around_corner<Line, Size>(top, left).smoothed;
    store_block<Size>(dst, [&]<int Y>() { return shift_bytes_down<Size - 1 - Y>(line); });
}

// Each pair of rows moves right by one sample and takes in every second one of the left side.
template <class Line, int Size>
[[gnu::flatten]] void vertical_right(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    constexpr int kHalf = Size / 2;
    const FilteredEdge<Line> edge = filter_around_corner<Line, Size>(top, left);
    const Line even = splice<kHalf>(even_bytes(edge.smoothed), shift_bytes_down<kHalf>(edge.averaged));
    const Line odd =
        splice<kHalf>(even_bytes(shift_bytes_down<1>(edge.smoothed)), shift_bytes_down<kHalf>(edge.smoothed));
    store_block<Size>(dst, [&]<int Y>() { return shift_bytes_down<kHalf - (Y + 1) / 2>(Y % 2 == 0 ? even : odd); });
}

template <class Line, int Size>
[[gnu::flatten]] void vertical_left(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* /*left*/) {
    const FilteredEdge<Line> edge(load<Line>(top), load<Line>(top + 1), load<Line>(top + 2));
    store_block<Size>(dst,
                      [&]<int Y>() { return shift_bytes_down<Y / 2>(Y % 2 == 0 ? edge.averaged : edge.smoothed); });
}

// The two horizontal directions take Size averaged and smoothed samples in turn, and then `rest` from its byte Size.
template <class Line, int Size>
struct AlternatingLine {
    AlternatingLine(FilteredEdge<Line> edge, Line rest)
        : start(unpack_low8(edge.averaged, edge.smoothed)), end(splice<Size>(shift_bytes_down<Size>(start), rest)) {}

    template <int Offset>
    Line from() const {
        return shift_bytes_down<Offset % Size>(Offset < Size ? start : end);
    }

    Line start;
    Line end;  // from byte Size on
};

template <class Line, int Size>
[[gnu::flatten]] void horizontal_down(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    const FilteredEdge<Line> edge = filter_around_corner<Line, Size>(top, left);
    const AlternatingLine<Line, Size> line(edge, edge.smoothed);
    store_block<Size>(dst, [&]<int Y>() { return line.template from<2 * (Size - 1 - Y)>(); });
}

template <class Line, int Size>
[[gnu::flatten]] void horizontal_up(std::uint8_t* dst, const std::uint8_t* /*top*/, const std::uint8_t* left) {
    const Line last = splat8<Line>(left[Size - 1]);
    const Line edge = splice<Size>(load<Line>(left), last);
    const AlternatingLine<Line, Size> line({edge, shift_bytes_down<1>(edge), shift_bytes_down<2>(edge)}, last);
    store_block<Size>(dst, [&]<int Y>() { return line.template from<2 * Y>(); });
}

template <class Line, int Count>
void filter_edge(std::uint8_t* edge, bool corner_available) {
    const Line samples = load<Line>(edge);
    const Line before = bit_or(shift_bytes_up<1>(samples), from32<Line>(edge[corner_available ? -1 : 0]));
    const Line after = splice<Count - 1>(shift_bytes_down<1>(samples), samples);
    store_low<Count>(edge, smooth(before, samples, after));
}

template <class Line>
[[gnu::flatten]] void filter_refs(std::uint8_t* top, std::uint8_t* left, bool corner_available, bool top_available,
                                  bool left_available) {
    const std::uint8_t corner = filtered_corner(top, left, top_available, left_available);
    if (top_available) filter_edge<Line, 16>(top, corner_available);
    if (left_available) filter_edge<Line, 8>(left, corner_available);
    if (corner_available) top[-1] = left[-1] = corner;
}

template <class Line>
void vertical_16x16(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* /*left*/) {
    const Line row = load<Line>(top);
    for (int y = 0; y < kMbSize; ++y) store_low<kMbSize>(dst + y * kMbSize, row);
}

template <class V>
void fill_row(std::uint8_t* row, V samples) {
    for (int x = 0; x < kMbSize; x += kLaneBytes<V>) store(row + x, samples);
}

// All 16-bit lanes take the value of lane I, one of the first four.
template <int I, class V>
V spread16(V v) {
    if constexpr (kIsWide<V>) {
        return _mm_shuffle_epi32(unpack_low16(v, v), _MM_SHUFFLE(I, I, I, I));
    } else {
        return shuffle16<I, I, I, I>(v);
    }
}

template <class V>
void horizontal_16x16(std::uint8_t* dst, const std::uint8_t* /*top*/, const std::uint8_t* left) {
    for (int y = 0; y < kMbSize; y += 4) {
        const V four = load_low<V, 4>(left + y), doubled = unpack_low8(four, four);
        fill_row(dst + y * kMbSize, spread16<0>(doubled));
        fill_row(dst + (y + 1) * kMbSize, spread16<1>(doubled));
        fill_row(dst + (y + 2) * kMbSize, spread16<2>(doubled));
        fill_row(dst + (y + 3) * kMbSize, spread16<3>(doubled));
    }
}

template <class V>
void dc_16x16(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    V sums = zero_lanes<V>();
    for (int i = 0; i < kMbSize; i += kLaneBytes<V>) {
        sums = add32(sums, add32(sad8(load<V>(top + i), zero_lanes<V>()), sad8(load<V>(left + i), zero_lanes<V>())));
    }
    const V mean = splat8<V>((sum_sads(sums) + kMbSize) >> 5);
    for (int y = 0; y < kMbSize; ++y) fill_row(dst + y * kMbSize, mean);
}

// `first`, `first` + 1 and so on in 16-bit lanes.
template <class V>
V ramp(int first) {
    static constexpr std::array<std::int16_t, 8> kSteps = {0, 1, 2, 3, 4, 5, 6, 7};
    return add16(load<V>(kSteps.data()), splat16<V>(first));
}

template <class V, int Size>
int gradient(const std::uint8_t* edge) {
    constexpr int kCentre = IntraPlane<Size>::kCentre;
    V sums = zero_lanes<V>();
    for (int i = 0; i < Size; i += kLaneWords<V>) {
        sums = add32(sums, madd16(load_widened<V>(edge + i), ramp<V>(i - kCentre)));
    }
    return sum32(sums) - (kCentre + 1) * edge[-1];
}

template <class V, int Size>
[[gnu::flatten]] void plane(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    const IntraPlane<Size> slopes(top, left, gradient<V, Size>(top), gradient<V, Size>(left));
    const V step_x = splat16<V>(slopes.step_x), step_y = splat16<V>(slopes.step_y);

    // One value for each column; `take` hands out the block in raster order and moves its columns down a row.
    std::array<V, Size / kLaneWords<V>> values;
    for (int x = 0; x < Size; x += kLaneWords<V>) {
        values[x / kLaneWords<V>] = add16(splat16<V>(slopes.origin), mul_low16(ramp<V>(x), step_x));
    }
    const auto take = [&](int position) {
        V& value = values[position % Size / kLaneWords<V>];
        return shift_right16(std::exchange(value, add16(value, step_y)), slopes.kShift);
    };
#pragma GCC unroll 32
    for (int position = 0; position < Size * Size; position += kLaneBytes<V>) {
        const V first = take(position);
        store(dst + position, pack_unsigned16(first, take(position + kLaneWords<V>)));
    }
}

// The modes from diagonal down left on; the three before them are mere fills and stay plain.
template <class Line, int Size>
void fill_directional(std::array<IntraPredictor, 9>& modes) {
    constexpr std::array<IntraPredictor, 6> kDirectional = {diag_down_left<Line, Size>, diag_down_right<Line, Size>,
                                                            vertical_right<Line, Size>, horizontal_down<Line, Size>,
                                                            vertical_left<Line, Size>,  horizontal_up<Line, Size>};
    std::copy_backward(kDirectional.begin(), kDirectional.end(), modes.end());
}

template <class V, class Line>
void fill_table(KernelTable& table) {
    fill_directional<Line, 4>(table.intra_pred_4x4);
    fill_directional<Line, 8>(table.intra_pred_8x8);
    table.intra_pred_16x16 = {vertical_16x16<Line>, horizontal_16x16<V>, dc_16x16<V>, plane<V, kMbSize>};
    table.intra_pred_chroma.back() = plane<V, kMbChromaSize>;
    table.intra_pred_8x8_filter_refs = filter_refs<Line>;
}

}  // namespace trelvideo::intra_pred_lanes
