#pragma once

#include <cstdint>

#include "api/settings/findings.h"
#include "api/settings/level_tables.h"
#include "trelvideo/settings.h"

namespace trelvideo {

// The frame in macroblocks as the engine codes it: Baseline as frames, the other profiles without frame_mbs_only_flag
// a whole number of macroblock pairs high.
int coded_frame_size(const trelVideoSettings& settings);

// That frame, and the time base that the stream carries.
CodedPicture coded_picture(const trelVideoSettings& settings);

// The largest coded picture buffer that the level admits, in bits; for the automatic level that of the highest.
std::int64_t largest_buffer_bits(const trelVideoSettings& settings);

// Holds size, rates, buffers and search range against the level. It is the settings that give way, or with
// `minimum_level_mode` the level; the automatic level admits everything but a frame rate above kMaxFrameRate, which
// no level admits. A picture beyond every level is coded at the automatic level as level 5.1. The picture size must
// be within its range.
void check_level_limits(trelVideoSettings& settings, bool minimum_level_mode, Findings& findings);

}  // namespace trelvideo
