#pragma once

#include "trelvideo/settings.h"

namespace trelvideo {

// Fills the whole record from a preset (TREL_PRESET_*) and gives the preset's name, which lives as long as the library.
const char* apply_preset(trelVideoSettings& settings, int video_type, bool pal);

}  // namespace trelvideo
