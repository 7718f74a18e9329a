#pragma once

#include <cstdint>

#include "core/coding_picture.h"
#include "core/encoder_params.h"
#include "engine/rate/multipass_stats.h"

namespace trelvideo {

// The coded picture buffer of the hypothetical reference decoder (H.264 C.1). A plain value: a copy tries out what
// pictures would do to it. Sizes are in bits, times in seconds.
struct BufferModel {
    bool enabled = false;  // when not, only tick_rate has a meaning
    bool cbr = false;
    double tick_rate = 0;  // field periods per second
    std::int64_t cpb_size = 0;
    std::int64_t bit_rate = 0;
    std::int64_t target_fullness = 0;  // to be left when the stream ends

    bool started = false;      // a picture has been removed
    double time_base = 0;      // what cpb_removal_delay counts from
    double initial_delay = 0;  // of the current buffering period

    // The last picture
    std::int64_t fullness = 0;      // after its removal
    std::int64_t filler_bits = 0;   // that must follow it
    std::int64_t deficit_bits = 0;  // by which it was too large
    double final_arrival = 0;
    double removal = 0;
    double before_removal = 0;  // from the final arrival of the picture before to its removal
};

// The buffer before the first picture.
BufferModel bm_init(const EncoderParams& params);

// initial_cpb_removal_delay, in 90 kHz ticks, if the next picture starts a buffering period.
int bm_initial_removal_delay(const BufferModel& buffer, int cpb_removal_delay);

// Lets the next picture arrive and removes it. It has a deficit when it leaves less than `margin` bits behind.
void rc_buffer_update(BufferModel& buffer, const MultipassStatsRecord& record, std::int64_t margin, std::int64_t bits);

// Adds bits to the end of the last picture's access unit, if there is one.
void bm_extend_picture(BufferModel& buffer, std::int64_t bits);

// Over so many last pictures the stream works towards the target fullness.
inline constexpr int kClosingPictures = 50;

// The margin of a picture with which `pictures` are left in the stream, itself included.
std::int64_t bm_closing_margin(const BufferModel& buffer, int pictures);

// The fullness around the last removal, in FullnessUnits.
CpbState bm_cpb_state(const BufferModel& buffer, int units);

// Truncates toward zero, and saturates far enough below the limits of the type that sums cannot overflow.
std::int64_t truncate_to_bits(double bits);

}  // namespace trelvideo
