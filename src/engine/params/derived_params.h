#pragma once

#include "core/encoder_params.h"

namespace trelvideo {

// The three steps from corrected settings and a size to the rest of EncoderParams, to be taken in this order. Each
// replaces its records whole, so nothing of an earlier stream remains.
void compute_plane_geometry(EncoderParams& params);
void derive_sequence_params(EncoderParams& params);
void derive_picture_params(EncoderParams& params);

}  // namespace trelvideo
