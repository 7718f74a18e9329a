/*
 * An integer 8x8 transform and its inverse, built from additions, shifts and small
 * multiplications. The forward direction transforms the columns of samples first, then runs across
 * them and evens out the scale; the inverse undoes the horizontal pass first and clips at the end.
 * Coefficients are stored transposed, so one vertical frequency is a line with step 8. The scaling
 * of the two directions is matched: a change to a gain or a final shift on one side needs its
 * counterpart on the other.
 */
#include "kernels/analysis_transform.h"

#include "core/arithmetic.h"

namespace trelvideo {
namespace {

using Line = std::array<int, 8>;

// Evens out the norms of the basis functions for one vertical frequency.
struct Normalisation {
    // A value x becomes x + gain x / 65536.
    int gain_0_4;
    int gain_1_5;
    int gain_2_6;
    int gain_3_7;
    int dc_offset;  // added to output 0 before its gain applies

    std::array<int, 10> rounding;  // added before each of the pass's shifts in turn
};

// By vertical frequency modulo 4.
constexpr std::array<Normalisation, 4> analysis_norm_table = {{
    {12138, -13934, -14464, -13933, -19, {2, 1, 1, 1, -1, 2, 0, 0, 5, -2}},
    {11867, -14113, -14640, -14112, -6, {2, 2, 1, 2, 0, 2, 0, 1, 2, 0}},
    {11072, -14640, -15165, -14641, -11, {1, 2, 2, 3, 0, 1, 1, 2, 0, -3}},
    {11868, -14112, -14640, -14113, -7, {2, 1, 1, 1, -1, 1, 1, 0, 5, -2}},
}};

// Sums of mirrored samples feed the even outputs, their differences the odd ones. Eight samples of
// 100 give a = b = 400 and so {1200, 0, 0, 0, 0, 0, 0, 0}. Output 0 is at most 3060 for 8-bit
// input.
Line forward_vertical(const Line& x) {
    const int s07 = x[0] + x[7], s34 = x[3] + x[4], s16 = x[1] + x[6], s25 = x[2] + x[5];
    const int d07 = x[0] - x[7], d43 = x[4] - x[3], d61 = x[6] - x[1], d25 = x[2] - x[5];
    const int a = s07 + s34, b = s16 + s25, c = s25 - s16, e = s07 - s34;
    const int p = 2 * (d25 + d61) - 3 * d43, q = 3 * (d25 + d61) + 4 * d43;
    const int r = 3 * d07 - 2 * (d25 - d61), s = 3 * (d25 - d61) + 4 * d07;
    return {(3 * (a + b) + 1) >> 1, (4 * s - q + 4) >> 3,     (8 * e - 3 * c + 2) >> 2, (5 * r - 3 * p + 4) >> 3,
            (3 * (a - b) + 1) >> 1, (3 * r + 5 * p + 4) >> 3, (8 * c + 3 * e + 2) >> 2, (s + 4 * q + 4) >> 3};
}

// The offset enters only the product with the gain. For 9600 with gain 12138 and offset -19 the
// product adds 1774, and (9600 + 1774 + 8) >> 4 is 711.
constexpr int normalise(int value, int gain, int offset = 0) {
    return (value + (gain * (value + offset) >> 16) + 8) >> 4;
}

// The same basis as forward_vertical, factored into shifts: e2, for instance, is again 2(s07 -
// s34) - 3c/4. Outputs 0 and 4 lack the factor 1.5 that they have there, which is why their gain
// is positive and the others negative.
Line forward_horizontal(const Line& u, const Normalisation& norm) {
    const auto& round = norm.rounding;
    const int s07 = u[0] + u[7], s34 = u[3] + u[4], s16 = u[1] + u[6], s25 = u[2] + u[5];
    const int outer = s07 + s34, inner = s25 + s16, c = s25 - s16, f = s34 - s07;
    const int e2 = ((c + round[0]) >> 2) - 2 * f - c, e6 = ((f + round[1]) >> 2) + 2 * c - f;

    const int d07 = u[0] - u[7], d43 = u[4] - u[3], d16 = u[1] - u[6], d25 = u[2] - u[5];
    const int a = d25 + d16, b = d25 - d16;
    const int w = b - ((d43 + round[2]) >> 1) - d43, z = b - ((b + round[3]) >> 2) + d43;
    const int m = ((d07 + round[4]) >> 1) - a + d07, k = a - ((a + round[5]) >> 2) + d07;
    const int o1 = 2 * k - ((z + round[6]) >> 1), o7 = ((k + round[7]) >> 1) + 2 * z;
    const int o3 = ((m + w + round[8]) >> 2) - w + m, o5 = m - ((m - w + round[9]) >> 2) + w;

    return {normalise(outer + inner, norm.gain_0_4, norm.dc_offset),
            normalise(o1, norm.gain_1_5),
            normalise(e2, norm.gain_2_6),
            normalise(o3, norm.gain_3_7),
            normalise(outer - inner, norm.gain_0_4),
            normalise(o5, norm.gain_1_5),
            normalise(e6, norm.gain_2_6),
            normalise(o7, norm.gain_3_7)};
}

// Completes an inverse pass: adds the even frequencies, in multiples of `unit`, to the odd ones' share of each sample.
Line inverse_line(const Line& c, const std::array<int, 4>& odd, int unit, int shift) {
    const int sum = 6 * (c[0] + c[4]), difference = 6 * (c[0] - c[4]);
    const int outer = 8 * c[2] + 3 * c[6], inner = 3 * c[2] - 8 * c[6];
    // The even part is the same for a sample and its mirror image; the odd part changes sign. Four
    // sums therefore serve all eight samples.
    const std::array<int, 4> even = {sum + outer, difference + inner, difference - inner, sum - outer};
    Line samples;
    for (int i = 0; i < 4; ++i) {
        // Half the divisor is added once and serves both mirrored samples.
        const int rounded = unit * even[i] + (1 << (shift - 1));
        samples[i] = (rounded + odd[i]) >> shift;
        samples[7 - i] = (rounded - odd[i]) >> shift;
    }
    return samples;
}

Line inverse_horizontal(const Line& c) {
    const std::array<int, 4> odd = {
        16 * c[1] + 15 * c[3] + 9 * c[5] + 4 * c[7], 15 * c[1] - 4 * c[3] - 16 * c[5] - 9 * c[7],
        9 * c[1] - 16 * c[3] + 4 * c[5] + 15 * c[7], 4 * c[1] - 9 * c[3] + 15 * c[5] - 16 * c[7]};
    return inverse_line(c, odd, 2, 3);
}

Line inverse_vertical(const Line& c) {
    // The weights are half of 16, 15, 9 and 4 in the horizontal pass. Halves such as 7.5 are made
    // as 7 c[1] plus a share of h17, or as -5 c[7] plus that share for -4.5.
    const int h17 = (c[1] + c[7]) >> 1, h35 = (c[3] + c[5]) >> 1;
    const std::array<int, 4> odd = {
        8 * c[1] + 7 * c[3] + 4 * c[5] + 2 * c[7] + h35, 7 * c[1] - 2 * c[3] - 8 * c[5] - 5 * c[7] + h17,
        4 * c[1] - 8 * c[3] + 2 * c[5] + 7 * c[7] + h17, 2 * c[1] - 5 * c[3] + 7 * c[5] - 8 * c[7] + h35};
    return inverse_line(c, odd, 1, 6);
}

template <class T>
Line read_line(const T* first, Stride step) {
    Line line;
    for (int i = 0; i < 8; ++i) line[i] = first[i * step];
    return line;
}

void write_line(std::int16_t* first, Stride step, const Line& line) {
    for (int i = 0; i < 8; ++i) first[i * step] = static_cast<std::int16_t>(line[i]);
}

void analysis_transform_8x8_forward_c(const std::uint8_t* src, std::int16_t* coefficients, Stride stride) {
    // Column x goes to elements 8x to 8x + 7, which transposes the block.
    for (int x = 0; x < 8; ++x) write_line(coefficients + 8 * x, 1, forward_vertical(read_line(src + x, stride)));
    for (int v = 0; v < 8; ++v) {
        // Works in place, as read_line has copied the whole line before write_line overwrites it.
        // A flat block of 100 ends with 711 at position 0 and zeros elsewhere.
        write_line(coefficients + v, 8, forward_horizontal(read_line(coefficients + v, 8), analysis_norm_table[v % 4]));
    }
}

void analysis_transform_8x8_inverse_c(std::uint8_t* dst, const std::int16_t* coefficients, Stride stride) {
    // A separate buffer, since the coefficients are const.
    std::array<std::int16_t, 64> columns;
    for (int v = 0; v < 8; ++v) write_line(&columns[v], 8, inverse_horizontal(read_line(coefficients + v, 8)));
    for (int x = 0; x < 8; ++x) {
        const Line column = inverse_vertical(read_line(&columns[8 * x], 1));
        // Rounding or altered coefficients can take a sample outside 0 to 255. The 711 of the flat
        // block becomes 1067 after the horizontal pass and (6 * 1067 + 32) >> 6 = 100 here.
        for (int y = 0; y < 8; ++y) dst[x + y * stride] = clip_sample(column[y]);
    }
}

}  // namespace

void init_analysis_transform_kernels(KernelTable& table) {
    table.analysis_transform_8x8_forward = analysis_transform_8x8_forward_c;
    table.analysis_transform_8x8_inverse = analysis_transform_8x8_inverse_c;
}

}  // namespace trelvideo
