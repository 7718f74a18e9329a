#include "api/settings/level_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "api/settings/device_checks.h"
#include "api/settings/frame_rate.h"
#include "api/settings/level_tables.h"
#include "api/settings/translation.h"
#include "core/arithmetic.h"
#include "core/level_limits.h"
#include "core/plane.h"
#include "engine/params/level_choice.h"

namespace trelvideo {
namespace {

using Settings = trelVideoSettings;

constexpr const char* kSizeName = "frame_size";
constexpr const char* kRateName = "frame_rate";
constexpr const char* kAboveLevelLimit =
    "C018:H.264 Validation Error: Level %.1f does not allow %s to be greater than %d.";
constexpr const char* kRateAboveForResolution =
    "C023:H.264 Validation Error: Level %.1f does not allow %s to be greater than %.2f for current resolution.";

struct LimitedField {
    const char* name;
    std::int32_t Settings::*field;
    Limit limit;
};

constexpr auto kLimitedFields = std::to_array<LimitedField>({
    {"search_range", &Settings::search_range, Limit::SearchRange},
    {"bit_rate", &Settings::bit_rate, Limit::BitRate},
    {"max_bit_rate", &Settings::max_bit_rate, Limit::BitRate},
    {"bit_rate_buffer_size", &Settings::bit_rate_buffer_size, Limit::BufferSize},
});

// How many of the field's units make one of the limit's: the buffer is limited in bytes but may be given in bits.
int field_units(const Settings& settings, const LimitedField& limited) {
    return limited.limit == Limit::BufferSize && settings.vbv_buffer_units != TREL_BUFFER_PERCENT ? 8 : 1;
}

// The factors by which the engine will hold the rates and the buffer to the level: those of the HRD it writes, which
// at a fixed quantiser is none, and then the NAL ones.
Conformance conformance(const Settings& settings) {
    const bool rate_control =
        settings.bit_rate_mode == TREL_RATE_CONSTANT || settings.bit_rate_mode == TREL_RATE_VARIABLE;
    return rate_control && uses_vcl_hrd(settings) ? Conformance::Vcl : Conformance::Nal;
}

// The engine codes Baseline as frames, whatever frame_mbs_mode says, and a frame of the other profiles without
// frame_mbs_only_flag as macroblock pairs, interlaced or not.
int coded_structure(const Settings& settings) {
    if (settings.profile_id == TREL_PROFILE_BASELINE) return TREL_INTERLACE_PROGRESSIVE;
    return settings.frame_mbs_mode != 0 ? TREL_INTERLACE_MBAFF : settings.interlace_mode;
}

SizeAndRate size_and_rate(const Settings& settings) {
    return {coded_frame_size(settings), settings.frame_rate};
}

// Rows of macroblocks that the engine codes together: pairs where a frame may hold fields.
int row_unit(const Settings& settings) {
    return coded_structure(settings) == TREL_INTERLACE_PROGRESSIVE ? 1 : 2;
}

int coded_columns(const Settings& settings) {
    return round_up(settings.def_horizontal_size, kMbSize) / kMbSize;
}

int coded_rows(const Settings& settings) {
    return mb_rows(settings.def_vertical_size, coded_structure(settings));
}

// Cuts the height to at most `frame_size` macroblocks, and the width too where even the lowest picture has more, no
// wider than the level's longest side. A frame of macroblock pairs keeps a whole number of pairs.
void fit_picture_to(Settings& settings, int frame_size, int longest_side) {
    const int unit = row_unit(settings);
    const int rows = frame_size / coded_columns(settings) / unit * unit;
    if (rows < unit) settings.def_horizontal_size = std::min(frame_size / unit, longest_side) * kMbSize;
    settings.def_vertical_size = std::max(rows, unit) * kMbSize;
}

void check_level_defined(Settings& settings, Findings& findings) {
    constexpr int kFallbackLevel = 31;
    if (!is_level(settings.level_id) &&
        findings.error("C016:H.264 Validation Error: Level %.1f is undefined.", level_number(settings.level_id))) {
        settings.level_id = kFallbackLevel;
    }
}

// Even without fix mode this rounds a buffer size in bits down to whole bytes.
void check_level_limit(Settings& settings, int level, const LimitedField& limited, Findings& findings) {
    const int units = field_units(settings, limited);
    const int limit = level_limit(settings.profile_id, level, limited.limit, conformance(settings));
    int value = settings.*limited.field / units;
    if (is_level(level) && value > limit &&
        findings.error(kAboveLevelLimit, level_number(level), limited.name, limit)) {
        value = limit;
    }
    settings.*limited.field = value * units;
}

// Which of the picture's fields a check has reported. Each is reported once a call.
struct Reported {
    bool frame_size = false;
    bool frame_rate = false;
};

// Walks the level's entries up to the first that speaks against the picture: one that is too slow for a size in its
// bracket, or too small for a rate in its bracket. A rate listed to one decimal may be above what the level's
// macroblocks a second allow the picture; the lower one holds.
Reported check_brackets(std::span<const SizeAndRate> entries, int level, SizeAndRate& picture, Findings& findings) {
    const int whole_rate = truncate_to_int(picture.frame_rate + 0.5);
    SizeAndRate previous = {0, 0};
    for (const SizeAndRate& entry : entries) {
        const bool fits = picture.frame_size <= entry.frame_size;
        if (fits && picture.frame_size > previous.frame_size && picture.frame_rate > entry.frame_rate) {
            const double highest = std::min(entry.frame_rate, level_frame_rate_for_size(level, picture.frame_size));
            if (findings.error(kRateAboveForResolution, level_number(level), kRateName, highest)) {
                picture.frame_rate = highest;
            }
            return {.frame_rate = true};
        }
        if (!fits && whole_rate >= entry.frame_rate && whole_rate < previous.frame_rate) {
            if (findings.error("C025:H.264 Validation Error: Level %.1f does not allow %s to be greater than %d "
                               "for current framerate.",
                               level_number(level), kSizeName, entry.frame_size)) {
                picture.frame_size = entry.frame_size;
            }
            return {.frame_size = true};
        }
        previous = entry;
    }
    return {};
}

// H.264 A.3.1: neither the width nor the frame height is longer than Sqrt(8 x MaxFS) macroblocks.
void check_sides(Settings& settings, int level, Findings& findings) {
    const int longest = level_max_side(level);
    if (coded_columns(settings) > longest &&
        findings.error(kAboveLevelLimit, level_number(level), "def_horizontal_size", longest * kMbSize)) {
        settings.def_horizontal_size = longest * kMbSize;
    }
    const int tallest = longest / row_unit(settings) * row_unit(settings) * kMbSize;
    if (coded_rows(settings) > longest &&
        findings.error(kAboveLevelLimit, level_number(level), "def_vertical_size", tallest)) {
        settings.def_vertical_size = tallest;
    }
}

// The fastest time base up to `rate` at which the level admits the coded picture: the one that the normalisation
// gives the rate, with its tick lengthened just enough where that is still too fast, so that the engine codes the
// rate that passed.
void set_rate_within(Settings& settings, int level, double rate) {
    const int frame_size = coded_frame_size(settings);
    set_frame_rate(settings, allowed_rate_up_to(settings.video_type,
                                                std::min(rate, level_frame_rate_for_size(level, frame_size))));
    const int tick = level_tick_within(level, frame_size, settings.time_scale, settings.num_units_in_tick);
    if (tick != settings.num_units_in_tick) set_time_base(settings, settings.time_scale, tick);
}

// The fastest time base up to kMaxFrameRate: the one that the normalisation gives that rate, with its tick lengthened
// just enough where that is still too fast.
void set_rate_within_every_level(Settings& settings) {
    set_frame_rate(settings, allowed_rate_up_to(settings.video_type, kMaxFrameRate));
    const int tick = std::max(settings.num_units_in_tick, shortest_tick(settings.time_scale));
    if (tick != settings.num_units_in_tick) set_time_base(settings, settings.time_scale, tick);
}

// The automatic level rises as far as the picture needs, but no level admits more than kMaxFrameRate frames a second,
// and the engine would code such a time base at a slower one than passed. It is reported as the highest level
// reports it.
void check_automatic_rate(Settings& settings, Findings& findings) {
    if (settings.time_scale < 1 || settings.num_units_in_tick < 1) return;  // reported with the ranges
    if (admits_frame_rate(settings.time_scale, settings.num_units_in_tick)) return;
    if (findings.error(kRateAboveForResolution, level_number(kHighestLevel), kRateName, double{kMaxFrameRate})) {
        set_rate_within_every_level(settings);
    }
}

// MaxFS and MaxMBPS, the sides apart.
bool admits_size_and_rate(const Settings& settings, int level, int largest_frame) {
    const int frame_size = coded_frame_size(settings);
    return frame_size <= largest_frame &&
           level_admits_rate(level, frame_size, settings.time_scale, settings.num_units_in_tick);
}

// A picture that the level admits passes whatever the common sizes around it are listed with; the messages on its
// size and rate are those of the entries that speak against it.
Reported check_level_size_rate(Settings& settings, int level, Findings& findings) {
    const std::span<const SizeAndRate> entries = level_frame_rates(level);
    if (entries.empty() || level_admits_picture(level, coded_picture(settings))) return {};
    check_sides(settings, level, findings);
    const int largest = entries.back().frame_size;
    if (admits_size_and_rate(settings, level, largest)) return {};
    SizeAndRate picture = size_and_rate(settings);
    const int given_size = picture.frame_size;
    Reported reported = check_brackets(entries, level, picture, findings);
    if (!reported.frame_size && !reported.frame_rate && given_size > largest) {
        reported.frame_size = true;
        if (findings.error(kAboveLevelLimit, level_number(level), kSizeName, largest)) {
            picture.frame_size = largest;
        }
    }
    if (picture.frame_size < given_size) fit_picture_to(settings, picture.frame_size, level_max_side(level));
    if (picture.frame_rate < settings.frame_rate) set_rate_within(settings, level, picture.frame_rate);
    return reported;
}

// Reports what `reported` does not hold yet, and tells whether to repair.
template <class... Arguments>
bool report_once(bool& reported, Findings& findings, const char* format, Arguments... arguments) {
    if (reported) return findings.repairs();
    reported = true;
    return findings.error(format, arguments...);
}

// The rate that the stream carries is its time base's. A picture cut to a smaller size, or given a rate of the
// entries, may still be too fast for the level's macroblocks a second.
void check_coded_rate(Settings& settings, int level, Reported& reported, Findings& findings) {
    if (!is_level(level)) return;
    const int frame_size = coded_frame_size(settings);
    if (level_admits_rate(level, frame_size, settings.time_scale, settings.num_units_in_tick)) return;
    const double highest = level_frame_rate_for_size(level, frame_size);
    if (report_once(reported.frame_rate, findings, kRateAboveForResolution, level_number(level), kRateName, highest)) {
        set_rate_within(settings, level, highest);
    }
}

void check_reference_frames(Settings& settings, int level, Findings& findings) {
    const std::int64_t dpb_frames =
        level_limit(settings.profile_id, level, Limit::Dpb) / (std::int64_t{coded_frame_size(settings)} * kMbBytes);
    const int most = saturate_to_int(std::min<std::int64_t>(dpb_frames, kMaxDpbFrames) - settings.b_slice_pyramid);
    if (settings.num_reference_frames > most &&
        findings.error("C036:H.264 Validation Error: num_ref_frames must be in range 0..%d.", most)) {
        settings.num_reference_frames = most;
    }
}

// What `level` does not admit.
void hold_to_level(Settings& settings, int level, Findings& findings) {
    for (const LimitedField& limited : kLimitedFields) check_level_limit(settings, level, limited, findings);
    Reported reported = check_level_size_rate(settings, level, findings);
    check_coded_rate(settings, level, reported, findings);
    check_reference_frames(settings, level, findings);
}

bool is_below(const Settings& settings, int level) {
    return level_order(settings.level_id) < level_order(level);
}

// What no level admits asks for the highest, and a player caps the level: what its highest level does not admit is
// held to that level.
int or_highest(const Settings& settings, int level) {
    const int highest = highest_device_level(settings.video_type);
    return level != 0 && level_order(level) <= level_order(highest) ? level : highest;
}

// These three give the level they find needed.

int minimum_level_for_size_rate(Settings& settings, Findings& findings) {
    const int needed = or_highest(settings, level_for_picture(coded_picture(settings)));
    if (is_below(settings, needed) &&
        findings.error(
            "C024:H.264 Validation Error: Level %.1f does not allow given %s and %s. Level must be %.1f at least.",
            level_number(settings.level_id), kSizeName, kRateName, level_number(needed))) {
        settings.level_id = needed;
    }
    return needed;
}

int minimum_level_for_limit(Settings& settings, const LimitedField& limited, Findings& findings) {
    const int value = settings.*limited.field / field_units(settings, limited);
    const int needed =
        or_highest(settings, level_for_limit(settings.profile_id, limited.limit, value, conformance(settings)));
    if (is_below(settings, needed) &&
        findings.error("C022:H.264 Validation Error: Level %.1f does not allow given %s. Level must be %.1f.",
                       level_number(settings.level_id), limited.name, level_number(needed))) {
        settings.level_id = needed;
    }
    return needed;
}

int minimum_level_for_dpb(Settings& settings, Findings& findings) {
    const std::int64_t frames = std::int64_t{settings.num_reference_frames} + settings.b_slice_pyramid;
    const int needed = or_highest(
        settings, level_for_limit(settings.profile_id, Limit::Dpb, frames * coded_frame_size(settings) * kMbBytes));
    if (is_below(settings, needed) && findings.error("C040:H.264 Validation Error: Level must be %1.1f to allow this "
                                                     "configuration (gop structure, num_ref_frames).",
                                                     level_number(needed))) {
        settings.level_id = needed;
    }
    return needed;
}

// The lowest level that admits the settings, at least the one given.
int raise_level(Settings& settings, Findings& findings) {
    int level = settings.level_id;
    const auto at_least = [&level](int needed) {
        if (level_order(level) < level_order(needed)) level = needed;
    };
    at_least(minimum_level_for_size_rate(settings, findings));
    for (const LimitedField& limited : kLimitedFields) at_least(minimum_level_for_limit(settings, limited, findings));
    at_least(minimum_level_for_dpb(settings, findings));
    return level;
}

}  // namespace

std::int64_t largest_buffer_bits(const Settings& settings) {
    const int level = is_level(settings.level_id) ? settings.level_id : kHighestLevel;
    return std::int64_t{level_limit(settings.profile_id, level, Limit::BufferSize, conformance(settings))} * 8;
}

int coded_frame_size(const Settings& settings) {
    return frame_size_in_mbs(settings.def_horizontal_size, settings.def_vertical_size, coded_structure(settings));
}

CodedPicture coded_picture(const Settings& settings) {
    return {coded_columns(settings), coded_rows(settings), settings.time_scale, settings.num_units_in_tick};
}

// In minimum-level mode what even the highest level does not admit is reported, and repaired, as without the mode.
void check_level_limits(Settings& settings, bool minimum_level_mode, Findings& findings) {
    if (settings.level_id == TREL_LEVEL_AUTOMATIC) {
        check_automatic_rate(settings, findings);
        return;
    }
    check_level_defined(settings, findings);
    hold_to_level(settings, minimum_level_mode ? raise_level(settings, findings) : settings.level_id, findings);
}

}  // namespace trelvideo
