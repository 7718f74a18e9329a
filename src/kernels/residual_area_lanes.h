/*
 * Codes areas of 4x4 blocks: intra 16x16 and inter 4x4 luma, and one chroma plane. BlockArea
 * transforms and quantises all blocks first and keeps their levels, and its reconstruct then
 * spends an inverse transform only on groups that have some. Where DC is coded apart, it is taken
 * out before quantisation, goes through a DC stage of its own, and comes back scaled as an input
 * of reconstruct. If reconstruct fails, the plain function repeats the whole call.
 */
#pragma once

#include <bit>

#include "kernels/residual_4x4_lanes.h"

// The vector members that code a square area of 4x4 blocks.

namespace trelvideo {

// All blocks are quantised first, so that only those with levels cost a branch.
template <class V, int kSize, bool kSeparateDc>
class BlockArea {
public:
    static constexpr int kBlocks = kSize * kSize / 16;

    // Gives the bits of the blocks with levels.
    std::uint32_t quantise_all(const BlockSamples& samples, const Quantiser& quantiser) {
        std::uint32_t bits = 0;
        for (int g = 0; g < kGroups; ++g) {
            Group group;
            group.forward_transform(samples.block(4, g * Group::kBlocks));
            // DC has to leave the group before quantisation, or it would count as a level of the
            // block and set its bit.
            if constexpr (kSeparateDc) dc_[g] = group.take_dc();
            // Earlier groups move up, so block k ends at bit kBlocks - 1 - k: block 0 of a
            // macroblock is bit 15.
            bits = bits << Group::kBlocks | group.quantise_all(quantiser);
            groups_[g] = group;
        }
        return bits;
    }

    // The DC coefficients of four blocks from `first` on, in the first four lanes.
    V four_dc(int first) const {
        // `first` must be a multiple of 4, and quantise_all must have run with kSeparateDc set,
        // since nothing else fills dc_.
        const V* dc = &dc_[first / Group::kBlocks];
        if constexpr (kIsWide<V>) {
            // A wide register holds the DC of its two blocks in lanes 0 and 4. With a = dc[0] and
            // b = dc[1], the unpacking yields a0, a4, b0, b4, which are blocks 0 to 3.
            return unpack_low16(unpack_low16(dc[0], dc[1]), unpack_high16(dc[0], dc[1]));
        } else {
            return unpack_low16(unpack_low16(dc[0], dc[2]), unpack_low16(dc[1], dc[3]));
        }
    }

    // Writes the reconstruction, and the levels of the blocks in `bits`. `dc` holds the scaled DC coefficients if they
    // were coded apart. Fails when an inverse transform might leave 16 bits.
    bool reconstruct(const BlockSamples& samples, const Quantiser& quantiser, std::uint32_t bits,
                     const std::int16_t* dc, std::int16_t* levels) const {
        if constexpr (kSeparateDc) {
            // Every block first gets the samples that its DC alone gives. Blocks with other levels
            // are overwritten below.
            for (int k = 0; k < kBlocks; k += Group::kBlocks)
                Group::reconstruct_from_dc(samples.block(4, k), Group::spread(dc + k));
        } else {
            copy_prediction<kSize>(samples);
        }
        // Block 0 moves to bit 31, so that the count of leading zeros is the number of the next
        // block with levels.
        for (bits <<= 32 - kBlocks; bits != 0;) {
            // Rounds down to the first block of the group. For block 5 in groups of two, k is 4,
            // and the next line clears the bits of blocks 0 to 5, so no group is visited twice.
            const int k = std::countl_zero(bits) & -Group::kBlocks;
            bits &= ~0U >> (k + Group::kBlocks);
            const Group group = groups_[k / Group::kBlocks];
            // `dc` is read only if kSeparateDc is set, so callers without separate DC may pass
            // null.
            if (!group.reconstruct(samples.block(4, k), quantiser,
                                   kSeparateDc ? Group::spread(dc + k) : zero_lanes<V>()))
                return false;
            group.store_levels(levels + 16 * k, quantiser.field_scan);
        }
        return true;
    }

private:
    using Group = BlockGroup<V>;
    static constexpr int kGroups = kBlocks / Group::kBlocks;

    // Holds levels once quantise_all has run. reconstruct works from them without changing them.
    std::array<Group, kGroups> groups_;
    std::array<V, kGroups> dc_;
};

// The DC stages use the first four lanes of a register and ignore any others.

template <class V>
V quantise_dc(V coefficients, const Quantiser& quantiser) {
    // The offset is doubled and the shift is one greater, so rounding stays the same fraction of a
    // step while the coefficients are twice as large. One offset serves all lanes, as DC uses only
    // entry 0 of the tables.
    const V offset = splat32<V>(quantiser.dc_offset());
    const V levels = quantise(coefficients, splat16<V>(quantiser.mul[0]), offset, offset, quantiser.dc_shift());
    // The limit is applied before the levels are scaled back, so the reconstruction matches what
    // can be written.
    return clamp_magnitude16(levels, splat16<V>(quantiser.dc_level_limit));
}

template <class V>
bool any_dc_level(V levels) {
    // Each lane has two bits, so the mask keeps the first four lanes.
    return (nonzero_lanes(levels) & 0xFF) != 0;
}

// Writes the levels and what a decoder makes of them (H.264 8.5.10), and tells whether there are any.
template <class V>
bool luma_dc_quant_dequant(const BlockArea<V, kMbSize, true>& area, const Quantiser& quantiser, std::int16_t* levels,
                           std::int16_t* scaled) {
    BlockGroup<V> block;
    // Halving comes before the transform to stay in 16 bits. A block's DC is a sum of 16
    // residuals, at most 4080; sixteen of those would reach 65280, but sixteen halves reach 32640.
    for (int y = 0; y < 4; ++y) block.columns[y] = shift_right16(area.four_dc(4 * y), 1);
    block.template transform<HadamardPass>();

    V any = zero_lanes<V>();
    for (V& column : block.columns) {
        column = quantise_dc(column, quantiser);
        any = bit_or(any, column);
    }
    block.template store_levels<1>(levels, quantiser.field_scan);

    block.template transform<HadamardPass>();
    const V steps = step_sizes(splat16<V>(quantiser.scale[0]), quantiser.qp_div6);
    // Entry k of `scaled` belongs to block k in raster order, as BlockArea::reconstruct expects.
    // From qp_div6 2 on the step is a multiple of 4, and the rounding term has no effect.
    for (int y = 0; y < 4; ++y) store_low<8>(scaled + 4 * y, scale_and_shift<2>(block.columns[y], steps, 2));
    return any_dc_level(any);
}

// Likewise for a chroma plane (H.264 8.5.11).
template <class V>
bool chroma_dc_quant_dequant(V dc, const Quantiser& quantiser, std::int16_t* levels, std::int16_t* scaled) {
    // A 2x2 Hadamard transform in two butterflies, across and then down: 4, 3, 2, 1 becomes 7, 1,
    // 3, 1 and then 10, 2, 4, 0. It serves as its own inverse up to scale, so it is used both
    // ways.
    const auto transform = [](V v) {
        v = add16(mul_low16(v, block_lanes<V>(1, -1, 1, -1)), shuffle16<1, 0, 3, 2>(v));
        return add16(mul_low16(v, block_lanes<V>(1, 1, -1, -1)), shuffle16<2, 3, 0, 1>(v));
    };
    const V quantised = quantise_dc(transform(dc), quantiser);
    store_low<8>(levels, quantised);
    const V steps = step_sizes(splat16<V>(quantiser.scale[0]), quantiser.qp_div6);
    // Unlike luma DC, this shift is by 1 and rounds down, hence the rounding of 0.
    store_low<8>(scaled, scale_and_shift<1>(transform(quantised), steps, 0));
    return any_dc_level(quantised);
}

template <class V>
[[gnu::flatten]] unsigned code_residual_intra16x16_lanes(ResidualCandidate& candidate, const QuantParams& quant) {
    const BlockSamples samples = luma_samples(candidate, kMbSize);
    const Quantiser quantiser(quant, kIntraTables);
    BlockArea<V, kMbSize, true> area;
    std::array<std::int16_t, 16> dc;
    // This must come first, since it fills the DC coefficients that the next stage reads.
    const std::uint32_t ac_bits = area.quantise_all(samples, quantiser);
    const bool dc_nonzero = luma_dc_quant_dequant(area, quantiser, candidate.dc_levels, dc.data());
    if (!area.reconstruct(samples, quantiser, ac_bits, dc.data(), candidate.levels)) {
        return code_residual_intra16x16_c(candidate, quant);
    }
    // Only AC levels affect the returned pattern; DC is reported through the candidate.
    return finish_intra16x16(candidate, dc_nonzero, ac_bits);
}

template <class V>
[[gnu::flatten]] unsigned code_residual_inter16x16_4x4_lanes(ResidualCandidate& candidate, const QuantParams& quant) {
    const BlockSamples samples = luma_samples(candidate, kMbSize);
    const Quantiser quantiser(quant, kInterTables);
    BlockArea<V, kMbSize, false> area;
    const std::uint32_t bits = area.quantise_all(samples, quantiser);
    if (!area.reconstruct(samples, quantiser, bits, nullptr, candidate.levels)) {
        return code_residual_inter16x16_4x4_c(candidate, quant);
    }
    return finish_inter_4x4(candidate, bits);
}

template <class V>
[[gnu::flatten]] unsigned code_residual_chroma_lanes(ChromaResidualCandidate& candidate, const QuantParams& quant,
                                                     int plane) {
    const BlockSamples samples = chroma_samples(candidate, plane);
    // The block kind is not known here, so the slice type picks the tables.
    const Quantiser quantiser(quant, quant.inter_slice ? kInterTables : kIntraTables);
    BlockArea<V, kMbChromaSize, true> area;
    std::array<std::int16_t, 4> dc;
    const std::uint32_t ac_bits = area.quantise_all(samples, quantiser);
    const bool dc_nonzero = chroma_dc_quant_dequant(area.four_dc(0), quantiser, candidate.dc_levels[plane], dc.data());
    if (!area.reconstruct(samples, quantiser, ac_bits, dc.data(), candidate.ac_levels[plane])) {
        return code_residual_chroma_c(candidate, quant, plane);
    }
    return finish_chroma(candidate, plane, dc_nonzero, ac_bits);
}

template <class V>
void install_area_coders(KernelTable& table) {
    table.code_residual_intra16x16 = code_residual_intra16x16_lanes<V>;
    table.code_residual_inter16x16_4x4 = code_residual_inter16x16_4x4_lanes<V>;
    table.code_residual_chroma = code_residual_chroma_lanes<V>;
}

}  // namespace trelvideo
