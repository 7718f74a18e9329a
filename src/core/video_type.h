#pragma once

#include "trelvideo/settings.h"

namespace trelvideo {

// What the preset behind a stream (EncoderSettings::VideoType) asks of it beyond the other settings.

// The pan-scan SEI message is allowed, and bears the identifier and the rectangle of HD-DVD.
constexpr bool has_dvd_pan_scan(int video_type) {
    return video_type == TREL_PRESET_HIGH_DVD || video_type == TREL_PRESET_HD_DVD ||
           video_type == TREL_PRESET_HD_DVD_AND_BD_MV;
}

// The buffering period follows the SPS at once, and every access unit holds a pan-scan message and ends in filler.
constexpr bool has_hd_dvd_access_units(int video_type) {
    return video_type == TREL_PRESET_HD_DVD || video_type == TREL_PRESET_HD_DVD_AND_BD_MV;
}

// gaps_in_frame_num_value_allowed_flag
constexpr bool allows_frame_num_gaps(int video_type) {
    return video_type == TREL_PRESET_HIGH_DVD || video_type == TREL_PRESET_HD_DVD;
}

// A picture is output at most two frames after it is decoded, and level 4.1 has a minimum compression ratio of 4.
constexpr bool has_bd_mv_limits(int video_type) {
    return video_type == TREL_PRESET_BD_MV_SD || video_type == TREL_PRESET_BD_MV;
}

constexpr bool has_pps_in_every_access_unit(int video_type) {
    return has_hd_dvd_access_units(video_type) || has_bd_mv_limits(video_type) ||
           video_type == TREL_PRESET_BD_MV_LOW_PEAK;
}

// A mobile broadcast: it claims Main and Extended conformance too, keeps its time base unreduced and has no
// time_offset.
constexpr bool is_1seg_broadcast(int video_type) {
    return video_type == TREL_PRESET_1SEG;
}

}  // namespace trelvideo
