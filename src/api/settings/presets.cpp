/*
 * Builds a complete settings record from a preset number. apply_preset clears the record, resolves
 * the number through kAliases, finds the row in kPresets, and writes the common values, the frame
 * rate, the row's own fields and then the rates. The steps share fields, so their order counts:
 * the rate step reads the profile and level written just before it, and the 1seg timing replaces
 * the frame rate set earlier.
 */
#include "api/settings/presets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "api/settings/frame_rate.h"
#include "api/settings/level_tables.h"
#include "api/settings/preset_table.h"
#include "core/arithmetic.h"
#include "core/video_type.h"
#include "engine/params/hrd_units.h"

namespace trelvideo {
namespace {

struct Alias {
    int number;
    int video_type;
};

constexpr auto kAliases = std::to_array<Alias>({
    {TREL_PRESET_ALIAS_HD_DVD, TREL_PRESET_HD_DVD},
    {TREL_PRESET_ALIAS_BD_MV_LOW_PEAK, TREL_PRESET_BD_MV_LOW_PEAK},
    {TREL_PRESET_ALIAS_BD_MV_SD, TREL_PRESET_BD_MV_SD},
    {TREL_PRESET_ALIAS_BD_MV, TREL_PRESET_BD_MV},
    {TREL_PRESET_ALIAS_PSP, TREL_PRESET_PSP},
    {TREL_PRESET_ALIAS_IPOD, TREL_PRESET_IPOD},
    {TREL_PRESET_ALIAS_IPOD_VGA, TREL_PRESET_IPOD_VGA},
});

// A number that is no alias comes back unchanged, whether or not a preset has it.
int resolve_alias(int number) {
    const auto alias = std::ranges::find(kAliases, number, &Alias::number);
    return alias == kAliases.end() ? number : alias->video_type;
}

// For an unknown number the record takes the values of the first row but keeps the number itself
// in video_type.
const Preset& find_preset(int video_type) {
    const auto preset = std::ranges::find(kPresets, video_type, &Preset::video_type);
    return preset == kPresets.end() ? kPresets.front() : *preset;
}

void set_values(trelVideoSettings& settings, std::span<const FieldValue> values, bool pal) {
    for (const FieldValue& value : values) {
        if (value.field != nullptr) settings.*value.field = pal ? value.pal : value.ntsc;
    }
}

// Has to run after the common values, which switch these tools on. A reordering_delay of 1 means
// no B frames, since the engine is given one less.
void drop_tools_outside_profile(trelVideoSettings& settings) {
    if (settings.profile_id != TREL_PROFILE_HIGH) settings.enable_intra_8x8 = settings.enable_inter_8x8 = 0;
    if (settings.profile_id != TREL_PROFILE_BASELINE) return;
    settings.reordering_delay = 1;
    settings.adaptive_b_frames = settings.use_b_slices = settings.me_weighted_p_mode = 0;
    settings.entropy_coding_mode = TREL_ENTROPY_CAVLC;
}

void set_preset_fields(trelVideoSettings& settings, const Preset& preset, bool pal) {
    settings.profile_id = preset.coding.profile;
    settings.level_id = preset.coding.level;
    settings.search_range = preset.coding.search_range;
    settings.num_reference_frames = preset.coding.reference_frames;
    settings.interlace_mode = preset.picture.interlace_mode;
    settings.def_horizontal_size = preset.picture.width;
    settings.def_vertical_size = pal ? preset.picture.pal_height : preset.picture.ntsc_height;
    drop_tools_outside_profile(settings);
    set_values(settings, preset.further, pal);
}

// The buffer is rounded down and the rates up to what the HRD parameters can express.
void set_rate_fields(trelVideoSettings& settings, const Preset& preset) {
    // The product needs 64 bits: a peak of 8000000 for 4 seconds is 1000000 * 360000 before the
    // division makes it 4000000 bytes.
    const int wanted_bytes = saturate_to_int(std::int64_t{preset.rate.peak / 8} * preset.rate.buffer_time / kOneSecond);
    const int bytes = std::min(wanted_bytes, level_limit(settings.profile_id, settings.level_id, Limit::BufferSize));
    settings.bit_rate_mode = preset.rate.mode;
    // hrd_cpb_size works in bits and the record in bytes, hence the factor of 8 both ways.
    settings.bit_rate_buffer_size = hrd_cpb_size(bytes * 8).value() / 8;
    settings.bit_rate = round_up(preset.rate.average, hrd_bit_rate(preset.rate.average).unit);
    settings.max_bit_rate = round_up(preset.rate.peak, hrd_bit_rate(preset.rate.peak).unit);
}

// The flags lack TREL_VUI_EXPLICIT, so the stream has no VUI.
void set_1seg_timing(trelVideoSettings& settings) {
    settings.time_scale = 15000;
    settings.num_units_in_tick = 1001;
    settings.frame_rate = 15000.0 / 1001;
    settings.vui_flags = TREL_VUI_TIMING | TREL_VUI_NAL_HRD;
}

}  // namespace

const char* apply_preset(trelVideoSettings& settings, int video_type, bool pal) {
    // Fields that no later step names get their 0 here.
    settings = {};
    settings.video_type = resolve_alias(video_type);
    const Preset& preset = find_preset(settings.video_type);
    set_values(settings, kCommonValues, pal);
    set_frame_rate(settings, pal ? kPalFrameRate : kNtscFrameRate);
    set_preset_fields(settings, preset, pal);
    set_rate_fields(settings, preset);
    if (is_1seg_broadcast(settings.video_type)) set_1seg_timing(settings);
    return pal ? preset.name.pal : preset.name.ntsc;
}

}  // namespace trelvideo
