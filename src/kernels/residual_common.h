#pragma once

#include <cstdint>

#include "kernels/kernel_table.h"
#include "kernels/residual_records.h"

// What the members of the residual family have in common.

namespace trelvideo {

// H.264 8.5.12 allows no value of an inverse transform to leave 16 bits, which coarsely quantised full-swing residuals
// can bring about. The plain members drop the last levels of such a block until it fits. A vector member that cannot
// rule the case out leaves the whole call to its plain member.
unsigned code_residual_intra16x16_c(ResidualCandidate& candidate, const QuantParams& quant);
unsigned code_residual_intra8x8_c(ResidualCandidate& candidate, const QuantParams& quant);
unsigned code_residual_intra4x4_c(ResidualCandidate& candidate, const QuantParams& quant);
unsigned code_residual_inter16x16_8x8_c(ResidualCandidate& candidate, const QuantParams& quant);
unsigned code_residual_inter16x16_4x4_c(ResidualCandidate& candidate, const QuantParams& quant);
unsigned code_residual_chroma_c(ChromaResidualCandidate& candidate, const QuantParams& quant, int plane);

void init_residual_kernels_isse(KernelTable& table);
void init_residual_kernels_sse2(KernelTable& table);

// An inverse transform stays within 16 bits when the magnitudes of its coefficients, each times the most that the two
// passes multiply it by, add up to no more than this. The margin covers all rounding.
inline constexpr int kSafeMagnitudeSum = INT16_MAX - 256;

// The samples of a block, or of the area that starts with it.
struct BlockSamples {
    const std::uint8_t* source;
    const std::uint8_t* prediction;
    Stride stride;  // of both
    std::uint8_t* reconstruction;
    Stride reconstruction_stride;

    // Block `index`, in raster order, of the square area.
    BlockSamples block(unsigned size, unsigned index) const {
        const auto per_row = static_cast<unsigned>(stride) / size;
        const auto side = static_cast<Stride>(size);
        const Stride x = static_cast<Stride>(index % per_row) * side, y = static_cast<Stride>(index / per_row) * side;
        return {source + y * stride + x, prediction + y * stride + x, stride,
                reconstruction + y * reconstruction_stride + x, reconstruction_stride};
    }
};

inline BlockSamples luma_samples(const ResidualCandidate& candidate, int width) {
    return {candidate.source, candidate.prediction, width, candidate.reconstruction, kMbSize};
}

inline BlockSamples chroma_samples(const ChromaResidualCandidate& candidate, int plane) {
    return {candidate.source[plane], candidate.prediction[plane], kMbChromaSize, candidate.reconstruction[plane],
            kMbChromaSize};
}

// The intra or the inter half of a QuantParams.
struct Quantiser {
    Quantiser(const QuantParams& quant, int tables)
        : mul(quant.quant_mul[tables]),
          scale(quant.dequant_scale[tables]),
          offset(quant.round_offset[tables]),
          qp_div6(quant.qp_div6),
          dc_level_limit(quant.dc_level_limit),
          field_scan(quant.field_scan),
          cabac(quant.cabac) {}

    static constexpr int kTableWidth = 8;  // of `mul` and `scale`

    const std::int16_t* mul;
    const std::int16_t* scale;
    const std::uint32_t* offset;
    int qp_div6;
    int dc_level_limit;
    bool field_scan;
    bool cabac;

    int shift(int block_size) const { return (block_size == 4 ? 15 : 16) + qp_div6; }

    // The DC transforms leave their coefficients twice as large as those of a 4x4 block.
    int dc_shift() const { return shift(4) + 1; }
    int dc_offset() const { return 2 * static_cast<int>(offset[0]); }
};

// Where CAVLC wants the level of a scan position of an 8x8 block: it codes every fourth level as one 4x4 block.
constexpr int cavlc_entry_8x8(int position) {
    return 16 * (position % 4) + position / 4;
}

// These complete a candidate from the bits of its coded blocks, and give the kernel's result.

inline unsigned finish_intra16x16(ResidualCandidate& candidate, bool dc_nonzero, std::uint32_t ac_bits) {
    candidate.dc_nonzero = dc_nonzero;
    candidate.nonzero_bits = ac_bits;
    return ac_bits != 0 ? kCbpLuma : 0;
}

inline unsigned finish_inter_4x4(ResidualCandidate& candidate, std::uint32_t bits) {
    constexpr PerQuarter<std::uint32_t> kQuarterBits = {0xCC00, 0x3300, 0x00CC, 0x0033};
    candidate.dc_nonzero = false;
    candidate.nonzero_bits = bits;
    unsigned cbp = 0;
    for (int quarter = 0; quarter < 4; ++quarter) cbp |= unsigned{(bits & kQuarterBits[quarter]) != 0} << quarter;
    return cbp;
}

// Under CABAC the first 4x4 block of a quarter stands for all of it. Under CAVLC the caller derives the bits.
inline unsigned finish_inter_8x8(ResidualCandidate& candidate, unsigned cbp, bool cabac) {
    constexpr PerQuarter<std::uint32_t> kFirstBlockBit = {0x8000, 0x2000, 0x0080, 0x0020};
    std::uint32_t bits = 0;
    for (int quarter = 0; quarter < 4; ++quarter) bits |= (cbp >> quarter & 1) * kFirstBlockBit[quarter];
    candidate.dc_nonzero = false;
    candidate.nonzero_bits = cabac ? bits : 0;
    return cbp;
}

inline unsigned finish_chroma(ChromaResidualCandidate& candidate, int plane, bool dc_nonzero, std::uint32_t ac_bits) {
    candidate.dc_nonzero[plane] = dc_nonzero;
    candidate.ac_bits[plane] = ac_bits;
    return (ac_bits != 0 ? kChromaAcCoded : 0) | (dc_nonzero ? kChromaDcCoded : 0);
}

}  // namespace trelvideo
