#pragma once

#include <cstdint>

#include "trelvideo/settings.h"

namespace trelvideo {

// What trelVideoGetParSets does: normalises the record's frame rate and writes the SPS and the PPS of the stream that
// an instance of it codes. Gives 0, or 1 with `buffer` and `size` untouched when an argument is null or trelVideoNew
// would refuse the record. May throw std::bad_alloc.
int export_parameter_sets(trelVideoSettings* settings, std::uint8_t* buffer, std::uint32_t* size);

}  // namespace trelvideo
