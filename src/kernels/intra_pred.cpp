/*
 * Builds the H.264 intra predictions for blocks of 4, 8 and 16 samples and for chroma, and smooths
 * the neighbours of 8x8 blocks. Predictors write a packed block whose stride is its size, from
 * `top` and `left`, whose index -1 is the corner. The directional ones filter the edge into one or
 * two short lines and copy each row from a shifted place in them. The init function installs these
 * kernels before the vector steps may replace them.
 */
#include "kernels/intra_pred.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/arithmetic.h"

namespace trelvideo {
namespace {

template <int Count>
using Line = std::array<std::uint8_t, Count>;

std::uint8_t average_sample(int a, int b) {
    return static_cast<std::uint8_t>((a + b + 1) >> 1);
}

// Along a direction every row repeats the one before, shifted: `row_start(y)` points into a line of filtered samples.
template <int Size>
void copy_rows(std::uint8_t* dst, auto row_start) {
    for (int y = 0; y < Size; ++y) std::memcpy(dst + y * Size, row_start(y), Size);
}

template <int Size>
void vertical_c(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* /*left*/) {
    Line<Size> row;
    std::copy_n(top, Size, row.begin());
    copy_rows<Size>(dst, [&](int) { return row.data(); });
}

template <int Size>
void horizontal_c(std::uint8_t* dst, const std::uint8_t* /*top*/, const std::uint8_t* left) {
    for (int y = 0; y < Size; ++y) std::memset(dst + y * Size, left[y], Size);
}

template <int Size>
void dc_c(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    // Adding Size, half the divisor, rounds to nearest: for Size 4, a top of 10s and a left of 20s
    // sum to 120, and 124 / 8 gives 15.
    const int sum = std::accumulate(top, top + Size, 0) + std::accumulate(left, left + Size, 0);
    std::memset(dst, (sum + Size) / (2 * Size), Size * Size);
}

void chroma_dc_fill_c(std::uint8_t* dst, const std::uint8_t* upper, const std::uint8_t* lower) {
    const auto make_row = [](const std::uint8_t* values) {
        return Line<8>{values[0], values[0], values[0], values[0], values[1], values[1], values[1], values[1]};
    };
    const std::array rows = {make_row(upper), make_row(lower)};
    copy_rows<8>(dst, [&](int y) { return rows[y / 4].data(); });
}

template <int Size>
int gradient(const std::uint8_t* edge) {
    constexpr int kCentre = IntraPlane<Size>::kCentre;
    int sum = 0;
    // Pairs mirrored about kCentre are weighted by their distance from it. A flat edge gives 0;
    // one that rises by 1 per sample gives 2 * (1 + 4 + 9 + 16) = 60 for Size 8.
    for (int i = 1; i <= Size / 2; ++i) sum += i * (edge[kCentre + i] - edge[kCentre - i]);
    return sum;
}

template <int Size>
void plane_c(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    const IntraPlane<Size> plane(top, left, gradient<Size>(top), gradient<Size>(left));
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            dst[y * Size + x] = clip_sample((plane.origin + x * plane.step_x + y * plane.step_y) >> plane.kShift);
        }
    }
}

// The two filters along an edge, given as a function from index to sample: between i and i + 1, and centred on i + 1.
std::uint8_t averaged(auto edge, int i) {
    return average_sample(edge(i), edge(i + 1));
}

std::uint8_t smoothed(auto edge, int i) {
    return smooth_sample(edge(i), edge(i + 1), edge(i + 2));
}

// `Count` samples, of which the last repeats.
template <int Count>
auto extended_edge(const std::uint8_t* samples) {
    return [samples](int i) { return samples[std::min(i, Count - 1)]; };
}

// Up the left side, through the corner at index Size, and along the top.
template <int Size>
auto corner_edge(const std::uint8_t* top, const std::uint8_t* left) {
    // For Size 4, indices 0 to 3 are left[3] to left[0], 4 is top[-1] and 5 onwards is top[0]
    // onwards.
    return [top, left](int i) { return i < Size ? left[Size - 1 - i] : top[i - Size - 1]; };
}

template <int Count>
Line<Count> make_line(auto sample_at) {
    Line<Count> line;
#pragma GCC unroll 32
    for (int i = 0; i < Count; ++i) line[i] = sample_at(i);
    return line;
}

template <int Size>
void diag_down_left_c(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* /*left*/) {
    // Sample (x, y) is line[x + y]. This reads 2 * Size samples of `top`, so those above and to
    // the right must be filled in; only the last filter needs the repeated one.
    const auto line = make_line<2 * Size - 1>([&](int i) { return smoothed(extended_edge<2 * Size>(top), i); });
    copy_rows<Size>(dst, [&](int y) { return &line[y]; });
}

template <int Size>
void diag_down_right_c(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    // The main diagonal takes line[Size - 1], which is centred on the corner; each row further
    // down starts one sample nearer the bottom of the left side.
    const auto line = make_line<2 * Size - 1>([&](int i) { return smoothed(corner_edge<Size>(top, left), i); });
    copy_rows<Size>(dst, [&](int y) { return &line[Size - 1 - y]; });
}

// Each pair of rows moves right by one sample and takes in every second one of the left side.
template <int Size>
void vertical_right_c(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    constexpr int kLead = Size / 2 - 1;
    const auto edge = corner_edge<Size>(top, left);
    // The first kLead entries come from the left side and enter as rows move right. For Size 4,
    // row 0 starts at even[1], the average of corner and top[0], and row 2 at even[0], smoothed
    // from left[1], left[0] and the corner.
    const auto even = make_line<kLead + Size>(
        [&](int i) { return i < kLead ? smoothed(edge, 2 * i + 2) : averaged(edge, i - kLead + Size); });
    const auto odd =
        make_line<kLead + Size>([&](int i) { return smoothed(edge, i < kLead ? 2 * i + 1 : i - kLead + Size - 1); });
    copy_rows<Size>(dst, [&](int y) { return &(y % 2 == 0 ? even : odd)[kLead - y / 2]; });
}

std::uint8_t averaged_and_smoothed_in_turn(auto edge, int i) {
    return i % 2 == 0 ? averaged(edge, i / 2) : smoothed(edge, i / 2);
}

template <int Size>
void horizontal_down_c(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* left) {
    const auto edge = corner_edge<Size>(top, left);
    // Two entries cover one step along the left side, so each row starts two entries before the
    // row above. Past index 2 * Size - 1 the line runs along the top, with smoothed samples only.
    const auto line = make_line<3 * Size - 2>(
        [&](int i) { return i < 2 * Size ? averaged_and_smoothed_in_turn(edge, i) : smoothed(edge, i - Size); });
    copy_rows<Size>(dst, [&](int y) { return &line[2 * (Size - 1 - y)]; });
}

template <int Size>
void vertical_left_c(std::uint8_t* dst, const std::uint8_t* top, const std::uint8_t* /*left*/) {
    // The last row starts at Size / 2 - 1 and takes Size samples.
    constexpr int kLength = Size + Size / 2 - 1;
    const auto edge = extended_edge<2 * Size>(top);
    const auto even = make_line<kLength>([&](int i) { return averaged(edge, i); });
    const auto odd = make_line<kLength>([&](int i) { return smoothed(edge, i); });
    copy_rows<Size>(dst, [&](int y) { return &(y % 2 == 0 ? even : odd)[y / 2]; });
}

template <int Size>
void horizontal_up_c(std::uint8_t* dst, const std::uint8_t* /*top*/, const std::uint8_t* left) {
    const auto edge = extended_edge<Size>(left);
    // Once the index passes the end of the left side, both filters see only its last sample, so
    // the lower right of the block becomes flat.
    const auto line = make_line<3 * Size - 2>([&](int i) { return averaged_and_smoothed_in_turn(edge, i); });
    copy_rows<Size>(dst, [&](int y) { return &line[2 * y]; });
}

// The order is that of the H.264 prediction mode numbers, as in the tables set below.
template <int Size>
constexpr std::array<IntraPredictor, 9> kBlockPredictors = {
    vertical_c<Size>,        horizontal_c<Size>,      dc_c<Size>,
    diag_down_left_c<Size>,  diag_down_right_c<Size>, vertical_right_c<Size>,
    horizontal_down_c<Size>, vertical_left_c<Size>,   horizontal_up_c<Size>};

template <int Count>
void filter_edge(std::uint8_t* edge, bool corner_available) {
    // The edge is filtered in place, so `before` keeps the unfiltered neighbour that the previous
    // step has overwritten. Without a corner, the first sample stands in for it.
    int before = edge[corner_available ? -1 : 0];
    for (int i = 0; i < Count; ++i) {
        const int sample = edge[i];
        edge[i] = smooth_sample(before, sample, edge[std::min(i + 1, Count - 1)]);
        before = sample;
    }
}

void filter_refs_c(std::uint8_t* top, std::uint8_t* left, bool corner_available, bool top_available,
                   bool left_available) {
    // The corner is computed before the edges change and stored after them, because its filter
    // needs unfiltered samples and filter_edge() reads the unfiltered corner at index -1.
    const std::uint8_t corner = filtered_corner(top, left, top_available, left_available);
    if (top_available) filter_edge<16>(top, corner_available);
    if (left_available) filter_edge<8>(left, corner_available);
    if (corner_available) top[-1] = left[-1] = corner;
}

}  // namespace

void init_intra_pred_kernels(KernelTable& table) {
    table.intra_pred_4x4 = kBlockPredictors<4>;
    table.intra_pred_8x8 = kBlockPredictors<8>;
    table.intra_pred_16x16 = {vertical_c<16>, horizontal_c<16>, dc_c<16>, plane_c<16>};
    // Chroma numbers its modes differently from 16x16 luma: DC comes first and vertical third.
    table.intra_pred_chroma = {chroma_dc_fill_c, horizontal_c<8>, vertical_c<8>, plane_c<8>};
    table.intra_pred_8x8_filter_refs = filter_refs_c;
    if (table.cpu_flags & kCpuIntegerSse) init_intra_pred_kernels_isse(table);
    if (table.cpu_flags & kCpuSse2) init_intra_pred_kernels_sse2(table);
}

}  // namespace trelvideo
