#pragma once

#include "core/encoder_settings.h"
#include "engine/avc_encoder.h"
#include "trelvideo/settings.h"

namespace trelvideo {

// Whether the engine holds rates and buffer to the VCL factors of the profile (H.264 Table A-2), not the NAL ones.
bool uses_vcl_hrd(const trelVideoSettings& api);

// Writes the host's choices over engine settings that hold the engine's defaults. It takes any record and checks
// nothing; the picture size is the caller's to pass on.
void settings_to_engine_params(const trelVideoSettings& api, EncoderSettings& engine);

// Hands the host's choices and picture size to an engine. False when it refuses them; otherwise `corrected` holds them
// as it has adopted them.
bool configure_engine(IAVCEncoder& engine, const trelVideoSettings& api, EncoderSettings& corrected);

}  // namespace trelvideo
