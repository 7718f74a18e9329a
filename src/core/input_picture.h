#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/picture_type.h"
#include "core/plane.h"
#include "trelvideo/records.h"

namespace trelvideo {

// How hard the look-ahead found a frame to code, summed over the inner macroblocks of its top field.
struct LookaheadCosts {
    std::int64_t intra_cost = 0;
    std::int64_t inter_cost = 0;
    std::int64_t inter_cost_weighted = 0;
    std::int64_t best_cost = 0;  // the cheaper of intra and inter, block by block
    std::int64_t best_cost_weighted = 0;
};

// Mean and mean absolute deviation of a plane's samples.
struct PlaneStatistics {
    int mean = 0;
    int deviation = 0;
};

inline constexpr int kMaxUserInfoSize = 1000;

// A frame of the host, converted to padded planar 4:2:0, with what came along with it.
struct InputPicture {
    std::uint32_t flags = 0;  // the input pool's; guarded by the GOP queue's lock
    int display_number = 0;   // frames accepted before it
    PaddedPlane luma;
    ChromaPair<PaddedPlane> chroma;

    // Look-ahead
    LookaheadCosts costs;
    PlaneStatistics luma_statistics;
    TypeHint type_hint = TypeHint::None;

    // Timing, in field periods
    int pic_struct = kPicStructFrame;
    int duration = 0;
    int presentation_time = -1;  // until the GOP queue first meets the frame
    int time_offset = 0;

    // From the host
    int chapter_distance = -1;  // frames to the next chapter mark; -1 when none follows
    std::array<std::uint8_t, kMaxUserInfoSize> user_info{};
    int user_info_size = 0;
    int user_data_kind = 0;  // TREL_USER_DATA_*, or 0 for none
    std::vector<std::uint8_t> user_data;
    UserDataItem* host_user_data = nullptr;           // the host's own record
    PreviewDescriptor* preview_descriptor = nullptr;  // likewise
};

}  // namespace trelvideo
