#include "api/settings/buffer_checks.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/arithmetic.h"
#include "core/parameter_sets.h"
#include "engine/params/hrd_units.h"

namespace trelvideo {
namespace {

using Settings = trelVideoSettings;

int bits_per_buffer_unit(const Settings& settings) {
    return settings.vbv_buffer_units == TREL_BUFFER_PERCENT ? 8 : 1;
}

int buffer_bits(const Settings& settings) {
    return saturate_to_int(std::int64_t{settings.bit_rate_buffer_size} * bits_per_buffer_unit(settings));
}

void check_buffer_holds_frames(Settings& settings, Findings& findings) {
    if (settings.time_scale < 1 || settings.num_units_in_tick < 1) return;  // reported with the ranges
    const int bits = buffer_bits(settings);
    const std::int64_t need = min_cpb_size(std::max(settings.bit_rate, settings.max_bit_rate), settings.time_scale,
                                           settings.num_units_in_tick);
    if (!falls_short(bits, need)) return;
    const int rate = max_rate_for_cpb(bits, settings.time_scale, settings.num_units_in_tick);
    if (findings.error("C056:H.264 Validation Error: Illegal bit rate, frame rate and CPB size combination. CPB should "
                       "be able to hold at least 4 frames. Bit rate should be reduced to %d.",
                       rate)) {
        settings.bit_rate = std::min(settings.bit_rate, rate);
        settings.max_bit_rate = std::min(settings.max_bit_rate, rate);
    }
}

void check_rate_form(Settings& settings, Findings& findings) {
    const bool constant_rate = settings.bit_rate_mode == TREL_RATE_CONSTANT;
    const int rate = constant_rate ? settings.bit_rate : settings.max_bit_rate;
    const int rounded = hrd_bit_rate(rate, settings.bit_rate_scale).value();
    if (rounded != rate &&
        findings.error("C043:H.264 Validation Error: bit rate value does not match HRD model. Should be %d.",
                       rounded)) {
        settings.max_bit_rate = rounded;
        settings.bit_rate = constant_rate ? rounded : std::min(settings.bit_rate, rounded);
    }
}

void check_buffer_form(Settings& settings, Findings& findings) {
    const int bits = buffer_bits(settings);
    const int rounded = hrd_cpb_size(bits, settings.cpb_size_scale).value();
    const int size = rounded / bits_per_buffer_unit(settings);
    if (rounded != bits &&
        findings.error(
            "C044:H.264 Validation Error: bit rate buffer size value does not match HRD model. Should be %d.", size)) {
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
