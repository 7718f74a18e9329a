#include "api/settings/parameter_set_export.h"

#include <algorithm>
#include <array>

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

// What the engine's correction would take too lightly: the result would describe some other stream.
bool describes_a_stream(const trelVideoSettings& settings) {
    return is_within(settings.profile_id, TREL_PROFILE_BASELINE, TREL_PROFILE_HIGH_444) &&
           is_within(settings.interlace_mode, TREL_INTERLACE_PROGRESSIVE, TREL_INTERLACE_MBAFF) &&
           is_within(settings.def_horizontal_size, kMinPictureSide, kMaxPictureWidth) &&
           is_within(settings.def_vertical_size, kMinPictureSide, kMaxPictureHeight) && settings.time_scale >= 1 &&
           settings.num_units_in_tick >= 1;
}

bool configure(IAVCEncoder& engine, const trelVideoSettings& settings) {
    EncoderSettings engine_settings;
    PictureSize size;
    engine.get_default_settings(&engine_settings, &size);
    size.Width = settings.def_horizontal_size;
    size.Height = settings.def_vertical_size;
    settings_to_engine_params(settings, engine_settings);
    return engine.set_settings(&engine_settings, &size) == kOk;
}

}  // namespace

int export_parameter_sets(trelVideoSettings* settings, std::uint8_t* buffer, std::uint32_t* size) {
    if (settings == nullptr || buffer == nullptr || size == nullptr) return TREL_FAILED;
    normalize_frame_rate(*settings);
    if (!describes_a_stream(*settings)) return TREL_FAILED;

    const auto engine = create_engine();
    std::array<std::uint8_t, TREL_PARAMETER_SETS_MAX_SIZE> bytes{};
    std::uint32_t count = 0;
    if (!engine || !configure(*engine, *settings) || engine->get_parameter_sets(bytes.data(), &count) != kOk) {
        return TREL_FAILED;
    }
    std::copy_n(bytes.begin(), count, buffer);
    *size = count;
    return TREL_OK;
}

}  // namespace trelvideo
