#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace trelvideo::test {

// What a sequence parameter set says of the level, the picture and the time base (H.264 7.3.2.1.1 and E.1.1).
struct SequenceFacts {
    int profile_idc = 0;
    int level = 0;  // level times ten, with TREL_LEVEL_1B for level 1b
    int width_mbs = 0;
    int frame_height_mbs = 0;  // FrameHeightInMbs: twice the map units where frames may hold fields
    bool frame_mbs_only = true;
    // From the VUI's timing information, when the set carries one: a field or a frame lasts
    // num_units_in_tick / time_scale seconds, so a frame lasts twice that.
    std::optional<std::uint32_t> num_units_in_tick;
    std::optional<std::uint32_t> time_scale;
};

// The first sequence parameter set of a byte stream, as an H.264 decoder reads it; nothing when there is none or it
// ends before its timing information.
std::optional<SequenceFacts> first_sequence_parameters(std::span<const std::uint8_t> stream);

}  // namespace trelvideo::test
