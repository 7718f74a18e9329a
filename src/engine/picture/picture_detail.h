#pragma once

#include "core/coding_picture.h"
#include "core/encoder_params.h"

namespace trelvideo {

// Sets the picture's `detail`: how strong its high frequencies are beside the low ones, from 0 to 100. Without
// "FGOStrength" nothing is measured and it is 0.
void picture_detail_measure(const EncoderParams& params, CodingPicture& picture);

}  // namespace trelvideo
