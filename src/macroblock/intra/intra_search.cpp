/*
 * Chooses the chroma and the Intra16x16 luma prediction of a macroblock by trying the modes whose
 * neighbours are available and keeping the one with the least distortion. DC comes first because
 * it works without neighbours. The chroma search ends with a chosen prediction, while the luma
 * search also codes the residual into the current candidate slot.
 */
#include "macroblock/intra/intra_search.h"

#include <array>

namespace trelvideo {
namespace {

// The values index the kernel tables, so their order is fixed. DC is 0 for chroma but 2 for luma.
enum ChromaMode : int { kChromaDc, kChromaHorizontal, kChromaVertical, kChromaPlane };
enum Intra16x16Mode : int { kLumaVertical, kLumaHorizontal, kLumaDc, kLumaPlane };

int sum_of_four(const std::uint8_t* samples) {
    return samples[0] + samples[1] + samples[2] + samples[3];
}

// The DC value of each 4x4 block (H.264 8.3.4.1 to 8.3.4.3): the two on the diagonal use both sides, the others prefer
// the side that they touch.
void chroma_dc_predictors(const BlockBorder& border, BorderAvailability available, BorderSamples& values) {
    for (int block = 0; block < 4; ++block) {
        const int col = block % 2;
        const int row = block / 2;
        const int top = sum_of_four(border.top.data() + 4 * col);
        const int left = sum_of_four(border.left.data() + 4 * row);
        int eight_samples = top + left;
        // Doubling one side keeps the divisor at 8: a top sum of 400 gives (800 + 4) >> 3 = 100.
        // With neither side, the border's filler samples pass through here and give
        // kMissingSample.
        if (!available.left || (available.top && col > row)) eight_samples = 2 * top;
        if (available.left && (!available.top || row > col)) eight_samples = 2 * left;
        values[block] = static_cast<std::uint8_t>((eight_samples + 4) >> 3);
    }
}

void predict_chroma(const KernelTable& kernel_table, int mode, std::uint8_t* dst, const BlockBorder& border,
                    BorderAvailability available) {
    if (mode != kChromaDc) return kernel_table.intra_pred_chroma[mode](dst, border.top.data(), border.left.data());
    BorderSamples values;
    chroma_dc_predictors(border, available, values);
    // The DC kernel takes block values in place of border samples: the upper two blocks first,
    // then the lower two.
    kernel_table.intra_pred_chroma[kChromaDc](dst, values.data(), values.data() + 2);
}

}  // namespace

const ChromaPair<ChromaBlock>& chroma_intra_search(MbEncoder& mb) {
    BorderAvailability available = border_availability(mb.neighbours);
    // No chroma mode reads above to the right, so border() can leave those samples out.
    available.top_right = false;
    const ChromaPair<BlockBorder> borders = {
        mb.edges.chroma[kCb].border(mb.position.chroma_x, mb.position.pair_place, available),
        mb.edges.chroma[kCr].border(mb.position.chroma_x, mb.position.pair_place, available)};
    ModeChoice best;
    const auto try_mode = [&](int mode) {
        int cost = 0;
        for (const int plane : {kCb, kCr}) {
            std::uint8_t* prediction = mb.pred.chroma[best.free_buffer()][plane].data();
            predict_chroma(*mb.kernel_table, mode, prediction, borders[plane], available);
            // Both planes share one mode, so their errors are added before modes are compared.
            cost += (*mb.distortion_kernels)[kWidth8].packed(mb.source.chroma[plane].data(), prediction);
        }
        best.offer(mode, cost);
    };
    try_mode(kChromaDc);
    if (available.left) try_mode(kChromaHorizontal);
    if (available.top) try_mode(kChromaVertical);
    if (available.left && available.top && available.corner) try_mode(kChromaPlane);
    mb.chroma_pred_mode = best.mode;
    return mb.pred.chroma[best.buffer];
}

bool intra16x16_search(MbEncoder& mb, const BlockBorder& border) {
    const BorderAvailability available = border_availability(mb.neighbours);
    ModeChoice best;
    const auto try_mode = [&](int mode) {
        const IntraPredictor predictor = mb.kernel_table->intra_pred_16x16[mode];
        std::uint8_t* prediction = mb.pred.by_direction[best.free_buffer()].data();
        predict_luma(predictor, mode == kLumaDc, prediction, border, available);
        best.offer(mode, (*mb.distortion_kernels)[kWidth16].packed(mb.source.y.data(), prediction));
    };
    try_mode(kLumaDc);
    if (available.top) try_mode(kLumaVertical);
    if (available.left) try_mode(kLumaHorizontal);
    if (available.left && available.top && available.corner) try_mode(kLumaPlane);
    // Giving up comes before anything is stored, so the slot and the 16x16 mode stay as they were.
    // With an inter cost of 1000, a best cost of 2000 still goes on and 2001 does not.
    if (mb.switches.fast_intra && best.cost > 2 * mb.best.inter_cost) return false;

    mb.intra16x16_pred_mode = best.mode;
    ResidualCandidate& luma = mb.luma_cand.current();
    // The candidate points into the prediction buffer without copying it, so the buffer must stay
    // intact while the candidate is in use.
    luma.prediction = mb.pred.by_direction[best.buffer].data();
    luma.cbp = static_cast<int>(mb.kernel_table->code_residual_intra16x16(luma, mb.quant.luma4x4));
    return true;
}

}  // namespace trelvideo
