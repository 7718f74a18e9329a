/*
 * Models quantisation, dequantisation and the inverse transform of residual blocks in plain int
 * arithmetic. level_scale and multiplier supply the tables, which ResidualModel lays out once and
 * lends to kernels through params. Data goes through forward, then code_dc if the DC coefficients
 * are coded apart, then code_block; the latter two return levels and overwrite their argument with
 * decoded values. code_block may also drop levels to keep the inverse within 16 bits, and
 * dropped_levels counts these over the life of the model.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/scans.h"
#include "kernels/residual_records.h"
#include "kernels/residual_transform.h"

// What the residual kernels must compute, written after the equations of H.264 8.5 with no regard for speed.

namespace trelvideo {

using Values = std::vector<int>;  // a square matrix row by row, or levels in scan order

// Depends on qp % 6 only; the doubling for every 6 steps of qp is left to the shifts in
// ResidualModel. At qp 28 the row is 4, so size 4 gives 16 * 16 = 256 at (0, 0) and 16 * 20 = 320
// at (1, 0).
inline int level_scale(int size, int qp, int x, int y) {
    constexpr int v4[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
    constexpr int v8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                              {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
    const bool both_odd = x % 2 == 1 && y % 2 == 1, both_even = x % 2 == 0 && y % 2 == 0;
    if (size == 4) return 16 * v4[qp % 6][both_even ? 0 : both_odd ? 1 : 2];
    if (both_even) return 16 * v8[qp % 6][x % 4 != y % 4 ? 4 : x % 4];
    return 16 * v8[qp % 6][both_odd ? 1 : x % 4 == 0 || y % 4 == 0 ? 3 : 5];
}

// The multiplier that undoes the scale and the gain of the forward and the inverse transform.
inline int multiplier(int size, int qp, int x, int y) {
    // For size 4, qp 0 and position (0, 0) the result is 2^25 / (160 * 4 * 4), rounded to 13107.
    const auto gain = [size](int i) { return size == 4 ? 4.0 + i % 2 : i % 2 ? 578 / 64.0 : i % 4 ? 5.0 : 8.0; };
    return static_cast<int>(
        std::lround((size == 4 ? 1 << 25 : 1 << 28) / (level_scale(size, qp, x, y) * gain(x) * gain(y))));
}

class ResidualModel {
public:
    // Offsets are in 1024ths of a step, and fall by `offset_slope` with each frequency.
    struct Setup {
        int size;
        int qp;
        int offset;
        int offset_slope = 0;
        bool field_scan = false;
        int dc_level_limit = INT16_MAX;
    };

    explicit ResidualModel(const Setup& setup)
        : setup_(setup), n_(setup.size), shift_((n_ == 4 ? 15 : 16) + setup.qp / 6) {
        for (int y = 0; y < n_; ++y) {
            // Rows of mul_ and scale_ are eight entries wide at either size, so a row of a 4x4
            // block is stored twice side by side. Rows of offsets_ are n_ wide.
            for (int x = 0; x < 8; ++x) {
                mul_[x + 8 * y] = static_cast<std::int16_t>(multiplier(n_, setup.qp, x % n_, y));
                scale_[x + 8 * y] = static_cast<std::int16_t>(level_scale(n_, setup.qp, x % n_, y));
                // An offset of 512 is half a step: with shift_ 15 it becomes 512 << 5 = 16384. The
                // slope cannot take it below 0.
                offsets_[x % n_ + n_ * y] = std::max(setup.offset - setup.offset_slope * (x % n_ + y), 0)
                                            << (shift_ - 10);
            }
        }
    }

    // The other tables stay null, so that a kernel that picks them crashes.
    QuantParams params(int tables) const {
        // The pointers lead into this object, so the model must outlive the result and stay where
        // it is.
        QuantParams quant{
            .qp_div6 = setup_.qp / 6, .field_scan = setup_.field_scan, .dc_level_limit = setup_.dc_level_limit};
        quant.quant_mul[tables] = mul_.data();
        quant.dequant_scale[tables] = scale_.data();
        quant.round_offset[tables] = offsets_.data();
        return quant;
    }

    int dropped_levels() const { return dropped_levels_; }

    Values forward(const Values& residual) const {
        return n_ == 4 ? rows_then_columns<4>(residual, ForwardPass{}) : rows_then_columns<8>(residual, ForwardPass{});
    }

    // Gives the levels in scan order, and turns the blocks' DC coefficients into dcY or dcC.
    Values code_dc(Values& dc) const {
        const bool luma = dc.size() == 16;
        // Sixteen luma values of 100 at qp 28 with offset 0 are halved to 50 and transform to 800
        // in first place, which quantises to 800 * 8192 >> 20 = 6. Transformed back, each f is 6,
        // and scale(6 * 256, 6) makes it 384. Four chroma values are not halved.
        for (int& value : dc) value >>= luma;
        dc = hadamard(dc);
        Values levels;
        for (std::size_t i = 0; i < dc.size(); ++i) {
            int& value = dc[luma ? scan(i) : i];
            value = std::clamp(quantise(value, 0, 1), -setup_.dc_level_limit, setup_.dc_level_limit);
            levels.push_back(value);
        }
        dc = hadamard(dc);
        for (int& f : dc) f = luma ? scale(f * scale_[0], 6) : (f * scale_[0] << setup_.qp / 6) >> 5;
        return levels;
    }

    // Gives the levels in scan order, and turns the coefficients into the decoded residual. With `first` 1 the DC
    // coefficient is already scaled.
    Values code_block(Values& block, int first) {
        Values levels(block.size());
        for (std::size_t i = first; i < levels.size(); ++i) {
            const int position = scan(i);
            levels[i] = quantise(block[position], position, 0);
            block[position] = scale(levels[i] * scale_[entry(position)], n_ == 4 ? 4 : 6);
        }
        // Clears coefficients from the end of the scan until no step of the inverse leaves 16
        // bits, at the latest when the whole block is zero. Positions that were zero already do
        // not count as dropped.
        for (int last = n_ * n_ - 1;; --last) {
            const Values residual = inverse(block);
            if (fits_) {
                block = residual;
                return levels;
            }
            dropped_levels_ += levels.at(last) != 0;
            levels[last] = block[scan(last)] = 0;
        }
    }

private:
    int scan(std::size_t i) const { return n_ == 4 ? scan_4x4(setup_.field_scan)[i] : scan_8x8(setup_.field_scan)[i]; }
    int entry(int position) const { return position % n_ + position / n_ * 8; }

    int quantise(int value, int position, int extra_shift) const {
        const auto offset = static_cast<int>(offsets_[position]) << extra_shift;
        // The sign is put back after the shift so that v and -v give opposite levels; shifting a
        // negative value would round it away from zero.
        const int magnitude = (std::abs(value) * mul_[entry(position)] + offset) >> (shift_ + extra_shift);
        return value < 0 ? -magnitude : magnitude;
    }

    int scale(int product, int shift) const {
        const int q = setup_.qp / 6;
        // At qp 28 q is 4, so a shift of 4 leaves the product as it is, while a shift of 6 divides
        // it by 4 with rounding.
        return q >= shift ? product << (q - shift) : (product + (1 << (shift - 1 - q))) >> (shift - q);
    }

    template <int N, class Pass>
    static Values rows_then_columns(Values block, Pass pass) {
        for (int round = 0; round < 2; ++round) {
            const Values before = block;
            for (int y = 0; y < N; ++y) {
                std::array<int, N> line;
                std::copy_n(&before[N * y], N, line.begin());
                line = pass(line);
                // Writing each line out as a column transposes the block, so the second round
                // works on the columns and turns the block back.
                for (int x = 0; x < N; ++x) block[y + N * x] = line[x];
            }
        }
        return block;
    }

    // Both matrices are symmetric, so the same function serves as the inverse, but for a gain of
    // 16 with sixteen values and 4 with four.
    static Values hadamard(const Values& block) {
        using Four = std::array<int, 4>;
        if (block.size() == 4)
            return rows_then_columns<2>(block, [](auto c) { return std::array{c[0] + c[1], c[0] - c[1]}; });
        return rows_then_columns<4>(block, [](Four c) {
            return Four{c[0] + c[1] + c[2] + c[3], c[0] + c[1] - c[2] - c[3], c[0] - c[1] - c[2] + c[3],
                        c[0] - c[1] + c[2] - c[3]};
        });
    }

    template <std::size_t N>
    std::array<int, N> checked(const std::array<int, N>& values) {
        // Values pass through unchanged, since int has room for what 16 bits would lose. Once
        // false, fits_ stays so until inverse sets it again.
        for (const int value : values) fits_ = fits_ && value >= INT16_MIN && value <= INT16_MAX;
        return values;
    }

    std::array<int, 4> inverse_line(std::array<int, 4> d) {
        const auto e = checked<4>({d[0] + d[2], d[0] - d[2], (d[1] >> 1) - d[3], d[1] + (d[3] >> 1)});
        return checked<4>({e[0] + e[3], e[1] + e[2], e[1] - e[2], e[0] - e[3]});
    }

    std::array<int, 8> inverse_line(std::array<int, 8> d) {
        const auto e =
            checked<8>({d[0] + d[4], -d[3] + d[5] - d[7] - (d[7] >> 1), d[0] - d[4], d[1] + d[7] - d[3] - (d[3] >> 1),
                        (d[2] >> 1) - d[6], -d[1] + d[7] + d[5] + (d[5] >> 1), d[2] + (d[6] >> 1),
                        d[3] + d[5] + d[1] + (d[1] >> 1)});
        const auto f = checked<8>({e[0] + e[6], e[1] + (e[7] >> 2), e[2] + e[4], e[3] + (e[5] >> 2), e[2] - e[4],
                                   (e[3] >> 2) - e[5], e[0] - e[6], e[7] - (e[1] >> 2)});
        return checked<8>(
            {f[0] + f[7], f[2] + f[5], f[4] + f[3], f[6] + f[1], f[6] - f[1], f[4] - f[3], f[2] - f[5], f[0] - f[7]});
    }

    Values inverse(const Values& scaled) {
        fits_ = true;
        const auto pass = [this](auto line) { return inverse_line(checked(line)); };
        Values residual = n_ == 4 ? rows_then_columns<4>(scaled, pass) : rows_then_columns<8>(scaled, pass);
        // Adding the rounding term can itself leave the range: 32740 + 32 = 32772 does not fit.
        for (int& value : residual) value = checked<1>({value + 32})[0] >> 6;
        return residual;
    }

    Setup setup_;
    // Must stay declared before shift_, whose initialiser reads it.
    int n_;
    int shift_;
    // These tables are handed to vector kernels, and aligned SSE loads fault on addresses that are
    // not multiples of 16.
    alignas(16) std::array<std::int16_t, 64> mul_{};
    alignas(16) std::array<std::int16_t, 64> scale_{};
    alignas(16) std::array<std::uint32_t, 64> offsets_{};
    bool fits_ = true;
    int dropped_levels_ = 0;
};

}  // namespace trelvideo
