#pragma once

#include "core/encoder_settings.h"
#include "engine/avc_encoder.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo {

enum class Adoption { Adopted, FailsCheck, RefusedByEngine };

// What becomes of a host's record, its frame rate normalised, on its way into an engine: the plain check, whose
// findings go to the printers of `get_rc` and which may bring the picture size into range in `api`, and then the
// engine, which leaves its corrected settings in `corrected`. trelVideoNew and trelVideoGetParSets both take this
// way, so that parameter sets are given for exactly the records of which an instance is made.
Adoption adopt_settings(IAVCEncoder& engine, trelGetResource get_rc, trelVideoSettings& api,
                        EncoderSettings& corrected);

}  // namespace trelvideo
