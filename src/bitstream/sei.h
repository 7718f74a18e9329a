#pragma once

#include <cstdint>
#include <span>

#include "bitstream/bit_writer.h"
#include "core/coding_picture.h"
#include "core/encoder_params.h"

namespace trelvideo {

// Appends to `out` those messages of `request_mask` (SeiMessageBit) that the settings enable and that a decoder can
// parse with the stream's SPS, in the order of their payload types: all in one NAL unit or, with "WriteSingleSEI", each
// in its own. `user_data` is the content of a user-data message; `rbsp` is scratch. Throws std::bad_alloc.
void write_sei_nal(BitWriter& rbsp, BitWriter& out, const CodingPicture& picture, const EncoderParams& params,
                   int request_mask, std::span<const std::uint8_t> user_data);

}  // namespace trelvideo
