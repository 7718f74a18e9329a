#pragma once

#include "macroblock/mb_encoder.h"
#include "macroblock/neighbours.h"

namespace trelvideo {

// The intra searches pick modes by prediction error; of equal errors the mode tried first stays.

// Sets `chroma_pred_mode` and gives its prediction, which lies in the encoder's buffers.
const ChromaPair<ChromaBlock>& chroma_intra_search(MbEncoder& mb);

// The samples around the macroblock, for the luma searches.
inline BlockBorder intra_luma_border(const MbEncoder& mb) {
    return mb.edges.luma.border(mb.position.luma_x, mb.position.pair_place, border_availability(mb.neighbours));
}

// Each codes its candidate into the current luma slot. With fast_intra they give up, and return false, when the
// prediction is much worse than that of the best motion.
bool intra16x16_search(MbEncoder& mb, const BlockBorder& border);
bool intra8x8_search(MbEncoder& mb, const BlockBorder& border);
bool intra4x4_search(MbEncoder& mb, const BlockBorder& border);

// A luma DC kernel averages both its arrays, so there one side stands in for a missing other.
inline void predict_luma(IntraPredictor predictor, bool is_dc, std::uint8_t* dst, const BlockBorder& border,
                         BorderAvailability available) {
    const BorderSamples& top = is_dc && !available.top ? border.left : border.top;
    const BorderSamples& left = is_dc && !available.left ? border.top : border.left;
    predictor(dst, top.data(), left.data());
}

// The cheapest mode so far. Predictions alternate between two buffers, so that its own is never overwritten.
struct ModeChoice {
    int mode = 0;
    int cost = kNoCost;
    int buffer = 1;

    int free_buffer() const { return buffer ^ 1; }

    // The prediction of `new_mode` lies in the free buffer.
    void offer(int new_mode, int new_cost) {
        if (new_cost < cost) *this = {new_mode, new_cost, free_buffer()};
    }
};

}  // namespace trelvideo
