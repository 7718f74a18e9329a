#pragma once

#include "bitstream/bit_writer.h"
#include "core/encoder_params.h"
#include "core/slice_header.h"
#include "support/frame.h"

// Hand-filled records from which the tests build small streams.
namespace trelvideo::test {

Bytes bytes_of(const BitWriter& writer);

// A High profile stream of frames that are 6 by 4 macroblocks, at 25 frames a second, without an HRD.
EncoderParams small_stream_params();

// The header of a picture's only slice, without deblocking.
SliceHeader whole_picture_header(const EncoderParams& params, SliceType type, int frame_num, int poc);

// Appends the SPS and the PPS as NAL units.
void append_parameter_sets(BitWriter& stream, const EncoderParams& params);

}  // namespace trelvideo::test
