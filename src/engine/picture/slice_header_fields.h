#pragma once

#include "core/coding_picture.h"
#include "core/encoder_params.h"
#include "core/slice_header.h"

namespace trelvideo {

// The header of the slice of `picture` that starts at macroblock address `first_mb`.
void fill_slice_header_fields(SliceHeader& header, const EncoderParams& params, const CodingPicture& picture,
                              int first_mb, int slice_qp);

}  // namespace trelvideo
