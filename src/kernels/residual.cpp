/*
 * Takes blocks of source minus prediction through a forward transform, quantisation to levels,
 * scaling and the inverse transform, so that each kernel leaves both the levels and the
 * reconstructed samples in its candidate. One in-place block carries the data: residuals,
 * coefficients, scaled levels, then residuals again. Intra 16x16 and chroma take a detour, as the
 * DC coefficients of all their blocks must be gathered and coded together before any block can be
 * reconstructed. The kernels reduce the outcome to bits for blocks with levels, and
 * `init_residual_kernels` enters them in the table before the SIMD variants.
 */
#include "kernels/residual.h"

#include <algorithm>
#include <cstdlib>

#include "core/arithmetic.h"
#include "core/scans.h"
#include "kernels/residual_common.h"
#include "kernels/residual_transform.h"

namespace trelvideo {
namespace {

// Entry x + N y.
template <int N>
using Block = std::array<int, N * N>;

// The first scan position that a block codes itself.
enum FirstPosition : int { kWithDc, kAcOnly };

// Maps a scan index to a block position, in field or frame order. The `if constexpr` lets each
// block size deduce its own return type.
template <int N>
const auto& scan_of(const Quantiser& quantiser) {
    if constexpr (N == 4) {
        return scan_4x4(quantiser.field_scan);
    } else {
        return scan_8x8(quantiser.field_scan);
    }
}

// Takes the rows, then the columns, through a pass.
template <int N, class Pass>
void transform(Block<N>& block, Pass pass) {
    // A line is copied out, so a pass always sees contiguous values. Column 1 of a 4x4 block, with
    // first 1 and step 4, gathers entries 1, 5, 9 and 13.
    const auto transform_line = [&](int first, int step) {
        std::array<int, N> line;
        for (int i = 0; i < N; ++i) line[i] = block[first + i * step];
        line = pass(line);
        for (int i = 0; i < N; ++i) block[first + i * step] = line[i];
    };
    for (int y = 0; y < N; ++y) transform_line(N * y, 1);
    for (int x = 0; x < N; ++x) transform_line(x, N);
}

template <int N>
Block<N> forward_transform(const BlockSamples& samples) {
    Block<N> block;
    for (int y = 0; y < N; ++y) {
        const Stride row = y * samples.stride;
        for (int x = 0; x < N; ++x) block[x + N * y] = samples.source[row + x] - samples.prediction[row + x];
    }
    transform<N>(block, ForwardPass{});
    return block;
}

// Writes the levels in scan order, and replaces each coefficient by its scaled level (H.264 8.5.12.1, 8.5.13).
template <int N>
bool quant_dequant(Block<N>& block, FirstPosition first, const Quantiser quantiser, std::int16_t* levels) {
    // At level -3, scale 160 and qp_div6 1, a 4x4 block gets (-3 * 320 + 8) >> 4 = -60.
    constexpr int kScaleShift = N == 4 ? 4 : 6;
    const auto& scan = scan_of<N>(quantiser);
    int any = 0;
    // With kAcOnly, `levels[0]` is not written and `block[0]` keeps the DC value that the caller
    // put there already scaled.
    for (int i = first; i < N * N; ++i) {
        const int position = scan[i];
        // The multiplier and scale tables have rows of kTableWidth entries for both block sizes,
        // while the offsets are packed N to a row and take the position itself.
        const int entry = position % N + position / N * Quantiser::kTableWidth;
        const int rounded =
            std::abs(block[position]) * quantiser.mul[entry] + static_cast<int>(quantiser.offset[position]);
        const int magnitude = rounded >> quantiser.shift(N);
        // The sign returns only after the shift, so that opposite coefficients get opposite
        // levels: a quotient of 5.6 gives 5 or -5, where shifting a negative value would give -6.
        const int level = block[position] < 0 ? -magnitude : magnitude;
        levels[i] = static_cast<std::int16_t>(level);
        block[position] =
            (level * (quantiser.scale[entry] << quantiser.qp_div6) + (1 << kScaleShift) / 2) >> kScaleShift;
        any |= level;
    }
    return any != 0;
}

// A pass multiplies a coefficient by at most 1, or by 3/2 in an 8x8 block.
template <int N>
bool surely_fits_16_bits(const Block<N>& block) {
    // The sum of magnitudes bounds every value in the transform. In an 8x8 block each of the two
    // passes may add half again, so a sum of 100 counts as about 225.
    int sum = 0;
    for (const int coefficient : block) sum += std::abs(coefficient);
    return (N == 4 ? sum : three_halves(three_halves(sum))) <= kSafeMagnitudeSum;
}

// The exact but slower test: it runs the inverse transform on its own copy of the block and looks
// at the input of each pass, the odd terms of 8x8 lines and the final values with their rounding
// added.
template <int N>
bool inverse_fits_16_bits(Block<N> block) {
    bool fits = true;
    const auto check = [&fits](const auto& values, int added) {
        for (const int value : values) fits = fits && value >= INT16_MIN && value + added <= INT16_MAX;
    };
    transform<N>(block, [&check](const std::array<int, N>& line) {
        check(line, 0);
        if constexpr (N == 8) check(InversePass::odd_terms(line), 0);
        return InversePass{}(line);
    });
    check(block, kResidualRounding);
    return fits;
}

// Drops levels from the end until the inverse transform stays within 16 bits, as a DC coefficient alone always does.
// Tells whether any are left.
template <int N>
bool drop_levels_until_fit(Block<N>& block, FirstPosition first, const Quantiser& quantiser, std::int16_t* levels) {
    // The test comes before each removal, so no more levels go than needed. The level and its
    // scaled coefficient are cleared together, or the reconstruction would differ from what the
    // levels describe. With kAcOnly the loop stops above the DC coefficient, which stays.
    for (int i = N * N - 1; i >= first; --i) {
        if (levels[i] == 0) continue;
        if (inverse_fits_16_bits<N>(block)) return true;
        levels[i] = 0;
        block[scan_of<N>(quantiser)[i]] = 0;
    }
    return false;
}

// Overwrites the scaled coefficients with residuals, so the levels must be stored by then. The
// prediction and the reconstruction advance by separate strides.
template <int N>
void reconstruct(Block<N>& block, const BlockSamples samples) {
    transform<N>(block, InversePass{});
    for (int y = 0; y < N; ++y) {
        const std::uint8_t* prediction = samples.prediction + y * samples.stride;
        std::uint8_t* reconstruction = samples.reconstruction + y * samples.reconstruction_stride;
        for (int x = 0; x < N; ++x) {
            reconstruction[x] = clip_sample(prediction[x] + ((block[x + N * y] + kResidualRounding) >> kResidualShift));
        }
    }
}

// Takes a block from its coefficients to its levels and its reconstruction, and tells whether it has levels.
template <int N>
bool code_coefficients(Block<N>& block, FirstPosition first, const BlockSamples& samples, const Quantiser& quantiser,
                       std::int16_t* levels) {
    bool coded = quant_dequant<N>(block, first, quantiser, levels);
    // The cheap bound spares most blocks the trial transforms. A block without levels needs no
    // test, since at most its DC coefficient is nonzero.
    if (coded && !surely_fits_16_bits<N>(block)) coded = drop_levels_until_fit<N>(block, first, quantiser, levels);
    // Runs even without levels: the samples then become the prediction, plus the DC share if that
    // was coded apart.
    reconstruct<N>(block, samples);
    return coded;
}

bool code_block_4x4(const BlockSamples& samples, const Quantiser& quantiser, std::int16_t* levels) {
    Block<4> block = forward_transform<4>(samples);
    return code_coefficients<4>(block, kWithDc, samples, quantiser, levels);
}

bool code_block_8x8(const BlockSamples& samples, const Quantiser& quantiser, std::int16_t* levels) {
    Block<8> block = forward_transform<8>(samples);
    if (quantiser.cabac) return code_coefficients<8>(block, kWithDc, samples, quantiser, levels);

    // Dropping levels walks back through the scan, so the levels stay in scan order until they are
    // final and are only then spread by `cavlc_entry_8x8`. All 64 are written first, as coding
    // starts at the DC position.
    std::array<std::int16_t, 64> in_scan_order;
    const bool coded = code_coefficients<8>(block, kWithDc, samples, quantiser, in_scan_order.data());
    for (int i = 0; i < 64; ++i) levels[cavlc_entry_8x8(i)] = in_scan_order[i];
    return coded;
}

// Uses table entry 0 throughout, because each input derives from the first coefficients of blocks.
// The limit applies to the magnitude, hence equally to both signs.
int dc_level(int coefficient, const Quantiser& quantiser) {
    const int magnitude = (std::abs(coefficient) * quantiser.mul[0] + quantiser.dc_offset()) >> quantiser.dc_shift();
    return std::min(magnitude, quantiser.dc_level_limit) * (coefficient < 0 ? -1 : 1);
}

// Replaces the DC coefficients of the 16 blocks by what a decoder makes of their levels (H.264 8.5.10), and tells
// whether there are any.
bool luma_dc_quant_dequant(Block<4>& block, std::int16_t* levels, const Quantiser& quantiser) {
    // The halving rounds down, so -3 becomes -2. It must precede the transform, whose sums
    // `dc_level` expects at this scale.
    for (int& value : block) value >>= 1;
    transform<4>(block, HadamardPass{});

    int any = 0;
    for (const int position : scan_4x4(quantiser.field_scan)) {
        block[position] = dc_level(block[position], quantiser);
        *levels++ = static_cast<std::int16_t>(block[position]);
        any |= block[position];
    }

    transform<4>(block, HadamardPass{});
    const int scale = quantiser.scale[0] << quantiser.qp_div6;
    for (int& value : block) value = (value * scale + 32) >> 6;
    return any != 0;
}

// Likewise for the 4 blocks of a chroma plane (H.264 8.5.11).
bool chroma_dc_quant_dequant(Block<2>& block, std::int16_t* levels, const Quantiser& quantiser) {
    // The pass is its own inverse up to a factor: 10, 6, 4, 0 becomes 20, 8, 12, 0, and a second
    // transform gives 40, 24, 16, 0, four times the input. The final scaling absorbs this.
    const auto pass = [](const std::array<int, 2>& x) { return std::array{x[0] + x[1], x[0] - x[1]}; };
    transform<2>(block, pass);

    int any = 0;
    // The four values are coded in storage order, with no scan table.
    for (int& value : block) {
        value = dc_level(value, quantiser);
        *levels++ = static_cast<std::int16_t>(value);
        any |= value;
    }

    transform<2>(block, pass);
    const int scale = quantiser.scale[0] << quantiser.qp_div6;
    for (int& value : block) value = value * scale >> 5;
    return any != 0;
}

// Codes an area whose DC coefficients go through `dc_stage` together, and gives the bits of its blocks with AC levels.
template <int kBlocks, class DcStage>
std::uint32_t code_area_with_dc(const BlockSamples& samples, const Quantiser& quantiser, std::int16_t* levels,
                                DcStage dc_stage) {
    std::array<Block<4>, kBlocks> blocks;
    std::array<int, kBlocks> dc;
    for (int k = 0; k < kBlocks; ++k) {
        blocks[k] = forward_transform<4>(samples.block(4, k));
        dc[k] = blocks[k][0];
    }
    // The array has the type of a Block<4> for 16 blocks and of a Block<2> for 4, so the stage can
    // transform it in place. It needs every DC coefficient, hence the two loops.
    dc_stage(dc);

    std::uint32_t bits = 0;
    for (int k = 0; k < kBlocks; ++k) {
        blocks[k][0] = dc[k];
        // The first block ends up in the highest bit: bit 15 of 16 blocks, bit 3 of 4. Each block
        // owns 16 levels, though its first is left unwritten here.
        bits = bits << 1 | code_coefficients<4>(blocks[k], kAcOnly, samples.block(4, k), quantiser, levels + 16 * k);
    }
    return bits;
}

}  // namespace

// The DC levels go to `dc_levels`, apart from the AC levels, and their presence is reported
// separately from the AC bits.
unsigned code_residual_intra16x16_c(ResidualCandidate& candidate, const QuantParams& quant) {
    const Quantiser quantiser(quant, kIntraTables);
    bool dc_nonzero = false;
    const std::uint32_t ac_bits = code_area_with_dc<16>(
        luma_samples(candidate, kMbSize), quantiser, candidate.levels,
        [&](auto& dc) { dc_nonzero = luma_dc_quant_dequant(dc, candidate.dc_levels, quantiser); });
    return finish_intra16x16(candidate, dc_nonzero, ac_bits);
}

// Returns 1 if the block has levels and 0 if not.
unsigned code_residual_intra8x8_c(ResidualCandidate& candidate, const QuantParams& quant) {
    return code_block_8x8(luma_samples(candidate, 8), Quantiser(quant, kIntraTables), candidate.levels);
}

unsigned code_residual_intra4x4_c(ResidualCandidate& candidate, const QuantParams& quant) {
    return code_block_4x4(luma_samples(candidate, 4), Quantiser(quant, kIntraTables), candidate.levels);
}

// Here block k sets bit k, so the first block is lowest, unlike the bits of the 4x4 kernels.
unsigned code_residual_inter16x16_8x8_c(ResidualCandidate& candidate, const QuantParams& quant) {
    const BlockSamples samples = luma_samples(candidate, kMbSize);
    const Quantiser quantiser(quant, kInterTables);
    unsigned cbp = 0;
    for (int k = 0; k < 4; ++k)
        cbp |= unsigned{code_block_8x8(samples.block(8, k), quantiser, candidate.levels + 64 * k)} << k;
    return finish_inter_8x8(candidate, cbp, quant.cabac);
}

// Each block codes its own DC coefficient, so all 16 of its levels are written, and the first
// block's bit is highest.
unsigned code_residual_inter16x16_4x4_c(ResidualCandidate& candidate, const QuantParams& quant) {
    const BlockSamples samples = luma_samples(candidate, kMbSize);
    const Quantiser quantiser(quant, kInterTables);
    std::uint32_t bits = 0;
    for (int k = 0; k < 16; ++k)
        bits = bits << 1 | code_block_4x4(samples.block(4, k), quantiser, candidate.levels + 16 * k);
    return finish_inter_4x4(candidate, bits);
}

// The slice type selects the tables, not the prediction mode of the candidate.
unsigned code_residual_chroma_c(ChromaResidualCandidate& candidate, const QuantParams& quant, int plane) {
    const Quantiser quantiser(quant, quant.inter_slice ? kInterTables : kIntraTables);
    bool dc_nonzero = false;
    const std::uint32_t ac_bits = code_area_with_dc<4>(
        chroma_samples(candidate, plane), quantiser, candidate.ac_levels[plane],
        [&](auto& dc) { dc_nonzero = chroma_dc_quant_dequant(dc, candidate.dc_levels[plane], quantiser); });
    return finish_chroma(candidate, plane, dc_nonzero, ac_bits);
}

// The order matters: the portable kernels fill every slot listed first, and the SIMD initialisers
// run afterwards so that their entries can replace them, SSE2 last.
void init_residual_kernels(KernelTable& table) {
    table.code_residual_intra16x16 = code_residual_intra16x16_c;
    table.code_residual_intra8x8 = code_residual_intra8x8_c;
    table.code_residual_intra4x4 = code_residual_intra4x4_c;
    table.code_residual_inter16x16_8x8 = code_residual_inter16x16_8x8_c;
    table.code_residual_inter16x16_4x4 = code_residual_inter16x16_4x4_c;
    table.code_residual_chroma = code_residual_chroma_c;
    if (table.cpu_flags & kCpuIntegerSse) init_residual_kernels_isse(table);
    if (table.cpu_flags & kCpuSse2) init_residual_kernels_sse2(table);
}

}  // namespace trelvideo
