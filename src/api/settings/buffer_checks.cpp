#include "api/settings/buffer_checks.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "api/settings/frame_rate.h"
#include "api/settings/level_checks.h"
#include "core/arithmetic.h"
#include "core/level_limits.h"
#include "core/parameter_sets.h"
#include "engine/params/hrd_units.h"
#include "engine/params/level_choice.h"

namespace trelvideo {
namespace {

using Settings = trelVideoSettings;

constexpr const char* kBufferNotInHrdForm =
    "C044:H.264 Validation Error: bit rate buffer size value does not match HRD model. Should be %d.";

int bits_per_buffer_unit(const Settings& settings) {
    return settings.vbv_buffer_units == TREL_BUFFER_PERCENT ? 8 : 1;
}

int buffer_bits(const Settings& settings) {
    return saturate_to_int(std::int64_t{settings.bit_rate_buffer_size} * bits_per_buffer_unit(settings));
}

// The time base that the engine codes at. It makes the frame rate no faster than kMaxFrameRate and, at a level of its
// table, no faster than the level's macroblocks a second allow.
struct TimeBase {
    int time_scale;
    int num_units_in_tick;
};

TimeBase coded_time_base(const Settings& settings) {
    TimeBase coded = {
        saturate_to_int(std::min(std::int64_t{settings.time_scale}, fastest_time_scale(settings.num_units_in_tick))),
        settings.num_units_in_tick};
    const int level = level_index(settings.level_id);
    if (level < 0) return coded;
    coded.num_units_in_tick =
        tick_within_mb_rate(kLevelLimits[level], coded_frame_size(settings), coded.time_scale, coded.num_units_in_tick);
    return coded;
}

// A buffer size in HRD form that holds `bits`.
int hrd_cpb_size_above(std::int64_t bits) {
    const HrdQuantity below = hrd_cpb_size(saturate_to_int(bits));
    return below.value() < bits ? saturate_to_int(std::int64_t{below.count + 1} * below.unit) : below.value();
}

// The slowest time base at which the buffer holds four frames at kMinBitRate, on the clock of the normalisation.
void hold_frames_in(Settings& settings, int bits) {
    constexpr int kFramesHeld = 4;
    const int time_scale = std::max(time_scale_for(double{kFramesHeld} * kMinBitRate / bits), 1);
    set_time_base(settings, time_scale, saturate_to_int(std::int64_t{bits / kFramesHeld} * time_scale / kMinBitRate));
}

// The engine's rate control runs at kMinBitRate at least, so a buffer too small for four frames at that rate has to
// grow instead. Where the level admits no buffer that large, whatever the buffer given, the frame rate rises to what
// the level's largest holds.
void check_buffer_holds_frames(Settings& settings, Findings& findings) {
    if (settings.time_scale < 1 || settings.num_units_in_tick < 1) return;  // reported with the ranges
    const auto [time_scale, num_units_in_tick] = coded_time_base(settings);
    // The engine holds the buffer to the level, and lowers the rates to what that buffer holds.
    const int largest = hrd_cpb_size(saturate_to_int(largest_buffer_bits(settings))).value();
    const int bits = std::min(buffer_bits(settings), largest);
    const std::int64_t lowest_need = min_cpb_size(kMinBitRate, time_scale, num_units_in_tick);
    const bool level_holds_frames = lowest_need <= largest;
    const int peak = std::max({settings.bit_rate, settings.max_bit_rate, kMinBitRate});
    if (!falls_short(bits, min_cpb_size(peak, time_scale, num_units_in_tick)) && level_holds_frames) return;
    const int rate = max_rate_for_cpb(bits, time_scale, num_units_in_tick);
    if (rate < kMinBitRate || !level_holds_frames) {
        const int size = (level_holds_frames ? std::min(hrd_cpb_size_above(lowest_need), largest) : largest) /
                         bits_per_buffer_unit(settings);
        if (findings.error(kBufferNotInHrdForm, size)) {
            settings.bit_rate = std::min(settings.bit_rate, kMinBitRate);
            settings.max_bit_rate = std::min(settings.max_bit_rate, kMinBitRate);
            settings.bit_rate_buffer_size = size;
            settings.cpb_size_scale = 0;
            if (!level_holds_frames) hold_frames_in(settings, largest);
        }
    } else if (findings.error("C056:H.264 Validation Error: Illegal bit rate, frame rate and CPB size combination. "
                              "CPB should be able to hold at least 4 frames. Bit rate should be reduced to %d.",
                              rate)) {
        settings.bit_rate = std::min(settings.bit_rate, rate);
        settings.max_bit_rate = std::min(settings.max_bit_rate, rate);
    }
}

// A scale chosen by the host in which `value` has no whole unit would round it up; it gives way to the automatic one.
int usable_scale(int value, int base, int scale) {
    const bool below_one_unit = is_hrd_scale(scale) && value < (1 << (base + scale));
    return scale != 0 && below_one_unit ? 0 : scale;
}

// The rate that the HRD parameters carry is rounded to their units, and is at least kMinBitRate.
void check_rate_form(Settings& settings, Findings& findings) {
    const bool constant_rate = settings.bit_rate_mode == TREL_RATE_CONSTANT;
    const int rate = constant_rate ? settings.bit_rate : settings.max_bit_rate;
    const int scale = usable_scale(rate, kBitRateBase, settings.bit_rate_scale);
    const int rounded = std::max(hrd_bit_rate(rate, scale).value(), kMinBitRate);
    if ((rounded != rate || scale != settings.bit_rate_scale) &&
        findings.error("C043:H.264 Validation Error: bit rate value does not match HRD model. Should be %d.",
                       rounded)) {
        settings.bit_rate_scale = scale;
        settings.max_bit_rate = rounded;
        settings.bit_rate = constant_rate ? rounded : std::min(settings.bit_rate, rounded);
    }
}

void check_buffer_form(Settings& settings, Findings& findings) {
    const int bits = buffer_bits(settings);
    const int scale = usable_scale(bits, kCpbSizeBase, settings.cpb_size_scale);
    const int rounded = hrd_cpb_size(bits, scale).value();
    const int size = rounded / bits_per_buffer_unit(settings);
    if ((rounded != bits || scale != settings.cpb_size_scale) && findings.error(kBufferNotInHrdForm, size)) {
        settings.cpb_size_scale = scale;
        settings.bit_rate_buffer_size = size;
    }
}

struct FullBuffer {
    int value;
    const char* unit;
};

// Nothing when the fullness is a time and there is no rate to measure the buffer by.
std::optional<FullBuffer> full_buffer(const Settings& settings) {
    if (settings.vbv_buffer_units == TREL_BUFFER_BITS) return FullBuffer{settings.bit_rate_buffer_size, "bits"};
    if (settings.vbv_buffer_units != TREL_BUFFER_90KHZ) return FullBuffer{100, "percent"};
    const int rate = settings.max_bit_rate > 0 ? settings.max_bit_rate : settings.bit_rate;
    if (rate <= 0) return std::nullopt;
    return FullBuffer{truncate_to_int(settings.bit_rate_buffer_size * double{kHrdClockRate} / rate + 0.5), "(90kHz)"};
}

}  // namespace

void check_hrd_model(Settings& settings, Findings& findings) {
    if (settings.bit_rate_mode == TREL_RATE_FIXED_QP) return;
    check_buffer_holds_frames(settings, findings);
    check_rate_form(settings, findings);
    check_buffer_form(settings, findings);
}

void check_buffer_fullness(Settings& settings, Findings& findings) {
    const std::optional<FullBuffer> full = full_buffer(settings);
    if (settings.bit_rate_mode == TREL_RATE_FIXED_QP || !full) return;
    const auto check = [&](std::int32_t& fullness, const char* message) {
        if ((fullness < 0 || fullness > full->value) && findings.error(message, 0, full->value, full->unit)) {
            fullness = fullness < 0 ? 0 : full->value;
        }
    };
    check(settings.vbv_buffer_fullness,
          "C041:H.264 Validation Error: initial buffer fullness must be between %d and %d %s.");
    check(settings.vbv_buffer_fullness_trg,
          "C042:H.264 Validation Error: target buffer fullness must be between %d and %d %s.");
}

}  // namespace trelvideo
