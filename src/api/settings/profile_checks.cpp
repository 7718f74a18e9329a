/*
 * Holds a record against the rules of a profile and repairs it where the findings ask for that.
 * profile_rules picks the rules, check_restrictions tests single fields against
 * kProfileRestrictionTable, check_dependencies compares fields with each other, and
 * check_level_interlace compares interlacing with the level. A violation goes to findings.error,
 * whose result tells whether to change the field. Without a repair the value stays, so a later
 * check can still meet numbers out of range; the picture sides are the exception and are always
 * clamped.
 */
#include "api/settings/profile_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "api/settings/frame_rate.h"
#include "api/settings/level_tables.h"
#include "core/encoder_settings.h"
#include "engine/params/hrd_units.h"
#include "engine/params/level_choice.h"

namespace trelvideo {
namespace {

using Settings = trelVideoSettings;

struct Range {
    int lowest;
    int highest;

    // Both ends are allowed, so a range {n, n} admits n alone.
    constexpr bool holds(int value) const { return value >= lowest && value <= highest; }
};

enum class Treatment {
    Plain,
    PictureSide,  // always repaired, because later checks divide by it
    AspectTerm,   // not checked when it is -1 or a display aspect ratio is given
    HrdScale,     // repaired to 0, which has it computed
};

struct Restriction {
    const char* name;
    std::int32_t Settings::*field;
    Range range;
    Treatment treatment = Treatment::Plain;
    // Copies range when it is left out, so it must be declared after it. Rows that give it also
    // have to spell out the treatment, because the braces are positional. For example,
    // reordering_delay may be 1 to 11 in Main and High, but only 1 in Baseline.
    Range baseline_range = range;
};

constexpr Range kSwitch = {0, 1};
constexpr Range kOff = {0, 0};

// In the order of their messages.
constexpr auto kProfileRestrictionTable = std::to_array<Restriction>({
    {"idr_interval", &Settings::idr_interval, {1, 300}},
    {"reordering_delay", &Settings::reordering_delay, {1, 11}, Treatment::Plain, {1, 1}},
    {"interlace_mode", &Settings::interlace_mode, {0, TREL_INTERLACE_MBAFF}, Treatment::Plain, kOff},
    {"def_horizontal_size",
     &Settings::def_horizontal_size,
     {kMinPictureSide, kMaxPictureWidth},
     Treatment::PictureSide},
    {"def_vertical_size", &Settings::def_vertical_size, {kMinPictureSide, kMaxPictureHeight}, Treatment::PictureSide},
    {"num_reference_frames", &Settings::num_reference_frames, {1, kMaxDpbFrames}},
    {"rd_optimization", &Settings::rd_optimization, kSwitch},
    {"max_l0_active", &Settings::max_l0_active, {0, 31}},
    {"max_l1_active", &Settings::max_l1_active, {0, 31}},
    {"quant_pI", &Settings::quant_pI, {0, kMaxQp}},
    {"quant_pP", &Settings::quant_pP, {0, kMaxQp}},
    {"quant_pB", &Settings::quant_pB, {0, kMaxQp}},
    {"min_quant", &Settings::min_quant, {0, kMaxQp}},
    {"max_quant", &Settings::max_quant, {0, kMaxQp}},
    {"bit_rate_mode", &Settings::bit_rate_mode, {TREL_RATE_CONSTANT, TREL_RATE_VARIABLE}},
    {"inter_search_shape", &Settings::inter_search_shape, kSwitch},
    {"entropy_coding_mode", &Settings::entropy_coding_mode, kSwitch, Treatment::Plain, kOff},
    {"use_hadamard_transform", &Settings::use_hadamard_transform, kSwitch},
    {"sar_width", &Settings::sar_width, {1, 1024}, Treatment::AspectTerm},
    {"sar_height", &Settings::sar_height, {1, 1024}, Treatment::AspectTerm},
    {"video_format", &Settings::video_format, {TREL_VIDEO_FORMAT_AUTOMATIC, TREL_VIDEO_FORMAT_UNSPECIFIED}},
    {"video_full_range", &Settings::video_full_range, kSwitch},
    {"num_units_in_tick", &Settings::num_units_in_tick, {1, kDefaultTimeScale}},
    {"time_scale", &Settings::time_scale, {1, kDefaultTimeScale}},
    {"use_deblocking_filter", &Settings::use_deblocking_filter, kSwitch},
    {"deblocking_alphaC0_offset", &Settings::deblocking_alphaC0_offset, {-6, 6}},
    {"deblocking_beta_offset", &Settings::deblocking_beta_offset, {-6, 6}},
    {"write_au_delimiters", &Settings::write_au_delimiters, kSwitch},
    {"write_seq_end_code", &Settings::write_seq_end_code, kSwitch},
    {"write_timestamps", &Settings::write_timestamps, kSwitch},
    {"timestamp_offset", &Settings::timestamp_offset, {0, 9999999}},
    {"vcsd_sensibility", &Settings::vcsd_sensibility, {0, 100}},
    {"b_slice_reference", &Settings::b_slice_reference, kSwitch},
    {"b_slice_pyramid", &Settings::b_slice_pyramid, kSwitch},
    {"me_weighted_p_mode", &Settings::me_weighted_p_mode, kSwitch, Treatment::Plain, kOff},
    {"me_weighted_b_mode", &Settings::me_weighted_b_mode, kOff},
    {"bit_rate_scale", &Settings::bit_rate_scale, {0, kMaxHrdScale}, Treatment::HrdScale},
    {"cpb_size_scale", &Settings::cpb_size_scale, {0, kMaxHrdScale}, Treatment::HrdScale},
    {"vbv_buffer_units", &Settings::vbv_buffer_units, {TREL_BUFFER_PERCENT, TREL_BUFFER_90KHZ}},
});

// Tells whether to repair.
bool restriction_message(const ProfileRules& profile, const char* name, Range range, Findings& findings) {
    // A range of one value gets C012 with that value, as when Baseline demands an
    // entropy_coding_mode of 0; a wider one gets C011 with both ends.
    if (range.lowest == range.highest) {
        return findings.error("C012:H.264 Validation Error: In '%s' profile,'%s' must be %d.", profile.name, name,
                              range.lowest);
    }
    return findings.error("C011:H.264 Validation Error: In '%s' profile, '%s' must be in the range [%d, %d].",
                          profile.name, name, range.lowest, range.highest);
}

// Works on a reference into the record, so the checks that follow see a repaired value.
void check_restriction(Settings& settings, const Restriction& rule, const ProfileRules& profile, Findings& findings) {
    const Range range = profile.id == TREL_PROFILE_BASELINE ? rule.baseline_range : rule.range;
    std::int32_t& value = settings.*rule.field;
    if (range.holds(value)) return;
    // One positive term is enough. With pic_ar_x at 16 a sar_width of 0 passes, but with both
    // terms at -1, as the presets set them, the same 0 is reported.
    const bool has_display_aspect = settings.pic_ar_x > 0 || settings.pic_ar_y > 0;
    if (rule.treatment == Treatment::AspectTerm && (value == -1 || has_display_aspect)) return;

    // The message has to be the first operand: the other way round, a wrong picture side would be
    // repaired without being reported.
    if (restriction_message(profile, rule.name, range, findings) || rule.treatment == Treatment::PictureSide) {
        // Clamping goes to the nearer end: an idr_interval of 400 becomes 300, and 0 becomes 1. A
        // scale out of range becomes 0 instead of the end it passed.
        value = rule.treatment == Treatment::HrdScale ? 0 : std::clamp(value, range.lowest, range.highest);
    }
}

}  // namespace

// The id in the result can differ from the argument, and check_restrictions relies on that to
// notice an unsupported profile.
ProfileRules profile_rules(int profile_id) {
    switch (profile_id) {
        case TREL_PROFILE_MAIN: return {profile_id, "Main"};
        case TREL_PROFILE_HIGH: return {profile_id, "High"};
        default: return {TREL_PROFILE_BASELINE, "Baseline"};
    }
}

void check_restrictions(Settings& settings, const ProfileRules& profile, Findings& findings) {
    // The range is the id of the rules alone. A record whose unsupported number led to the
    // Baseline rules therefore fails with C012, and a repair writes Baseline's id into it.
    check_restriction(settings, {"profile_id", &Settings::profile_id, {profile.id, profile.id}}, profile, findings);
    for (const Restriction& rule : kProfileRestrictionTable) check_restriction(settings, rule, profile, findings);
}

void check_dependencies(Settings& settings, const ProfileRules& profile, Findings& findings) {
    // Takes the field by reference and clears it only if findings.error says so. A field that is
    // already 0 draws no message, because the comparison comes first.
    const auto forbid_with_interlacing = [&](const char* name, std::int32_t& value) {
        if (value != 0 && findings.error("C013:H.264 Validation Error: In '%s' profile, '%s' must be %d if '%s' is %d.",
                                         profile.name, name, 0, "interlace_mode", settings.interlace_mode)) {
            value = 0;
        }
    };
    // Names the two modes instead of testing for non-zero, so an interlace_mode out of range that
    // was not repaired triggers nothing here.
    if (settings.interlace_mode == TREL_INTERLACE_FIELDS || settings.interlace_mode == TREL_INTERLACE_MBAFF) {
        forbid_with_interlacing("b_slice_reference", settings.b_slice_reference);
        forbid_with_interlacing("b_slice_pyramid", settings.b_slice_pyramid);
    }
    // A constant rate is not compared. With a variable one, a bit_rate of 9000000 against a
    // maximum of 8000000 is reported and brought down to 8000000, while equal rates pass.
    if (settings.bit_rate_mode == TREL_RATE_VARIABLE && settings.bit_rate > settings.max_bit_rate &&
        findings.error("C014:H.264 Validation Error: In '%s' profile, '%s' must be in the range [0,'%s'].",
                       profile.name, "bit_rate", "max_bit_rate")) {
        settings.bit_rate = settings.max_bit_rate;
    }
}

void check_level_interlace(Settings& settings, const ProfileRules& profile, Findings& findings) {
    // Baseline has had its message already: its range of interlace_mode is 0 alone.
    if (settings.interlace_mode == TREL_INTERLACE_PROGRESSIVE || profile.id == TREL_PROFILE_BASELINE) return;
    constexpr Range kInterlacedLevels = {kLowestInterlacedLevel, kHighestInterlacedLevel};
    // is_level is asked before the range, so a number that is no level draws no C020. The repair
    // gives up the interlacing and keeps the level; in the message level 13 reads 1.3.
    if (is_level(settings.level_id) && !kInterlacedLevels.holds(settings.level_id) &&
        findings.error("C020:H.264 Validation Error: %s must be %i for %s Level %.1f.", "interlace_mode",
                       TREL_INTERLACE_PROGRESSIVE, profile.name, level_number(settings.level_id))) {
        settings.interlace_mode = TREL_INTERLACE_PROGRESSIVE;
    }
}

}  // namespace trelvideo
