#pragma once

#include "core/encoder_settings.h"

namespace trelvideo {

// The first step of the correction: enforces the ranges that depend on no other field.
void clamp_to_field_ranges(EncoderSettings& settings);

}  // namespace trelvideo
