#pragma once

#include <bit>

#include "core/scans.h"
#include "kernels/residual_lanes.h"

namespace trelvideo {

// A scan of a 4x4 block whose columns lie `column_step` entries apart.
constexpr Scan4x4 scan_of_columns(Scan4x4 scan, int column_step) {
    for (std::uint8_t& position : scan) position = static_cast<std::uint8_t>(position % 4 * column_step + position / 4);
    return scan;
}

template <int kColumnStep>
void store_scanned_4x4(std::int16_t* levels, const void* columns, bool field_scan) {
    if (field_scan) {
        reorder_levels<scan_of_columns(kFieldScan4x4, kColumnStep)>(levels, columns);
    } else {
        reorder_levels<scan_of_columns(kZigzagScan4x4, kColumnStep)>(levels, columns);
    }
}

// The 4x4 blocks that fit a register side by side: one or two. Register x holds column x of their coefficients, so that
// each transform needs one transposition only; the tables are symmetric and serve as they are.
template <class V>
struct BlockGroup {
    static constexpr int kBlocks = kLaneWords<V> / 4;

    std::array<V, 4> columns;

    void forward_transform(const BlockSamples& samples) {
        for (int y = 0; y < 4; ++y) columns[y] = load_residual<V>(samples, 0, y);
        transform<ForwardPass>();
    }

    template <class Pass>
    void transform() {
        run_pass<Pass>(columns);
        transpose4x4(columns);
        run_pass<Pass>(columns);
    }

    // Moves each block's DC coefficient out, and leaves 0.
    void take_dc(std::int16_t* dc) {
        for (int k = 0; k < kBlocks; ++k) dc[k] = static_cast<std::int16_t>(columns_word(k));
        columns[0] = bit_clear(columns[0], load<V>(kDcLanes.data()));
    }

    // Gives a bit for each block with levels, the first block's highest.
    std::uint32_t quantise_all(const Quantiser& quantiser) {
        V any = zero_lanes<V>();
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t* offsets = quantiser.offset + 4 * x;
            columns[x] = quantise(columns[x], load_aligned<V>(quantiser.mul + Quantiser::kTableWidth * x),
                                  load_aligned<V>(offsets), load_aligned<V>(kIsWide<V> ? offsets : offsets + 2),
                                  quantiser.shift(4));
            any = bit_or(any, columns[x]);
        }
        const int zero = byte_signs(equal16(any, zero_lanes<V>()));
        std::uint32_t bits = 0;
        for (int k = 0; k < kBlocks; ++k) bits = bits << 1 | ((zero >> 8 * k & 0xFF) != 0xFF);
        return bits;
    }

    void store_levels(std::int16_t* levels, bool field_scan) const {
        for (int k = 0; k < kBlocks; ++k) {
            const auto* block = reinterpret_cast<const std::int16_t*>(columns.data()) + 4 * k;
            store_scanned_4x4<kLaneWords<V>>(levels + 16 * k, block, field_scan);
        }
    }

    // `dc` holds, in all lanes of each block, a scaled DC coefficient that was coded apart. Fails when the inverse
    // transform might leave 16 bits.
    bool reconstruct(const BlockSamples& samples, const Quantiser& quantiser, V dc) const {
        std::array<V, 4> values;
        for (int x = 0; x < 4; ++x) {
            const V scale = load_aligned<V>(quantiser.scale + Quantiser::kTableWidth * x);
            values[x] = mul_low16(columns[x], step_sizes(scale, quantiser.qp_div6));
        }
        if (quantiser.qp_div6 >= kFirstCoarseQpDiv6 && may_leave_16_bits(values, dc)) return false;

        run_pass<InversePass>(values);
        transpose4x4(values);
        values[0] = add16(values[0], add16(dc, splat16<V>(kResidualRounding)));  // row 0 enters all rows as it is
        run_pass<InversePass>(values);
        for (int y = 0; y < 4; ++y) store_reconstruction(samples, 0, y, shift_right16(values[y], kResidualShift));
        return true;
    }

    static void reconstruct_from_dc(const BlockSamples& samples, V dc) {
        const V residual = shift_right16(add16(dc, splat16<V>(kResidualRounding)), kResidualShift);
        for (int y = 0; y < 4; ++y) store_reconstruction(samples, 0, y, residual);
    }

    // One value for each block, in all its lanes.
    static V spread(const std::int16_t* values) {
        if constexpr (kIsWide<V>) {
            return low_halves(splat16<V>(values[0]), splat16<V>(values[1]));
        } else {
            return splat16<V>(values[0]);
        }
    }

private:
    static constexpr std::array<std::int16_t, 8> kDcLanes = {-1, 0, 0, 0, -1, 0, 0, 0};

    int columns_word(int block) const { return first32(block == 0 ? columns[0] : high_halves(columns[0], columns[0])); }

    static bool may_leave_16_bits(const std::array<V, 4>& values, V dc) {
        V sums = abs16(values[0]);
        for (int x = 1; x < 4; ++x) sums = add_saturated16(sums, abs16(values[x]));
        sums = add_saturated16(saturated_sums_of_four(sums), abs16(dc));
        return byte_signs(greater16(sums, splat16<V>(kSafeMagnitudeSum))) != 0;
    }
};

// A square area of 4x4 blocks. All are quantised first, so that only those with levels cost a branch.
template <class V, int kSize>
class BlockArea {
public:
    static constexpr int kBlocks = kSize * kSize / 16;
    using DcValues = std::array<std::int16_t, kBlocks>;

    BlockArea(const BlockSamples& samples, const Quantiser& quantiser) : samples_(samples), quantiser_(quantiser) {}

    // Gives the bits of the blocks with levels. With `dc` the DC coefficients go there, not through the quantiser.
    std::uint32_t quantise_all(DcValues* dc) {
        std::uint32_t bits = 0;
        for (int k = 0; k < kBlocks; k += Group::kBlocks) {
            Group group;
            group.forward_transform(samples_.block(4, k));
            if (dc) group.take_dc(&(*dc)[k]);
            bits = bits << Group::kBlocks | group.quantise_all(quantiser_);
            groups_[k / Group::kBlocks] = group;
        }
        return bits;
    }

    // Writes the reconstruction, and the levels of the blocks in `bits`. `dc` holds the scaled DC coefficients, or is
    // null when none was coded apart. Fails when an inverse transform might leave 16 bits.
    bool reconstruct(std::uint32_t bits, const DcValues* dc, std::int16_t* levels) const {
        if (bits != (1U << kBlocks) - 1) reconstruct_without_ac(dc);
        bits <<= 32 - kBlocks;
        while (bits != 0) {
            const int k = std::countl_zero(bits) & -Group::kBlocks;
            bits &= ~0U >> (k + Group::kBlocks);
            const Group& group = groups_[k / Group::kBlocks];
            const V own_dc = dc ? Group::spread(&(*dc)[k]) : zero_lanes<V>();
            if (!group.reconstruct(samples_.block(4, k), quantiser_, own_dc)) return false;
            group.store_levels(levels + 16 * k, quantiser_.field_scan);
        }
        return true;
    }

private:
    using Group = BlockGroup<V>;

    void reconstruct_without_ac(const DcValues* dc) const {
        if (!dc) return copy_prediction<kSize>(samples_);
        for (int k = 0; k < kBlocks; k += Group::kBlocks) {
            Group::reconstruct_from_dc(samples_.block(4, k), Group::spread(&(*dc)[k]));
        }
    }

    const BlockSamples samples_;
    const Quantiser quantiser_;
    std::array<Group, kBlocks / Group::kBlocks> groups_;
};

// Replaces the DC coefficients of the 16 blocks by what a decoder makes of their levels (H.264 8.5.10), and tells
// whether there are any. Wide registers are half empty here.
template <class V>
bool luma_dc_quant_dequant(std::array<std::int16_t, 16>& dc, std::int16_t* levels, const Quantiser& quantiser) {
    BlockGroup<V> block;
    for (int y = 0; y < 4; ++y) block.columns[y] = shift_right16(load_low<V, 8>(&dc[4 * y]), 1);
    block.template transform<HadamardPass>();

    const V mul = splat16<V>(quantiser.mul[0]), offset = splat32<V>(quantiser.dc_offset());
    const V highest = splat16<V>(quantiser.dc_level_limit), lowest = splat16<V>(-quantiser.dc_level_limit);
    V any = zero_lanes<V>();
    for (V& column : block.columns) {
        column = max16(min16(quantise(column, mul, offset, offset, quantiser.dc_shift()), highest), lowest);
        any = bit_or(any, column);
    }
    store_scanned_4x4<kLaneWords<V>>(levels, block.columns.data(), quantiser.field_scan);
    if (!any_lane_set(any)) return false;

    block.template transform<HadamardPass>();
    const V steps = step_sizes(splat16<V>(quantiser.scale[0]), quantiser.qp_div6);
    for (int y = 0; y < 4; ++y) store_low<8>(&dc[4 * y], scale_by_quarter_steps(block.columns[y], steps));
    return true;
}

template <class V>
[[gnu::flatten]] unsigned code_residual_intra16x16_lanes(ResidualCandidate& candidate, const QuantParams& quant) {
    const Quantiser quantiser(quant, kIntraTables);
    BlockArea<V, kMbSize> area(luma_samples(candidate, kMbSize), quantiser);
    std::array<std::int16_t, 16> dc;
    const std::uint32_t ac_bits = area.quantise_all(&dc);
    const bool dc_nonzero = luma_dc_quant_dequant<V>(dc, candidate.dc_levels, quantiser);
    if (!area.reconstruct(ac_bits, dc_nonzero ? &dc : nullptr, candidate.levels)) {
        return code_residual_intra16x16_c(candidate, quant);
    }
    return finish_intra16x16(candidate, dc_nonzero, ac_bits);
}

template <class V>
[[gnu::flatten]] unsigned code_residual_inter16x16_4x4_lanes(ResidualCandidate& candidate, const QuantParams& quant) {
    BlockArea<V, kMbSize> area(luma_samples(candidate, kMbSize), Quantiser(quant, kInterTables));
    const std::uint32_t bits = area.quantise_all(nullptr);
    if (!area.reconstruct(bits, nullptr, candidate.levels)) return code_residual_inter16x16_4x4_c(candidate, quant);
    return finish_inter_4x4(candidate, bits);
}

template <class V>
[[gnu::flatten]] unsigned code_residual_chroma_lanes(ChromaResidualCandidate& candidate, const QuantParams& quant,
                                                     int plane) {
    const Quantiser quantiser(quant, quant.inter_slice ? kInterTables : kIntraTables);
    BlockArea<V, kMbChromaSize> area(chroma_samples(candidate, plane), quantiser);
    std::array<std::int16_t, 4> dc;
    const std::uint32_t ac_bits = area.quantise_all(&dc);
    const bool dc_nonzero = chroma_dc_quant_dequant(dc, candidate.dc_levels[plane], quantiser);
    if (!area.reconstruct(ac_bits, dc_nonzero ? &dc : nullptr, candidate.ac_levels[plane])) {
        return code_residual_chroma_c(candidate, quant, plane);
    }
    return finish_chroma(candidate, plane, dc_nonzero, ac_bits);
}

}  // namespace trelvideo
