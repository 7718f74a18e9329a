/*
 * Computes kernel results one sample at a time and gathers them in a KernelTable. Nearly
 * everything rests on sum and fill, which walk a rectangle row by row and ask a lambda for each
 * term or sample. Templates fix widths, modes and indices at compile time, and row_of turns one
 * template into an array of table entries. The order of the entries in make_definition_table
 * decides which index selects which function.
 */
#include "kernels/kernel_definitions.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace trelvideo {
namespace {

using Samples = const std::uint8_t*;

int clip1(int value) {
    return std::clamp(value, 0, 255);
}

// Rounds halves up, so f2(1, 2) is 2. As f2(a, a) is a, the two-source functions below also serve
// for a single source.
int f2(int a, int b) {
    return (a + b + 1) >> 1;
}

int f3(int a, int b, int c) {
    return (a + 2 * b + c + 2) >> 2;
}

int sum(int width, int height, auto term) {
    int total = 0;
    for (int i = 0; i < width * height; ++i) total += term(i % width, i / width);
    return total;
}

// Each sample is stored before the next is computed. The lambda may read its own position in dst,
// as in weight_block, but one that needs neighbours has to work from a copy.
void fill(std::uint8_t* dst, Stride stride, int width, int height, auto sample) {
    for (int i = 0; i < width * height; ++i) {
        dst[i / width * stride + i % width] = static_cast<std::uint8_t>(sample(i % width, i / width));
    }
}

// {make<0>(), make<1>(), ...}
template <int Count>
auto row_of(auto make) {
    return [&]<int... I>(std::integer_sequence<int, I...>) {
        return std::array{make.template operator()<I>()...};
    }
    (std::make_integer_sequence<int, Count>());
}

enum Measure { kSad, kSsd, kSatd };

int measure(Measure kind, int width, int height, auto difference) {
    static constexpr int kCore[4][4] = {{1, 1, 1, 1}, {2, 1, -1, -2}, {1, -1, -1, 1}, {1, -2, 2, -1}};
    return sum(width, height, [&](int x, int y) {
        if (kind == kSad) return std::abs(difference(x, y));
        if (kind == kSsd) return difference(x, y) * difference(x, y);
        // Here (x, y) selects one coefficient of the 4x4 block it lies in, so the outer sum adds
        // up the magnitudes of the coefficients. They are not scaled: a difference of 1 all over a
        // 4x4 block gives 16 from the first coefficient and 0 from the rest.
        return std::abs(sum(4, 4, [&](int i, int j) {
            return kCore[y % 4][j] * difference(x / 4 * 4 + i, y / 4 * 4 + j) * kCore[x % 4][i];
        }));
    });
}

template <Measure Kind, int Width>
int distortion(Samples cur, Samples ref1, Samples ref2, Stride cur_stride, Stride stride, int height) {
    return measure(Kind, Width, height, [=](int x, int y) {
        return cur[y * cur_stride + x] - f2(ref1[y * stride + x], ref2[y * stride + x]);
    });
}

template <Measure Kind>
DistortionRow distortion_row() {
    return row_of<3>([]<int I>() {
        constexpr int kWidth = 4 << I;
        return DistortionKernels{
            [](Samples a, Samples b) { return distortion<Kind, kWidth>(a, b, b, kWidth, kWidth, kWidth); },
            [](Samples a, Samples b, Stride s, Stride t, int h) { return distortion<Kind, kWidth>(a, b, b, s, t, h); },
            distortion<Kind, kWidth>};
    });
}

template <int Width, int Height>
int me_sad(Samples cur, Samples ref, Stride stride, std::uint16_t* parts) {
    // The smaller sizes never touch parts, which is why nullptr will do for them. Quarter 3 starts
    // at x = 3 % 2 * 8 = 8 and y = 3 / 2 * 8 = 8. Half a block sums to at most 128 * 255 = 32640,
    // which fits 16 bits.
    if constexpr (Width == 16 && Height == 16) {
        const auto sad = [=](auto measure, int x, int y) {
            return static_cast<std::uint16_t>(measure(cur + y * 16 + x, ref + y * stride + x, stride, nullptr));
        };
        for (int i = 0; i < 4; ++i) parts[kPartQuarters + i] = sad(me_sad<8, 8>, i % 2 * 8, i / 2 * 8);
        for (int i = 0; i < 2; ++i) parts[kPartColumns + i] = sad(me_sad<8, 16>, 8 * i, 0);
        for (int i = 0; i < 2; ++i) parts[kPartRows + i] = sad(me_sad<16, 8>, 0, 8 * i);
    }
    return distortion<kSad, Width>(cur, ref, ref, 16, stride, Height);
}

template <int Size>
int mad(Samples block) {
    return sum(16, 16, [=](int x, int y) {
        Samples corner = block + y / Size * Size * 16 + x / Size * Size;
        const int mean = sum(Size, Size, [=](int i, int j) { return corner[j * 16 + i]; }) / (Size * Size);
        return std::abs(block[y * 16 + x] - mean);
    });
}

template <int Width>
void average(std::uint8_t* dst, Samples a, Samples b, Stride dst_stride, Stride stride, int height) {
    fill(dst, dst_stride, Width, height, [=](int x, int y) { return f2(a[y * stride + x], b[y * stride + x]); });
}

template <int Width>
constexpr CopyKernels kCopies = {
    [](std::uint8_t* dst, Samples src) { average<Width>(dst, src, src, Width, Width, Width); },
    [](std::uint8_t* dst, Samples src, Stride s, Stride t, int h) { average<Width>(dst, src, src, s, t, h); },
    average<Width>};

// The offset is added after the shift, and the clip comes last: sample 100 with weight 48,
// rounding 16, shift 5 and offset -10 gives 4816 >> 5 = 150, then 140.
int weighted(int sample, const SampleWeight& w) {
    return clip1(((sample * w.weight + w.rounding) >> w.shift) + w.offset);
}

template <int Width>
void weight_block(std::uint8_t* block, int height, Stride stride, const SampleWeight& weight) {
    fill(block, stride, Width, height, [&](int x, int y) { return weighted(block[y * stride + x], weight); });
}

// Vertical right; horizontal down is the same with x and y, top and left exchanged.
int vertical_right(int x, int y, Samples t, Samples l) {
    // Index -1 of both t and l must hold the corner sample: at x = 0, y = 2 the last branch reads
    // l[1], l[0] and l[-1].
    const int z = 2 * x - y, k = x - (y >> 1);
    if (z >= 0) return z % 2 == 0 ? f2(t[k - 1], t[k]) : f3(t[k - 2], t[k - 1], t[k]);
    return z == -1 ? f3(l[0], t[-1], t[0]) : f3(l[y - 2 * x - 1], l[y - 2 * x - 2], l[y - 2 * x - 3]);
}

int horizontal_up(int n, int x, int y, Samples l) {
    const int z = x + 2 * y, k = y + (x >> 1);
    // Past the lower end of the left edge its last sample is repeated. For n = 4 that begins at z
    // = 5, where l[3] counts three times.
    if (z >= 2 * n - 3) return z == 2 * n - 3 ? (l[n - 2] + 3 * l[n - 1] + 2) >> 2 : l[n - 1];
    return z % 2 == 0 ? f2(l[k], l[k + 1]) : f3(l[k], l[k + 1], l[k + 2]);
}

int plane(int n, int x, int y, Samples t, Samples l) {
    const auto slope = [n](Samples p) {
        // The last term pairs p[n - 1] with the corner p[-1]. Flat edges of value v have slope 0
        // and predict (32 * v + 16) >> 5 = v.
        const int gradient = sum(n / 2, 1, [=](int i, int) { return (i + 1) * (p[n / 2 + i] - p[n / 2 - 2 - i]); });
        return ((n == 16 ? 5 : 34) * gradient + 32) >> 6;
    };
    return clip1((16 * (l[n - 1] + t[n - 1]) + slope(t) * (x - n / 2 + 1) + slope(l) * (y - n / 2 + 1) + 16) >> 5);
}

// Modes 0 to 8 are those of Intra4x4 and Intra8x8.
constexpr int kPlane = 9;
constexpr int kChromaDc = 10;

int intra_sample(int mode, int n, int x, int y, Samples t, Samples l) {
    const int k = x + (y >> 1);
    switch (mode) {
        case 0: return t[x];
        case 1: return l[y];
        case 2: return (sum(n, 1, [=](int i, int) { return t[i] + l[i]; }) + n) / (2 * n);
        // Needs 2 * n samples above the block. The bottom right sample would want one more and
        // repeats the last instead: for n = 4 it is f3(t[6], t[7], t[7]).
        case 3: return f3(t[x + y], t[x + y + 1], t[x + y == 2 * n - 2 ? x + y + 1 : x + y + 2]);
        case 4:
            if (x == y) return f3(t[0], t[-1], l[0]);
            return x > y ? f3(t[x - y - 2], t[x - y - 1], t[x - y]) : f3(l[y - x - 2], l[y - x - 1], l[y - x]);
        case 5: return vertical_right(x, y, t, l);
        case 6: return vertical_right(y, x, l, t);
        case 7: return y % 2 == 0 ? f2(t[k], t[k + 1]) : f3(t[k], t[k + 1], t[k + 2]);
        case 8: return horizontal_up(n, x, y, l);
        case kPlane: return plane(n, x, y, t, l);
        // For kChromaDc t and l are not edges but hold two finished DC values each: t[0] and t[1]
        // for the upper 4x4 blocks, l[0] and l[1] for the lower ones.
        default: return y < 4 ? t[x / 4] : l[x / 4];
    }
}

template <int Size, int Mode>
void intra(std::uint8_t* dst, Samples top, Samples left) {
    fill(dst, Size, Size, Size, [=](int x, int y) { return intra_sample(Mode, Size, x, y, top, left); });
}

void filter_refs(std::uint8_t* top, std::uint8_t* left, bool has_corner, bool has_top, bool has_left) {
    // Read before either edge changes, because the corner is filtered from unfiltered neighbours:
    // c = 100, t0 = 60 and l0 = 80 give (60 + 200 + 80 + 2) >> 2 = 85.
    const int c = top[-1], t0 = top[0], l0 = left[0];
    const auto filter = [=](std::uint8_t* edge, int count) {
        std::array<int, 16> p{};
        std::copy_n(edge, count, p.begin());
        fill(edge, 0, count, 1, [&](int i, int) {
            if (i == 0) return has_corner ? f3(c, p[0], p[1]) : (3 * p[0] + p[1] + 2) >> 2;
            return i == count - 1 ? (p[i - 1] + 3 * p[i] + 2) >> 2 : f3(p[i - 1], p[i], p[i + 1]);
        });
    };
    if (has_top) filter(top, 16);
    if (has_left) filter(left, 8);
    if (!has_corner || !(has_top || has_left)) return;
    const int corner = has_top && has_left ? f3(t0, c, l0) : (3 * c + (has_top ? t0 : l0) + 2) >> 2;
    top[-1] = left[-1] = static_cast<std::uint8_t>(corner);
}

// The full or half sample at (x, y) in half-sample units, neither negative.
int half_grid_sample(Samples origin, Stride stride, int x, int y) {
    // The six taps add up to 32, the same gain as the single tap, so the total gain is 1024 for
    // full and half samples alike and one rounding by 512 serves both.
    static constexpr int kFilters[2][6] = {{0, 0, 32, 0, 0, 0}, {1, -5, 20, 20, -5, 1}};
    const int filtered = sum(6, 6, [=](int i, int j) {
        const int tap = kFilters[x % 2][i] * kFilters[y % 2][j];
        return tap == 0 ? 0 : tap * origin[(y / 2 + j - 2) * stride + x / 2 + i - 2];
    });
    return clip1((filtered + 512) >> 10);
}

int quarter_sample(Samples at, Stride stride, int dx, int dy) {
    const auto half = [=](int x, int y) { return half_grid_sample(at, stride, x, y); };
    // With both offsets odd, (3, 1) averages half(1, 0) and half(2, 1). Other positions average
    // the half-grid points on either side; if both offsets are even, these are the same point.
    if (dx % 2 == 1 && dy % 2 == 1) return f2(half(1, dy - 1), half(dx - 1, 1));
    return f2(half(dx / 2, dy / 2), half((dx + 1) / 2, (dy + 1) / 2));
}

template <int Index>
void mc_luma8(std::uint8_t* dst, Samples src, int height, Stride stride, bool x_flag, bool y_flag) {
    // Index is 3 * row + column in quarter samples. A flag turns 1 into 3 and does nothing to 0 or
    // 2: index 4 with only x_flag set means dx = 3, dy = 1.
    const int dx = Index % 3 == 1 && x_flag ? 3 : Index % 3, dy = Index / 3 == 1 && y_flag ? 3 : Index / 3;
    fill(dst, 16, 8, height, [=](int x, int y) { return quarter_sample(src + y * stride + x, stride, dx, dy); });
}

void halfpel_planes(Samples src, std::uint8_t* out, int width, int height, Stride stride) {
    for (int plane = 0; plane < 4; ++plane) {
        // The planes lie side by side, 32 bytes apart in rows of 128. Output row r belongs to
        // source row r - 3 in each plane, so the vertically interpolated ones, which cover rows -1
        // to height - 1, start at row 2.
        const int first_row = plane < 2 ? 0 : 2, rows = plane < 2 ? height + 6 : height + 1;
        fill(out + first_row * 128 + plane * 32, 128, width + 2, rows, [=](int x, int y) {
            return half_grid_sample(src + (first_row + y - 3) * stride + x - 1, stride, plane % 2, plane / 2);
        });
    }
}

template <int Width>
void mc_chroma(std::uint8_t* dst, Samples src, int height, Stride stride, int dx, int dy) {
    fill(dst, 8, Width, height, [=](int x, int y) {
        // The sample to the right and the row below are read even where their weight is 0, so src
        // needs one column and one row more than the block.
        Samples a = src + y * stride + x, c = a + stride;
        return ((8 - dx) * (8 - dy) * a[0] + dx * (8 - dy) * a[1] + (8 - dx) * dy * c[0] + dx * dy * c[1] + 32) >> 6;
    });
}

}  // namespace

KernelTable make_definition_table() {
    KernelTable table{};
    table.sad = distortion_row<kSad>();
    table.ssd = distortion_row<kSsd>();
    table.satd = distortion_row<kSatd>();
    table.me_sad = {me_sad<8, 8>, me_sad<8, 16>, me_sad<16, 8>, me_sad<16, 16>};
    table.mad_16x16 = {mad<4>, mad<8>, mad<16>};
    table.row_abs_dev = [](Samples row, int centre, int count) {
        return sum(count, 1, [=](int x, int) { return std::abs(row[x] - centre); });
    };

    table.copy_avg = {kCopies<4>, kCopies<8>, kCopies<16>};
    table.weight_block = {weight_block<4>, weight_block<8>, weight_block<16>};
    table.row_weight = [](Samples src, std::uint8_t* dst, const SampleWeight& weight, int count) {
        fill(dst, 0, count, 1, [&](int x, int) { return weighted(src[x], weight); });
    };
    table.fast_copy = [](std::uint8_t* dst, Samples src, std::size_t count) { std::copy_n(src, count, dst); };

    table.intra_pred_4x4 = row_of<9>([]<int Mode>() { return &intra<4, Mode>; });
    table.intra_pred_8x8 = row_of<9>([]<int Mode>() { return &intra<8, Mode>; });
    table.intra_pred_16x16 = {intra<16, 0>, intra<16, 1>, intra<16, 2>, intra<16, kPlane>};
    // DC and vertical change places against the 16x16 row above: the order here is DC, horizontal,
    // vertical, plane.
    table.intra_pred_chroma = {intra<8, kChromaDc>, intra<8, 1>, intra<8, 0>, intra<8, kPlane>};
    table.intra_pred_8x8_filter_refs = filter_refs;

    table.halfpel_planes = halfpel_planes;
    table.mc_luma8 = row_of<9>([]<int Index>() { return &mc_luma8<Index>; });
    table.mc_chroma = {mc_chroma<2>, mc_chroma<4>, mc_chroma<8>};
    return table;
}

}  // namespace trelvideo
