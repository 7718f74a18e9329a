#pragma once

#include <cstdint>

#include "trelvideo/trelvideo.h"

namespace trelvideo {

// Holds the record against the rules of profile, level, buffer model and target device, and prints a numbered message
// for each finding: through the printers of `get_rc`, or to standard output when it is null or has none. The options
// and results are the TREL_CHECK_* values. Even without TREL_CHECK_FIX the picture size is brought into its range and
// the time base made to agree with the frame rate.
int validate_settings(trelGetResource get_rc, trelVideoSettings* settings, std::uint32_t options);

// The same after normalize_frame_rate: what trelVideoChkSettings does.
int check_api_settings(trelGetResource get_rc, trelVideoSettings* settings, std::uint32_t options);

}  // namespace trelvideo
