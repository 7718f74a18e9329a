#pragma once

#include "core/encoder_params.h"
#include "core/input_picture.h"
#include "engine/frame_submission.h"

namespace trelvideo {

// Whether the frame has pixels, fits the coded size, is read only within the extent that its stride gives, and is of
// a format and size that a converter can write.
bool frame_is_convertible(const EncoderParams& params, const FrameSubmission& submission);

// Converts and pads a convertible frame into the record and copies what came with it. The flags are not touched.
void prepare_input_picture(InputPicture& picture, const EncoderParams& params, const FrameSubmission& submission,
                           int display_number);

}  // namespace trelvideo
