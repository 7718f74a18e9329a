#pragma once

#include "colour/convert.h"

// The entries of the conversion table. Each expects a positive width and height.

namespace trelvideo {

using ColourConverter = void (*)(const ColourConvertRequest& request);

// Row copies and byte loops, which use the request's chroma stride; 4:4:4 uses the luma stride for all planes.
void convert_planar_to_luma(const ColourConvertRequest& request);
void convert_yv12_to_planar420(const ColourConvertRequest& request);
void convert_i420_to_planar420(const ColourConvertRequest& request);
void convert_yuy2_to_luma(const ColourConvertRequest& request);
void convert_uyvy_to_luma(const ColourConvertRequest& request);
void convert_yuy2_to_planar422(const ColourConvertRequest& request);
void convert_yvyu_to_planar422(const ColourConvertRequest& request);
void convert_uyvy_to_planar422(const ColourConvertRequest& request);
void convert_packed24_to_planar444(const ColourConvertRequest& request);
void convert_packed32_to_planar444(const ColourConvertRequest& request);

// The rest choose a vector member at every call, by the processor's flags and the request's scan.
void convert_yuy2_to_planar420(const ColourConvertRequest& request);
void convert_yvyu_to_planar420(const ColourConvertRequest& request);
void convert_uyvy_to_planar420(const ColourConvertRequest& request);
void convert_vuya_to_planar420(const ColourConvertRequest& request);
void convert_vuya_to_planar422(const ColourConvertRequest& request);

void convert_bgr3_to_planar420(const ColourConvertRequest& request);
void convert_bgra_to_planar420(const ColourConvertRequest& request);
void convert_r24c_to_planar420(const ColourConvertRequest& request);
void convert_r32c_to_planar420(const ColourConvertRequest& request);
void convert_bgr3_to_planar422(const ColourConvertRequest& request);
void convert_bgra_to_planar422(const ColourConvertRequest& request);

}  // namespace trelvideo
