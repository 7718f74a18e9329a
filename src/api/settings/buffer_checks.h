#pragma once

#include "api/settings/findings.h"
#include "trelvideo/settings.h"

namespace trelvideo {

// Neither check applies to a fixed QP.

// The buffer must hold four frames (C056), and the HRD parameters must be able to express it and the rate (C043, C044).
void check_hrd_model(trelVideoSettings& settings, Findings& findings);

// The initial and the target fullness must lie within the buffer (C041, C042).
void check_buffer_fullness(trelVideoSettings& settings, Findings& findings);

}  // namespace trelvideo
