#pragma once

#include <cstddef>
#include <cstdio>

#include "core/coding_picture.h"
#include "core/encoder_params.h"
#include "engine/encoder_statistics.h"

namespace trelvideo {

// The squared differences between a picture and its reconstruction, over the coded area.
PlaneMeasures picture_squared_error(const EncoderParams& params, const CodingPicture& picture, const DpbEntry& recon);

// Counts a picture whose access unit has `bytes` bytes.
void count_coded_picture(EncoderStatistics& statistics, const EncoderParams& params, const CodingPicture& picture,
                         std::size_t bytes);

// Adds the error of the picture counted last.
void update_quality_statistics(EncoderStatistics& statistics, const EncoderParams& params, const PlaneMeasures& error);

// A summary or, from `mode` 2 on, one more line of a table at the end of the file.
void print_statistics(std::FILE* file, const EncoderStatistics& statistics, int mode);

}  // namespace trelvideo
