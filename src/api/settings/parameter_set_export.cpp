#include "api/settings/parameter_set_export.h"

#include "api/settings/frame_rate.h"
#include "api/settings/level_tables.h"
#include "api/settings/translation.h"
#include "engine/avc_encoder.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo {
namespace {

bool is_within(int value, int lowest, int highest) {
    return value >= lowest && value <= highest;
}

// The profiles that the engine codes. It makes any other Main.
bool is_coded_profile(int profile_id) {
    return profile_id == TREL_PROFILE_BASELINE || profile_id == TREL_PROFILE_MAIN || profile_id == TREL_PROFILE_HIGH;
}

// What the engine's correction would take too lightly: the result would describe some other stream. Besides the
// profile, it would change an entropy coding that is unknown or CABAC in Baseline, and drop B references from
// interlaced coding.
bool describes_a_stream(const trelVideoSettings& settings) {
    const int highest_entropy_mode =
        settings.profile_id == TREL_PROFILE_BASELINE ? TREL_ENTROPY_CAVLC : TREL_ENTROPY_CABAC;
    return is_coded_profile(settings.profile_id) &&
           is_within(settings.entropy_coding_mode, TREL_ENTROPY_CAVLC, highest_entropy_mode) &&
           is_within(settings.interlace_mode, TREL_INTERLACE_PROGRESSIVE, TREL_INTERLACE_MBAFF) &&
           (settings.b_slice_reference == 0 || settings.interlace_mode == TREL_INTERLACE_PROGRESSIVE) &&
           is_within(settings.def_horizontal_size, kMinPictureSide, kMaxPictureWidth) &&
           is_within(settings.def_vertical_size, kMinPictureSide, kMaxPictureHeight) && settings.time_scale >= 1 &&
           settings.num_units_in_tick >= 1;
}

}  // namespace

int export_parameter_sets(trelVideoSettings* settings, std::uint8_t* buffer, std::uint32_t* size) {
    if (settings == nullptr || buffer == nullptr || size == nullptr) return TREL_FAILED;
    normalize_frame_rate(*settings);
    if (!describes_a_stream(*settings)) return TREL_FAILED;

    const auto engine = create_engine();
    EncoderSettings corrected;
    if (!engine || !configure_engine(*engine, *settings, corrected)) return TREL_FAILED;
    return engine->get_parameter_sets(buffer, size) == kOk ? TREL_OK : TREL_FAILED;
}

}  // namespace trelvideo
