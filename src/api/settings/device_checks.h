#pragma once

#include "api/settings/findings.h"
#include "trelvideo/settings.h"

namespace trelvideo {

// The rules of the player that video_type names, if it names one (C100 to C113, C200 to C210).
void check_device_rules(trelVideoSettings& settings, Findings& findings);

// The highest level that the player of video_type plays: kHighestLevel for other video types.
int highest_device_level(int video_type);

// The repair for B pictures that cannot be had.
void drop_b_pictures(trelVideoSettings& settings);

}  // namespace trelvideo
