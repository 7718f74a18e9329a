/*
 * Fills the kernel table with the 64-bit members: the shared area and 8x8 coders on Lanes64, and
 * an intra 4x4 coder that runs a single BlockGroup through the same steps.
 */
#include "kernels/residual_8x8_lanes.h"
#include "kernels/residual_area_lanes.h"

namespace trelvideo {
namespace {

[[gnu::flatten]] unsigned code_residual_intra4x4_isse(ResidualCandidate& candidate, const QuantParams& quant) {
    const BlockSamples samples = luma_samples(candidate, 4);
    const Quantiser quantiser(quant, kIntraTables);
    BlockGroup<Lanes64> block;
    block.forward_transform(samples);
    if (block.quantise_all(quantiser) == 0) {
        copy_prediction<4>(samples);
        return 0;
    }
    // A failure hands over before any levels are stored. No DC was taken out, so zero is passed
    // for it.
    if (!block.reconstruct(samples, quantiser, zero_lanes<Lanes64>()))
        return code_residual_intra4x4_c(candidate, quant);
    block.store_levels(candidate.levels, quantiser.field_scan);
    return 1;
}

}  // namespace

void init_residual_kernels_isse(KernelTable& table) {
    table.code_residual_intra4x4 = code_residual_intra4x4_isse;
    install_area_coders<Lanes64>(table);
    install_8x8_coders<Lanes64>(table);
}

}  // namespace trelvideo
