#pragma once

#include "core/coding_picture.h"
#include "core/encoder_params.h"

namespace trelvideo {

inline void use_plain_planes(DpbEntry& entry) {
    entry.ref_luma = entry.luma;
    entry.ref_chroma = {entry.chroma[kCb], entry.chroma[kCr]};
}

// Sets the picture's weights, and points each of its references at the planes that the motion search is to read:
// weighted copies for a P picture in a fade, otherwise the plain ones.
void choose_reference_weights(const EncoderParams& params, CodingPicture& picture);

// Fills those copies of one reference. Different references may be done side by side.
void make_weighted_copies(const EncoderParams& params, DpbEntry& entry, const PredWeight& weights);

}  // namespace trelvideo
