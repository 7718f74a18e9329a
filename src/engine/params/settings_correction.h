#pragma once

#include "core/encoder_settings.h"

namespace trelvideo {

// What settings_correct gives when it had to change something.
inline constexpr int kSettingsChanged = 1;

// The engine's defaults. They still need correcting.
void settings_defaults(EncoderSettings& settings, PictureSize& size);

// Brings every field into its range, makes the fields agree with each other and fits them to the level. Gives kOk,
// kSettingsChanged (SEIMask does not count) or kCannotFitLevel, which is also the answer to a NumUnitsInTick
// below 1 and to a width or height outside 1 to 16384.
int settings_correct(EncoderSettings& settings, const PictureSize& size);

// kOk when settings_correct would change nothing, else kCannotFitLevel.
int settings_check(const EncoderSettings& settings, const PictureSize& size);

}  // namespace trelvideo
