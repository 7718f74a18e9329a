#pragma once

#include <cstdint>

#include "core/parameter_sets.h"

namespace trelvideo {

// counting_type of H.264 Table D-3.
enum class CountingType { NoDropping = 1, DropTwoEachMinute = 4 };

// The label of a picture in a clock timestamp (H.264 D.2.2).
struct TimeCode {
    CountingType counting_type = CountingType::NoDropping;
    bool cnt_dropped_flag = false;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int n_frames = 0;
    std::int64_t time_offset = 0;

    bool operator==(const TimeCode&) const = default;
};

// The time code `fields` field periods after the start; a negative count is taken as 0. With `ntsc`, a clock of
// 60000 / 1001 fields a second drops frame labels. The time base must be positive.
TimeCode time_code_at(std::int64_t fields, const VuiParams& vui, bool ntsc);

}  // namespace trelvideo
