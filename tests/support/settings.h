#pragma once

#include "trelvideo/trelvideo.h"

namespace trelvideo::test {

// Progressive settings at 25 frames a second and level 4.1, which allows interlacing and sizes up to 1920x1080, with
// calc_quality on. `profile` is a TREL_PROFILE_ value; all but Baseline have CABAC and one B picture between anchors.
trelVideoSettings fixed_qp_settings(int profile, int width, int height, int qp = 26);

// The same under TREL_RATE_CONSTANT or TREL_RATE_VARIABLE (peak twice the average), with a buffer of one second.
trelVideoSettings bit_rate_settings(int profile, int width, int height, int mode, int bit_rate);

enum class BPictures { Plain, References, Pyramid };

// Always `count` B pictures between anchors, whatever the content.
void use_b_pictures(trelVideoSettings& settings, int count, BPictures structure = BPictures::Plain);

// After the library's repairs, which may take several rounds.
trelVideoSettings repaired(trelVideoSettings settings);

}  // namespace trelvideo::test
