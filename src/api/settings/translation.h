#pragma once

#include "core/encoder_settings.h"
#include "engine/avc_encoder.h"
#include "trelvideo/settings.h"

namespace trelvideo {

// Writes the host's choices over engine settings that hold the engine's defaults. It takes any record and checks
// nothing; the picture size is the caller's to pass on.
void settings_to_engine_params(const trelVideoSettings& api, EncoderSettings& engine);

// Hands the host's choices and picture size to an engine. False when it refuses them; otherwise `corrected` holds them
// as it has adopted them.
bool configure_engine(IAVCEncoder& engine, const trelVideoSettings& api, EncoderSettings& corrected);

}  // namespace trelvideo
