#pragma once

#include <cstdint>
#include <vector>

#include "core/coding_picture.h"
#include "core/encoder_params.h"

namespace trelvideo {

// One entry per macroblock of a coded picture, in raster order, also under MBAFF.
struct AqMaps {
    // The parameters must outlive the maps.
    explicit AqMaps(const EncoderParams& encoder_params);

    const EncoderParams& params;
    std::vector<std::int8_t> qp_map;

    // Work space
    std::vector<double> qscale_map;
    std::vector<int> activity;
    std::vector<int> mean_square;
};

// Fills qp_map with `qp` (0 to 51), varied from macroblock to macroblock by "MaskingType" and "MaskingStrength".
void aq_build_qp_map(AqMaps& maps, const CodingPicture& picture, int qp);

}  // namespace trelvideo
