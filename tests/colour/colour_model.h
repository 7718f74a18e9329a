#pragma once

#include "colour/convert.h"

namespace trelvideo {

// Converts one sample at a time in plain integers, and returns what it wrote. The pair must have a converter.
ConvertedSize model_convert(const ColourConvertRequest& request, ColourSourceCode source, ColourOutputLayout layout);

// Of the first plane, for a planar source.
int source_pixel_bytes(ColourSourceCode source);

}  // namespace trelvideo
