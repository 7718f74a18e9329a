#pragma once

#include <array>

// The one-dimensional passes of the residual transforms, over plain integers or over the lanes of a register.

namespace trelvideo {

// The inverse transforms leave the residual scaled by 64.
inline constexpr int kResidualShift = 6;
inline constexpr int kResidualRounding = 1 << (kResidualShift - 1);

template <class T>
constexpr T three_halves(T value) {
    return value + (value >> 1);
}

struct ForwardPass {
    template <class T>
    constexpr std::array<T, 4> operator()(const std::array<T, 4>& x) const {
        const T outer_sum = x[0] + x[3], outer_difference = x[0] - x[3];
        const T inner_sum = x[1] + x[2], inner_difference = x[1] - x[2];
        return {outer_sum + inner_sum, outer_difference + outer_difference + inner_difference, outer_sum - inner_sum,
                outer_difference - inner_difference - inner_difference};
    }

    template <class T>
    constexpr std::array<T, 8> operator()(const std::array<T, 8>& x) const {
        const T a0 = x[0] + x[7], a1 = x[1] + x[6], a2 = x[2] + x[5], a3 = x[3] + x[4];
        const T a4 = x[0] - x[7], a5 = x[1] - x[6], a6 = x[2] - x[5], a7 = x[3] - x[4];
        const T b0 = a0 + a3, b1 = a1 + a2, b2 = a0 - a3, b3 = a1 - a2;
        const T b4 = a5 + a6 + three_halves(a4), b5 = a4 - a7 - three_halves(a6);
        const T b6 = a4 + a7 - three_halves(a5), b7 = a5 - a6 + three_halves(a7);
        return {b0 + b1, b4 + (b7 >> 2), b2 + (b3 >> 1), b5 + (b6 >> 2),
                b0 - b1, b6 - (b5 >> 2), (b2 >> 1) - b3, (b4 >> 2) - b7};
    }
};

// H.264 8.5.12.2 and 8.5.13.
struct InversePass {
    template <class T>
    constexpr std::array<T, 4> operator()(const std::array<T, 4>& d) const {
        const T e0 = d[0] + d[2], e1 = d[0] - d[2], e2 = (d[1] >> 1) - d[3], e3 = d[1] + (d[3] >> 1);
        return {e0 + e3, e1 + e2, e1 - e2, e0 - e3};
    }

    template <class T>
    constexpr std::array<T, 8> operator()(const std::array<T, 8>& d) const {
        const auto [f0, f2, f4, f6] = (*this)(std::array{d[0], d[2], d[4], d[6]});
        const auto [e1, e3, e5, e7] = odd_terms(d);
        const T f1 = e1 + (e7 >> 2), f3 = e3 + (e5 >> 2), f5 = (e3 >> 2) - e5, f7 = e7 - (e1 >> 2);
        return {f0 + f7, f2 + f5, f4 + f3, f6 + f1, f6 - f1, f4 - f3, f2 - f5, f0 - f7};
    }

    // The only intermediate values that can be larger than every result of their pass.
    template <class T>
    static constexpr std::array<T, 4> odd_terms(const std::array<T, 8>& d) {
        return {d[5] - d[3] - three_halves(d[7]), d[1] + d[7] - three_halves(d[3]), d[7] - d[1] + three_halves(d[5]),
                d[3] + d[5] + three_halves(d[1])};
    }
};

// The transform of the Intra16x16 DC coefficients, which is its own inverse (H.264 8.5.10).
struct HadamardPass {
    template <class T>
    constexpr std::array<T, 4> operator()(const std::array<T, 4>& x) const {
        const T a = x[0] + x[1], b = x[2] + x[3], c = x[0] - x[1], d = x[2] - x[3];
        return {a + b, a - b, c - d, c + d};
    }
};

}  // namespace trelvideo
