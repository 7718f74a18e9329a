/*
 * Follows the decoder's buffer picture by picture, as arrival and removal times on one clock, and
 * derives the fullness from them. bm_init sets the state before the first picture, and each
 * rc_buffer_update then removes one picture and reports a deficit or the filler it needs. The
 * updates must come in coding order, since each starts from the final arrival that the last one
 * left. Bits added to a picture later go through bm_extend_picture, which keeps fullness and
 * arrival time in step.
 */
#include "engine/rate/buffer_model.h"

#include <algorithm>
#include <cmath>

#include "core/arithmetic.h"

namespace trelvideo {
namespace {

// Kept from both ends of the buffer, against the rounding of the signalled delays.
constexpr int kSafetyBits = 160;
constexpr std::int64_t kMinFillerBits = 80;

// Values in other units are taken as bits. In a buffer of 2,000,000 bits, 90 percent is 1,800,000;
// at 4,000,000 bits per second, 36,000 ticks are 1,600,000. Multiplying before dividing keeps the
// fraction until the end.
std::int64_t fullness_in_bits(const BufferModel& buffer, std::int64_t value, int units) {
    if (units == kFullnessPercent) value = buffer.cpb_size * value / 100;
    if (units == kFullness90kHz) value = value * buffer.bit_rate / kHrdClockRate;
    return std::clamp<std::int64_t>(value, 0, buffer.cpb_size);
}

// The 90 kHz ticks in which the buffer fills.
int max_delay(const BufferModel& buffer) {
    return saturate_to_int(kHrdClockRate * buffer.cpb_size / buffer.bit_rate);
}

double signalled_delay(const BufferModel& buffer, int cpb_removal_delay) {
    return static_cast<double>(bm_initial_removal_delay(buffer, cpb_removal_delay)) / kHrdClockRate;
}

// A decoder removes the first picture after the signalled delay, whatever its cpb_removal_delay says.
void start_stream(BufferModel& buffer, int cpb_removal_delay) {
    // Chosen so that time_base plus the picture's own removal delay comes to exactly the signalled
    // delay.
    buffer.time_base = signalled_delay(buffer, cpb_removal_delay) - cpb_removal_delay / buffer.tick_rate;
    buffer.started = true;
}

void deliver_picture(BufferModel& buffer, std::int64_t bits) {
    const double earliest = buffer.removal - buffer.initial_delay;
    // At a variable rate, bits arrive no sooner than the initial delay before removal, which keeps
    // the buffer from filling further. At a constant rate they follow the last picture without a
    // gap.
    const double initial_arrival = buffer.cbr ? buffer.final_arrival : std::max(buffer.final_arrival, earliest);
    const double arrived = (buffer.removal - initial_arrival) * buffer.bit_rate;

    // Rounds away from zero. Bits that start to arrive 0.5 s before removal at 1,000,000 per
    // second make 500,000, so a picture of 200,000 leaves 300,000. A negative result means that
    // the picture had not fully arrived in time.
    buffer.fullness = truncate_to_bits(arrived < 0 ? std::floor(arrived) : std::ceil(arrived)) - bits;
    // This needs the final arrival of the picture before, so it must precede the next line.
    buffer.before_removal = buffer.removal - buffer.final_arrival;
    buffer.final_arrival = initial_arrival + static_cast<double>(bits) / buffer.bit_rate;
}

// At a constant rate bits keep arriving, and those that would not fit by the next removal must be filler.
void add_filler(BufferModel& buffer, double next_removal) {
    const std::int64_t arrived = truncate_to_bits(std::ceil((next_removal - buffer.final_arrival) * buffer.bit_rate));
    const std::int64_t overshoot = arrived - (buffer.cpb_size - kSafetyBits);
    if (overshoot <= 0) return;
    // Filler comes in whole bytes and has a least size: an overshoot of 30 bits rounds up to 32
    // and becomes 80, while one of 161 becomes 168.
    buffer.filler_bits = std::max(round_up(overshoot, 8), kMinFillerBits);
    bm_extend_picture(buffer, buffer.filler_bits);
}

}  // namespace

std::int64_t truncate_to_bits(double bits) {
    // Up to this limit a double holds every integer exactly. A NaN comes out as the lower limit,
    // because fmax returns its other operand.
    constexpr double kLimit = 0x1p53;
    return static_cast<std::int64_t>(std::fmin(std::fmax(bits, -kLimit), kLimit));
}

// The corrected settings hold exactly the rate and the size that the HRD parameters state, and hold them also when the
// VUI leaves those out.
BufferModel bm_init(const EncoderParams& params) {
    const EncoderSettings& settings = params.settings;
    BufferModel buffer;
    buffer.enabled = settings.UseNalHRD || settings.UseVclHRD;
    buffer.tick_rate = static_cast<double>(params.sps.vui.time_scale) / params.sps.vui.num_units_in_tick;
    if (!buffer.enabled) return buffer;

    buffer.cbr = settings.RCMode == kConstantBitRate;
    buffer.cpb_size = settings.CpbSize;
    buffer.bit_rate = settings.HssRate;
    buffer.target_fullness = fullness_in_bits(buffer, settings.CpbFullnessTarget, settings.CpbFullnessUnits);
    buffer.fullness = fullness_in_bits(buffer, settings.CpbFullness, settings.CpbFullnessUnits);
    // Serves only as input to signalled_delay on the next line: it is the time in which the
    // initial fullness arrives. The result is then a whole number of 90 kHz ticks, as a decoder
    // will see it; 900,000 bits at 1,000,000 per second give 81,000 ticks.
    buffer.time_base = static_cast<double>(buffer.fullness) / buffer.bit_rate;
    buffer.time_base = buffer.initial_delay = buffer.removal = signalled_delay(buffer, 0);
    return buffer;
}

int bm_initial_removal_delay(const BufferModel& buffer, int cpb_removal_delay) {
    const double wait = cpb_removal_delay / buffer.tick_rate + buffer.time_base - buffer.final_arrival;
    const int ticks = truncate_to_int(wait * kHrdClockRate + 0.499999);
    // The delay is at least one tick, even when the last picture arrives after the removal time,
    // and at most the time that fills the buffer.
    return std::max(std::min(ticks, max_delay(buffer)), 1);
}

void rc_buffer_update(BufferModel& buffer, const MultipassStatsRecord& record, std::int64_t margin, std::int64_t bits) {
    buffer.filler_bits = buffer.deficit_bits = 0;
    if (!buffer.enabled) return;
    if (!buffer.started) start_stream(buffer, record.cpb_removal_delay);

    buffer.removal = record.cpb_removal_delay / buffer.tick_rate + buffer.time_base;
    const double next_removal = record.next_removal_delay / buffer.tick_rate + buffer.time_base;
    // The order matters here. Both removal times above still count from the old time base, and so
    // does the signalled delay, which also needs the final arrival of the previous picture. Only
    // then does the base move to this removal.
    if (record.flags & kPictureIdr) {
        buffer.initial_delay = signalled_delay(buffer, record.cpb_removal_delay);
        buffer.time_base = buffer.removal;
    }

    deliver_picture(buffer, bits);
    // With a margin of 10,000 and 4,000 bits left, the deficit is 6,160.
    buffer.deficit_bits = std::max<std::int64_t>(margin + kSafetyBits - buffer.fullness, 0);
    if (buffer.cbr && buffer.deficit_bits == 0) add_filler(buffer, next_removal);
}

void bm_extend_picture(BufferModel& buffer, std::int64_t bits) {
    if (!buffer.started) return;
    buffer.fullness -= bits;
    buffer.final_arrival += static_cast<double>(bits) / buffer.bit_rate;
}

std::int64_t bm_closing_margin(const BufferModel& buffer, int pictures) {
    // The share grows as the end nears: of a target of 500,000 bits, 50 pictures left ask for
    // 10,000, 10 ask for 50,000, and the last asks for all of it.
    return pictures <= kClosingPictures ? buffer.target_fullness / pictures : 0;
}

CpbState bm_cpb_state(const BufferModel& buffer, int units) {
    const auto in_units = [&](double seconds) {
        if (units == kFullnessPercent) return seconds * 100 * buffer.bit_rate / buffer.cpb_size;
        return seconds * (units == kFullnessBits ? buffer.bit_rate : kHrdClockRate);
    };
    int full = max_delay(buffer);
    if (units == kFullnessPercent) full = 100;
    if (units == kFullnessBits) full = saturate_to_int(buffer.cpb_size);
    // At a variable rate the time since the last arrival can exceed what the buffer holds, because
    // arrival pauses, so the value is capped at full.
    return {.before = std::min(truncate_to_int(std::ceil(in_units(buffer.before_removal))), full),
            .after = truncate_to_int(std::floor(in_units(buffer.removal - buffer.final_arrival)))};
}

}  // namespace trelvideo
