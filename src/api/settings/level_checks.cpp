#include "api/settings/level_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "api/settings/level_tables.h"
#include "core/arithmetic.h"
#include "core/plane.h"
#include "engine/params/level_choice.h"

namespace trelvideo {
namespace {

using Settings = trelVideoSettings;

constexpr const char* kSizeName = "frame_size";
constexpr const char* kRateName = "frame_rate";
constexpr const char* kAboveLevelLimit =
    "C018:H.264 Validation Error: Level %.1f does not allow %s to be greater than %d.";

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

SizeAndRate size_and_rate(const Settings& settings) {
    return {frame_size_in_mbs(settings.def_horizontal_size, settings.def_vertical_size, settings.interlace_mode),
            settings.frame_rate};
}

// Only whole macroblocks count here.
int dpb_frame_bytes(const Settings& settings) {
    return (settings.def_horizontal_size / kMbSize) * (settings.def_vertical_size / kMbSize) * kMbBytes;
}

void check_level_defined(Settings& settings, Findings& findings) {
    constexpr int kFallbackLevel = 31;
    if (!is_level(settings.level_id) && findings.table_error("C016:H.264 Validation Error: Level %.1f is undefined.",
                                                             level_number(settings.level_id))) {
        settings.level_id = kFallbackLevel;
    }
}

// Even without fix mode this rounds a buffer size in bits down to whole bytes.
void check_level_limit(Settings& settings, const LimitedField& limited, Findings& findings) {
    const int units = field_units(settings, limited);
    const int limit = level_limit(settings.profile_id, settings.level_id, limited.limit);
    int value = settings.*limited.field / units;
    if (is_level(settings.level_id) && value > limit &&
        findings.table_error(kAboveLevelLimit, level_number(settings.level_id), limited.name, limit)) {
        value = limit;
    }
    settings.*limited.field = value * units;
}

// Walks the level's entries up to the first that speaks against the picture: one that is too slow for a size in its
// bracket, or too small for a rate in its bracket. False when none does.
bool check_brackets(const std::vector<SizeAndRate>& entries, double level, SizeAndRate& picture, Findings& findings) {
    const int whole_rate = truncate_to_int(picture.frame_rate + 0.5);
    SizeAndRate previous = {0, 0};
    for (const SizeAndRate& entry : entries) {
        const bool fits = picture.frame_size <= entry.frame_size;
        if (fits && picture.frame_size > previous.frame_size && picture.frame_rate > entry.frame_rate) {
            if (findings.table_error("C023:H.264 Validation Error: Level %.1f does not allow %s to be greater than "
                                     "%.2f for current resolution.",
                                     level, kRateName, entry.frame_rate)) {
                picture.frame_rate = entry.frame_rate;
            }
            return true;
        }
        if (!fits && whole_rate >= entry.frame_rate && whole_rate < previous.frame_rate) {
            if (findings.table_error("C025:H.264 Validation Error: Level %.1f does not allow %s to be greater than %d "
                                     "for current framerate.",
                                     level, kSizeName, entry.frame_size)) {
                picture.frame_size = entry.frame_size;
            }
            return true;
        }
        previous = entry;
    }
    return false;
}

// A frame size that is too large is repaired by cutting the height.
void check_level_size_rate(Settings& settings, Findings& findings) {
    const std::vector<SizeAndRate> entries = level_frame_rates(settings.level_id);
    if (entries.empty()) return;
    const double level = level_number(settings.level_id);
    const int largest = entries.back().frame_size;
    SizeAndRate picture = size_and_rate(settings);
    const int given_size = picture.frame_size;
    if (!check_brackets(entries, level, picture, findings) && given_size > largest &&
        findings.table_error(kAboveLevelLimit, level, kSizeName, largest)) {
        picture.frame_size = largest;
    }
    settings.frame_rate = picture.frame_rate;
    if (picture.frame_size < given_size) {
        settings.def_vertical_size =
            std::max(picture.frame_size * kMbSize * kMbSize / settings.def_horizontal_size, kMinPictureSide);
    }
}

void check_reference_frames(Settings& settings, Findings& findings) {
    const int dpb_frames = level_limit(settings.profile_id, settings.level_id, Limit::Dpb) / dpb_frame_bytes(settings);
    const int most = saturate_to_int(std::int64_t{std::min(dpb_frames, kMaxDpbFrames)} - settings.b_slice_pyramid);
    if (settings.num_reference_frames > most &&
        findings.error("C036:H.264 Validation Error: num_ref_frames must be in range 0..%d.", most)) {
        settings.num_reference_frames = most;
    }
}

bool is_below(const Settings& settings, int level) {
    return level_order(settings.level_id) < level_order(level);
}

// What no level admits asks for the highest.
int or_highest(int level) {
    return level != 0 ? level : kHighestLevel;
}

void minimum_level_for_size_rate(Settings& settings, Findings& findings) {
    const int needed = or_highest(level_for_size_rate(size_and_rate(settings)));
    if (is_below(settings, needed) &&
        findings.table_error(
            "C024:H.264 Validation Error: Level %.1f does not allow given %s and %s. Level must be %.1f at least.",
            level_number(settings.level_id), kSizeName, kRateName, level_number(needed))) {
        settings.level_id = needed;
    }
}

void minimum_level_for_limit(Settings& settings, const LimitedField& limited, Findings& findings) {
    const int value = settings.*limited.field / field_units(settings, limited);
    const int needed = or_highest(level_for_limit(settings.profile_id, limited.limit, value));
    if (is_below(settings, needed) &&
        findings.table_error("C022:H.264 Validation Error: Level %.1f does not allow given %s. Level must be %.1f.",
                             level_number(settings.level_id), limited.name, level_number(needed))) {
        settings.level_id = needed;
    }
}

void minimum_level_for_dpb(Settings& settings, Findings& findings) {
    const std::int64_t frames = std::int64_t{settings.num_reference_frames} + settings.b_slice_pyramid;
    const int needed = level_for_limit(settings.profile_id, Limit::Dpb, frames * dpb_frame_bytes(settings));
    if (is_below(settings, needed) && findings.error("C040:H.264 Validation Error: Level must be %1.1f to allow this "
                                                     "configuration (gop structure, num_ref_frames).",
                                                     level_number(needed))) {
        settings.level_id = needed;
    }
}

}  // namespace

void check_level_limits(Settings& settings, bool minimum_level_mode, Findings& findings) {
    if (settings.level_id == TREL_LEVEL_AUTOMATIC) return;
    check_level_defined(settings, findings);
    if (minimum_level_mode) {
        minimum_level_for_size_rate(settings, findings);
        for (const LimitedField& limited : kLimitedFields) minimum_level_for_limit(settings, limited, findings);
        minimum_level_for_dpb(settings, findings);
    } else {
        for (const LimitedField& limited : kLimitedFields) check_level_limit(settings, limited, findings);
        check_level_size_rate(settings, findings);
        check_reference_frames(settings, findings);
    }
}

}  // namespace trelvideo
