/*
 * Codes luma residuals with the 8x8 transform on registers of either width, with one function for
 * a single intra block and one for the four inter blocks of a macroblock. Both go through
 * code_block_8x8, which takes a Block8x8 from residual to coefficients, levels, scaled
 * coefficients and samples. Each step overwrites the same registers, so the order is fixed and the
 * levels are copied before they are scaled. When the inverse transform of a block might leave 16
 * bits, the vector path stops and the plain function codes the whole call again.
 */
#pragma once

#include <utility>

#include "core/scans.h"
#include "kernels/residual_lanes.h"

namespace trelvideo {

// to[i] = from[kOrder[i]], without a look at the table when it runs.
template <auto kOrder>
void reorder_levels(std::int16_t* to, const void* from) {
    // The fold expands to one load and one store per entry, with each source offset a constant.
    // Stores alternate with loads, so `to` must not overlap `from`.
    [=]<std::size_t... kIndex>(std::index_sequence<kIndex...>) {
        ((to[kIndex] = load<std::int16_t>(static_cast<const std::int16_t*>(from) + kOrder[kIndex])), ...);
    }
    (std::make_index_sequence<kOrder.size()>{});
}

// An 8x8 block as strips of eight rows, each as wide as a register.
template <class V>
class Block8x8 {
public:
    [[gnu::always_inline]] void forward_transform(const BlockSamples& samples) {
        for_each_row([&](V& row, int x, int y) { row = load_residual<V>(samples, x, y); });
        // The first pass turns rows into columns and works along x. The second turns them back and
        // works along y, so that frequency x ends in the lanes and frequency y in the registers,
        // as the tables are laid out.
        transposed_pass<ForwardPass>();
        transposed_pass<ForwardPass>();
    }

    // Tells whether there are levels.
    bool quantise_all(const Quantiser& quantiser) {
        V any = zero_lanes<V>();
        for_each_row([&](V& row, int x, int y) {
            // Offsets take 32 bits each, so one register of coefficients needs two registers of
            // them, the second starting kLaneWords / 2 entries later.
            const std::uint32_t* offsets = quantiser.offset + x + 8 * y;
            row = quantise(row, load_aligned<V>(quantiser.mul + x + 8 * y), load_aligned<V>(offsets),
                           load_aligned<V>(offsets + kLaneWords<V> / 2), quantiser.shift(8));
            any = bit_or(any, row);
        });
        return nonzero_lanes(any) != 0;
    }

    void store_levels(std::int16_t* levels, const Quantiser& quantiser) const {
        // Indexed by 2 for a field scan plus 1 for CABAC, so the order of these entries matters.
        static constexpr std::array kLayouts = {
            &reorder_levels<level_order(kZigzagScan8x8, false)>, &reorder_levels<level_order(kZigzagScan8x8, true)>,
            &reorder_levels<level_order(kFieldScan8x8, false)>, &reorder_levels<level_order(kFieldScan8x8, true)>};
        kLayouts[2 * quantiser.field_scan + quantiser.cabac](levels, strips_.data());
    }

    [[gnu::always_inline]] void dequantise(const Quantiser& quantiser) {
        const auto scale = [&](int x, int y) { return load_aligned<V>(quantiser.scale + x + 8 * y); };
        const int qp_div6 = quantiser.qp_div6;
        // The scaled product is due a right shift by 2 - qp_div6. From 2 on that is a plain left
        // shift, which goes into the step. Below 2 the step keeps its factor and the sum is
        // rounded: a scale of 288 at qp_div6 0 gives step 18, and level 3 becomes (54 + 2) >> 2 =
        // 14.
        if (qp_div6 >= 2) {
            for_each_row([&](V& row, int x, int y) { row = mul_low16(row, step_sizes(scale(x, y), qp_div6 - 2)); });
        } else {
            for_each_row(
                [&](V& row, int x, int y) { row = scale_and_shift<2>(row, step_sizes(scale(x, y), qp_div6), 2); });
        }
    }

    // A pass multiplies a coefficient of even frequency by at most 1, and one of odd frequency by at most 3/2.
    bool inverse_may_leave_16_bits() {
        std::array<V, 2> by_parity = {zero_lanes<V>(), zero_lanes<V>()};
        for_each_row([&](V& row, int, int y) { by_parity[y % 2] = add_saturated16(by_parity[y % 2], abs16(row)); });
        // Odd rows count 3/2: a magnitude of 100 at x = 1, y = 1 becomes 150. Strips four lanes
        // wide can share the sums, because columns x and x + 4 have the same parity.
        const V columns = add_saturated16(add_saturated16(by_parity[0], by_parity[1]), shift_right16(by_parity[1], 1));
        // Even and odd columns weigh 2 and 3, which is 1 and 3/2 doubled, hence the doubled limit;
        // the 150 becomes 450, twice 225. A saturated lane alone gives at least 2 x 32767 = 65534,
        // above the limit of 65022, so saturation cannot hide a block that is too large.
        return sum32(madd16(columns, splat32<V>(2 | 3 << 16))) > 2 * kSafeMagnitudeSum;
    }

    [[gnu::always_inline]] void reconstruct(const BlockSamples& samples) {
        strips_[0][0] = add16(strips_[0][0], from32<V>(kResidualRounding));  // DC enters all samples as it is
        transposed_pass<InversePass>();
        transposed_pass<InversePass>();
        for_each_row(
            [&](V& row, int x, int y) { store_reconstruction(samples, x, y, shift_right16(row, kResidualShift)); });
    }

private:
    static constexpr int kStrips = 8 / kLaneWords<V>;

    // For each entry of `levels`, where its coefficient lies in the strips.
    static constexpr Scan8x8 level_order(const Scan8x8& scan, bool cabac) {
        Scan8x8 order{};
        for (int i = 0; i < 64; ++i) {
            const int x = scan[i] % 8, y = scan[i] / 8;
            // Registers are numbered through the strips, eight to each. With four lanes, x = 5, y
            // = 2 lies in register 8 + 2 = 10 at lane 1, which is word 41; with eight lanes it is
            // word 21.
            const int row = x / kLaneWords<V> * 8 + y;
            order[cabac ? i : cavlc_entry_8x8(i)] = static_cast<std::uint8_t>(row * kLaneWords<V> + x % kLaneWords<V>);
        }
        return order;
    }

    // Visits each register with the position of its first lane.
    template <class Visit>
    [[gnu::always_inline]] void for_each_row(Visit visit) {
        for (int strip = 0; strip < kStrips; ++strip) {
            for (int y = 0; y < 8; ++y) visit(strips_[strip][y], strip * kLaneWords<V>, y);
        }
    }

    [[gnu::always_inline]] void transpose() {
        if constexpr (kIsWide<V>) {
            transpose8x8(strips_[0]);
        } else {
            // The copy is needed because quarter 1 writes registers 4 to 7 of strip 0, which
            // quarter 2 has yet to read.
            const auto before = strips_;
            for (int quarter = 0; quarter < 4; ++quarter) {
                const int col = quarter % 2, row = quarter / 2;
                std::array<V, 4> part;
                for (int i = 0; i < 4; ++i) part[i] = before[col][4 * row + i];
                transpose4x4(part);
                for (int i = 0; i < 4; ++i) strips_[row][4 * col + i] = part[i];
            }
        }
    }

    // Takes the rows through a pass, and leaves them as columns.
    template <class Pass>
    [[gnu::always_inline]] void transposed_pass() {
        transpose();
        for (std::array<V, 8>& strip : strips_) run_pass<Pass>(strip);
    }

    std::array<std::array<V, 8>, kStrips> strips_;
};

// MayLeave16Bits means that neither samples nor levels of the block were written.
enum class BlockOutcome { Empty, Coded, MayLeave16Bits };

template <class V>
BlockOutcome code_block_8x8(const BlockSamples& samples, const Quantiser& quantiser, std::int16_t* levels) {
    Block8x8<V> block;
    block.forward_transform(samples);
    if (!block.quantise_all(quantiser)) {
        copy_prediction<8>(samples);
        return BlockOutcome::Empty;
    }
    // Scaling overwrites the levels, and they are stored only once the range check has passed.
    const Block8x8<V> quantised = block;
    block.dequantise(quantiser);
    if (quantiser.qp_div6 >= kFirstCoarseQpDiv6 && block.inverse_may_leave_16_bits())
        return BlockOutcome::MayLeave16Bits;
    block.reconstruct(samples);
    quantised.store_levels(levels, quantiser);
    return BlockOutcome::Coded;
}

template <class V>
[[gnu::flatten]] unsigned code_residual_intra8x8_lanes(ResidualCandidate& candidate, const QuantParams& quant) {
    const BlockOutcome outcome =
        code_block_8x8<V>(luma_samples(candidate, 8), Quantiser(quant, kIntraTables), candidate.levels);
    if (outcome == BlockOutcome::MayLeave16Bits) return code_residual_intra8x8_c(candidate, quant);
    return outcome == BlockOutcome::Coded;
}

template <class V>
[[gnu::flatten]] unsigned code_residual_inter16x16_8x8_lanes(ResidualCandidate& candidate, const QuantParams& quant) {
    const BlockSamples samples = luma_samples(candidate, kMbSize);
    const Quantiser quantiser(quant, kInterTables);
    unsigned cbp = 0;
    for (int k = 0; k < 4; ++k) {
        const BlockOutcome outcome = code_block_8x8<V>(samples.block(8, k), quantiser, candidate.levels + 64 * k);
        // Blocks before this one may already be written. The plain function starts over from
        // source and prediction, which are unchanged.
        if (outcome == BlockOutcome::MayLeave16Bits) return code_residual_inter16x16_8x8_c(candidate, quant);
        cbp |= unsigned{outcome == BlockOutcome::Coded} << k;
    }
    return finish_inter_8x8(candidate, cbp, quant.cabac);
}

template <class V>
void install_8x8_coders(KernelTable& table) {
    table.code_residual_intra8x8 = code_residual_intra8x8_lanes<V>;
    table.code_residual_inter16x16_8x8 = code_residual_inter16x16_8x8_lanes<V>;
}

}  // namespace trelvideo
