/*
 * Checks one settings record against the H.264 rules and repairs it in place. Both entry points
 * lead into `run_checks`, which passes the same record and the same `Findings` through a fixed
 * series of checks, some defined here and the rest in the sibling headers. A check here reports
 * through `findings.error` and changes a field only when that returns true, so reporting and
 * repairing share one path. The order matters, since a check reads fields that earlier ones may
 * have altered.
 */
#include "api/settings/validation.h"

#include <algorithm>
#include <array>

#include "api/settings/buffer_checks.h"
#include "api/settings/device_checks.h"
#include "api/settings/findings.h"
#include "api/settings/frame_rate.h"
#include "api/settings/level_checks.h"
#include "api/settings/level_tables.h"
#include "api/settings/profile_checks.h"
#include "engine/params/counter_sizes.h"

namespace trelvideo {
namespace {

using Settings = trelVideoSettings;

constexpr const char* kNoReferenceB =
    "C037:H.264 Validation Error: reference B frames are not allowed for current configuration.";
constexpr const char* kNoPyramid =
    "C038:H.264 Validation Error: pyramidical coding is not allowed for current configuration.";
constexpr const char* kNoWeightedB =
    "C048:H.264 Validation Error: weighted bi-prediction is not allowed for current configuration.";

// Any nonzero value counts as on, negative ones too. A field that is already 0 reports nothing,
// because the && tests it before calling `error`.
void require_off(std::int32_t& field, const char* message, Findings& findings) {
    if (field != 0 && findings.error(message)) field = 0;
}

// `highest` goes to the message as well as into the field; texts without a placeholder leave it
// unused. Lower values, negative ones included, pass.
void require_at_most(std::int32_t& field, int highest, const char* message, Findings& findings) {
    if (field > highest && findings.error(message, highest)) field = highest;
}

void check_baseline_tools(Settings& settings, Findings& findings) {
    if (settings.profile_id != TREL_PROFILE_BASELINE) return;
    require_off(settings.me_weighted_p_mode,
                "C047:H.264 Validation Error: weighted prediction is not allowed for current configuration.", findings);
    require_off(settings.me_weighted_b_mode, kNoWeightedB, findings);
}

// A delay of 1 means no B pictures, so the tools that serve them have to be off. A longer delay
// rules out pic_order_cnt_type 2, because that type takes output order from decoding order; the
// repair is type 0.
void check_b_picture_tools(Settings& settings, Findings& findings) {
    if (settings.reordering_delay == 1) {
        require_off(settings.adaptive_b_frames,
                    "C049:H.264 Validation Error: adaptive_b_frames must be 0 for current configuration.", findings);
        require_off(settings.b_slice_reference, kNoReferenceB, findings);
        require_off(settings.b_slice_pyramid, kNoPyramid, findings);
        require_off(settings.me_weighted_b_mode, kNoWeightedB, findings);
    } else if (settings.reordering_delay > 1 && settings.pic_order_cnt_type == 2) {
        require_off(settings.pic_order_cnt_type,
                    "C054:H.264 Validation Error: pic_order_cnt_type 2 is not allowed for video streams with B frames.",
                    findings);
    }
}

// The lower bound gives way, not the upper one: min_quant 30 with max_quant 20 becomes 20.
void check_paired_fields(Settings& settings, Findings& findings) {
    require_at_most(settings.min_idr_interval, settings.idr_interval,
                    "C050:H.264 Validation Error: min_idr_interval must be less or equal than idr_interval.", findings);
    require_at_most(settings.min_quant, settings.max_quant,
                    "C051:H.264 Validation Error: min_quant must be less or equal than max_quant.", findings);
    if (settings.inter_search_shape == TREL_SEARCH_16X16) {
        require_at_most(settings.fast_sub_block_me, 0,
                        "C052:H.264 Validation Error: fast_sub_block_me must be 0 when using 16x16 search shape.",
                        findings);
    }
}

// With a pyramid, a delay of 4 needs (4 - 1) / 2 + 2 = 3 frames; with reference B pictures alone
// it needs 4, and with plain B pictures 2. The pyramid is tested first because it decides when
// both flags are set. The 64-bit operand keeps the subtraction from overflowing at the lowest
// 32-bit delay.
std::int64_t reference_frames_needed(const Settings& settings) {
    if (settings.b_slice_pyramid) return (std::int64_t{settings.reordering_delay} - 1) / 2 + 2;
    if (settings.b_slice_reference) return settings.reordering_delay;
    return settings.reordering_delay > 1 ? 2 : 1;
}

void check_references_for_b_pictures(Settings& settings, Findings& findings) {
    if (reference_frames_needed(settings) <= settings.num_reference_frames) return;
    // Picks the message. A pyramid with delay 4 and two reference frames gets here, as 3 > 2; it
    // is reported as C037 if b_slice_reference is set too, otherwise as C038. Both flags are
    // cleared together. With neither set, the B pictures themselves are too many and are dropped.
    const bool too_many_reference_b =
        settings.b_slice_reference && settings.reordering_delay > settings.num_reference_frames;
    if (too_many_reference_b || settings.b_slice_pyramid) {
        if (findings.error(too_many_reference_b ? kNoReferenceB : kNoPyramid)) {
            settings.b_slice_reference = settings.b_slice_pyramid = 0;
        }
    } else if (findings.error(
                   "C039:H.264 Validation Error: B frames/slices are not allowed for current configuration.")) {
        drop_b_pictures(settings);
    }
}

void check_pulldown(Settings& settings, Findings& findings) {
    constexpr std::array kPatterns = {TREL_PULLDOWN_23, TREL_PULLDOWN_32, TREL_PULLDOWN_FRAMES_23,
                                      TREL_PULLDOWN_FRAMES_32};
    constexpr std::array kTargetHundredths = {2997, 3000, 5994, 6000};
    if (std::ranges::count(kPatterns, settings.video_pulldown_flag) == 0) return;
    // Comparing in whole hundredths lets a rate such as 29.97 be matched exactly, as the integer
    // 2997.
    if (std::ranges::count(kTargetHundredths, time_base_in_hundredths(settings)) == 0) {
        require_off(settings.video_pulldown_flag,
                    "C045:H.264 Validation Error: Invalid target frame_rate/pulldown combination. Must be 29.97, 30, "
                    "59.94 or 60.",
                    findings);
    }
    if (settings.interlace_mode == TREL_INTERLACE_FIELDS &&
        findings.error("C033:H.264 Validation Error: Invalid interlace/pulldown combination. Must be progressive.")) {
        settings.interlace_mode = TREL_INTERLACE_MBAFF;
    }
}

void check_pyramid_depth(Settings& settings, Findings& findings) {
    constexpr int kPyramidSpan = 4;
    if (settings.reordering_delay >= kPyramidSpan) return;
    require_off(settings.b_slice_pyramid,
                "C034:H.264 Validation Error: Invalid b_slice_pyramid/reordering_delay combination. Must be disabled.",
                findings);
}

void check_slice_count(Settings& settings, Findings& findings) {
    // The row count depends on interlace_mode, which `check_pulldown` may change, so this check
    // has to run after that one.
    require_at_most(settings.slice_arg, mb_rows(settings.def_vertical_size, settings.interlace_mode),
                    "C052:H.264 Validation Error: number of slices must be less or equal than %d.", findings);
}

void check_video_type(const Settings& settings, const Findings& findings) {
    if (settings.video_type < TREL_PRESET_BASELINE || settings.video_type > TREL_PRESET_1SEG) {
        findings.warning("C031:H.264 Validation Warning: unknown video type %d.", settings.video_type);
    }
}

void check_intra_modes(Settings& settings, Findings& findings) {
    // Has to precede the test for no modes at all: a Main profile record with only 8x8 intra loses
    // it here, and the next step then turns 16x16 on.
    if (settings.profile_id != TREL_PROFILE_HIGH && (settings.enable_intra_8x8 || settings.enable_inter_8x8) &&
        findings.error("C052:H.264 Validation Error: 8x8 intra prediction is only allowed for high profile.")) {
        settings.enable_intra_8x8 = settings.enable_inter_8x8 = 0;
    }
    if (!settings.enable_intra_16x16 && !settings.enable_intra_8x8 && !settings.enable_intra_4x4 &&
        findings.error("C053:H.264 Validation Error: all intra prediction modes are disabled.")) {
        settings.enable_intra_16x16 = 1;
    }
}

// The message takes the fewest bits allowed and then `reasons`.
template <class... Reasons>
void check_counter_size(std::int32_t& bits, int fewest, Findings& findings, const char* message, Reasons... reasons) {
    // `std::clamp` requires that `fewest` does not exceed kMaxCounterBits. With `fewest` at 6, a
    // value of 4 becomes 6 and 7 stays as it is.
    const int allowed = std::clamp(bits, fewest, kMaxCounterBits);
    if (allowed != bits && findings.error(message, fewest, reasons...)) bits = allowed;
}

void check_counter_sizes(Settings& settings, Findings& findings) {
    check_counter_size(
        settings.log2_max_poc, min_poc_bits(settings.reordering_delay), findings,
        "C050:H.264 Validation Error: log2_max_poc should be in the range of [%d..16] for reordering delay %d.",
        settings.reordering_delay);
    // `min_frame_num_bits` takes interval then frequency, while the message prints frequency then
    // interval; keep the two orders apart.
    check_counter_size(settings.log2_max_frame_num, min_frame_num_bits(settings.idr_interval, settings.idr_frequency),
                       findings,
                       "C051:H.264 Validation Error: log2_max_frame_num should be in the range of [%d..16] for IDR "
                       "frequency/interval %d/%d.",
                       settings.idr_frequency, settings.idr_interval);
}

// Every check runs, and sees what the earlier ones repaired.
void run_checks(Settings& settings, bool minimum_level_mode, Findings& findings) {
    // Looked up once, from the profile as it comes in; the three checks that take `profile` share
    // this copy.
    const ProfileRules profile = profile_rules(settings.profile_id);
    check_restrictions(settings, profile, findings);
    check_baseline_tools(settings, findings);
    check_b_picture_tools(settings, findings);
    check_paired_fields(settings, findings);
    check_dependencies(settings, profile, findings);
    check_references_for_b_pictures(settings, findings);
    check_level_limits(settings, minimum_level_mode, findings);
    check_hrd_model(settings, findings);
    check_level_interlace(settings, profile, findings);
    // Goes before the pulldown check, which judges the target rate by the time base. It takes no
    // `findings`, so it reports nothing.
    reconcile_time_base(settings);
    check_pulldown(settings, findings);
    check_pyramid_depth(settings, findings);
    check_slice_count(settings, findings);
    check_video_type(settings, findings);
    check_buffer_fullness(settings, findings);
    check_intra_modes(settings, findings);
    check_device_rules(settings, findings);
    check_counter_sizes(settings, findings);
}

}  // namespace

int validate_settings(trelGetResource get_rc, trelVideoSettings* settings, std::uint32_t options) {
    Findings findings(get_rc, options & TREL_CHECK_FIX);
    // `findings` is built before this test so that a null record can still be reported.
    if (settings == nullptr) {
        findings.error("C000:H.264 Validation Check: No settings given.");
        return TREL_CHECK_NO_SETTINGS;
    }
    run_checks(*settings, options & TREL_CHECK_MINIMUM_LEVEL, findings);
    return findings.conclude();
}

int check_api_settings(trelGetResource get_rc, trelVideoSettings* settings, std::uint32_t options) {
    // A null record skips this step but still goes on, so that `validate_settings` reports it.
    if (settings != nullptr) normalize_frame_rate(*settings);
    return validate_settings(get_rc, settings, options);
}

}  // namespace trelvideo
