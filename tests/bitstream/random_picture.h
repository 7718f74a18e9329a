#pragma once

#include <cstdint>
#include <vector>

#include "core/encoder_params.h"
#include "core/mb_info.h"
#include "core/picture_type.h"

namespace trelvideo::test {

// The records and the coefficient stream of a picture that is one slice.
struct RandomPicture {
    std::vector<MbInfo> mbs;
    std::vector<std::int16_t> coefficients;
};

// Macroblocks of every kind that no mode decision would choose, but that a decoder must accept. One seed gives the same
// picture for both entropy coders, each in its own layout. `ref_count` counts frames.
RandomPicture random_picture(const EncoderParams& params, SliceType type, const PerList<int>& ref_count, unsigned seed);

}  // namespace trelvideo::test
