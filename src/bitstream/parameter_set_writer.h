#pragma once

#include <cstdint>

#include "bitstream/bit_writer.h"
#include "core/parameter_sets.h"

namespace trelvideo {

// Each resets `rbsp`, makes room and writes a whole RBSP with its trailing bits (H.264 7.3.2.1, 7.3.2.2).
void write_seq_parameter_set(BitWriter& rbsp, const SequenceParams& sps);
void write_pic_parameter_set(BitWriter& rbsp, const SequenceParams& sps, const PictureParams& pps);

// The factor by which num_units_in_tick and time_scale of the stream exceed those of the record: a tick of 1 unit is
// written as 1000 units of a faster clock.
constexpr std::int64_t vui_time_base_factor(const VuiParams& vui) {
    constexpr unsigned kFactor = 1000;
    return vui.num_units_in_tick == 1 && vui.time_scale <= UINT32_MAX / kFactor ? kFactor : 1;
}

}  // namespace trelvideo
