#pragma once

#include <cstdint>
#include <optional>

#include "core/coding_picture.h"
#include "core/encoder_params.h"
#include "engine/rate/multipass_stats.h"

namespace trelvideo {

// The running times of a stream, in field periods.
struct StreamClocks {
    explicit StreamClocks(const EncoderParams& params);

    const int signalled_output_delay;
    const int min_removal_interval;  // that the level demands between two pictures (H.264 A.3.1)

    int decode_clock = 0;         // in coding order
    int present_clock = 0;        // in display order; leaps where a second pass starts in the middle of its statistics
    int output_clock = 0;         // the same without leaps, and so comparable with decode_clock
    std::int64_t buffering_time;  // decoding time of the last IDR picture
};

int pic_struct_for_frame(const EncoderSettings& settings, const InputPicture& frame);

// Gives the next frame in display order its pic_struct, presentation time and duration: those of its first pass when
// `record` is not null.
void time_frame(StreamClocks& clocks, const EncoderParams& params, InputPicture& frame,
                const MultipassStatsRecord* record);

// Gives the next picture in coding order its decoding time and the delays of its picture timing message. The output
// times, its own and that of the next picture of its group, are readings of output_clock.
void time_coded_picture(StreamClocks& clocks, CodingPicture& picture, int output_time,
                        std::optional<int> next_output_time);

}  // namespace trelvideo
