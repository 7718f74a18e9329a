#include "kernels/residual_4x4_lanes.h"
#include "kernels/residual_8x8_lanes.h"

namespace trelvideo {
namespace {

[[gnu::flatten]] unsigned code_residual_intra4x4_isse(ResidualCandidate& candidate, const QuantParams& quant) {
    BlockArea<Lanes64, 4> block(luma_samples(candidate, 4), Quantiser(quant, kIntraTables));
    const std::uint32_t coded = block.quantise_all(nullptr);
    return block.reconstruct(coded, nullptr, candidate.levels) ? coded : code_residual_intra4x4_c(candidate, quant);
}

}  // namespace

void install_residual_kernels_isse(KernelTable& table) {
    table.code_residual_intra16x16 = code_residual_intra16x16_lanes<Lanes64>;
    table.code_residual_intra8x8 = code_residual_intra8x8_lanes<Lanes64>;
    table.code_residual_intra4x4 = code_residual_intra4x4_isse;
    table.code_residual_inter16x16_8x8 = code_residual_inter16x16_8x8_lanes<Lanes64>;
    table.code_residual_inter16x16_4x4 = code_residual_inter16x16_4x4_lanes<Lanes64>;
    table.code_residual_chroma = code_residual_chroma_lanes<Lanes64>;
}

}  // namespace trelvideo
