/*
 * Builds encoder settings for tests, starting from a library preset and overriding what the tests
 * depend on. bit_rate_settings extends the fixed-QP settings and passes the result through
 * repaired, which lets the library's own check adjust it; fixed_qp_settings and use_b_pictures do
 * not run that check.
 */
#include "support/settings.h"

#include <algorithm>

#include "support/messages.h"

namespace trelvideo::test {
namespace {

int preset_of(int profile) {
    if (profile == TREL_PROFILE_BASELINE) return TREL_PRESET_BASELINE;
    return profile == TREL_PROFILE_MAIN ? TREL_PRESET_MAIN_DVD : TREL_PRESET_HIGH;
}

}  // namespace

trelVideoSettings fixed_qp_settings(int profile, int width, int height, int qp) {
    trelVideoSettings settings;
    trelVideoDefaults(&settings, preset_of(profile), TREL_PAL);
    settings.level_id = 41;
    settings.def_horizontal_size = width;
    settings.def_vertical_size = height;
    settings.interlace_mode = TREL_INTERLACE_PROGRESSIVE;
    // Caps the preset's delay at 2 but keeps a smaller one.
    settings.reordering_delay = std::min(settings.reordering_delay, 2);
    settings.bit_rate_mode = TREL_RATE_FIXED_QP;
    settings.quant_pI = settings.quant_pP = settings.quant_pB = qp;
    settings.calc_quality = 1;
    return settings;
}

trelVideoSettings bit_rate_settings(int profile, int width, int height, int mode, int bit_rate) {
    trelVideoSettings settings = fixed_qp_settings(profile, width, height);
    settings.bit_rate_mode = mode;
    settings.bit_rate = bit_rate;
    // The buffer follows the maximum, not the average: a bit_rate of 4000 in a mode other than
    // constant gives a maximum of 8000 and a buffer size of 1000.
    settings.max_bit_rate = mode == TREL_RATE_CONSTANT ? bit_rate : 2 * bit_rate;
    settings.bit_rate_buffer_size = settings.max_bit_rate / 8;
    return repaired(settings);
}

void use_b_pictures(trelVideoSettings& settings, int count, BPictures structure) {
    // The delay is one more than the number of B pictures: 2 give a delay of 3, and 0 give 1 with
    // B slices off.
    settings.reordering_delay = count + 1;
    settings.use_b_slices = count > 0;
    settings.adaptive_b_frames = 0;
    settings.b_slice_reference = structure != BPictures::Plain;
    settings.b_slice_pyramid = structure == BPictures::Pyramid;
}

// Checks again after a round that did not pass, because the settings may have been changed by it.
// After eight rounds the settings are returned as they stand, even if none passed.
trelVideoSettings repaired(trelVideoSettings settings) {
    constexpr int kMaxRounds = 8;
    for (int round = 0; round < kMaxRounds; ++round) {
        if (trelVideoChkSettings(logging_resources, &settings, TREL_CHECK_FIX, 0) == TREL_CHECK_PASSED) break;
    }
    return settings;
}

}  // namespace trelvideo::test
