#include "engine/gop/picture_timing.h"

#include <algorithm>
#include <array>

#include "core/arithmetic.h"
#include "core/level_limits.h"
#include "core/video_type.h"
#include "engine/gop/output_delay.h"

namespace trelvideo {
namespace {

// Four film frames spread over ten fields, starting with a short frame whose top field comes first. The other
// patterns start elsewhere in the same cycle.
constexpr std::array<int, 4> kPulldownCycle = {kPicStructTopBottom, kPicStructTopBottomTop, kPicStructBottomTop,
                                               kPicStructBottomTopBottom};

int capped_output_delay(const EncoderSettings& settings) {
    constexpr int kTwoFrames = 4;
    const int delay = output_delay(settings);
    return has_bd_mv_limits(settings.VideoType) ? std::min(delay, kTwoFrames) : delay;
}

int level_removal_interval(const EncoderParams& params) {
    const VuiParams& vui = params.sps.vui;
    const double decoding =
        static_cast<double>(params.picture_mb_count()) / kLevelLimits[params.sps.level_index].max_mbps;
    const double shortest = 1.0 / (kMaxFrameRate << params.sps.field_pictures);
    return truncate_to_int(std::max(decoding, shortest) * vui.time_scale / vui.num_units_in_tick);
}

}  // namespace

StreamClocks::StreamClocks(const EncoderParams& params)
    : signalled_output_delay(capped_output_delay(params.settings)),
      min_removal_interval(level_removal_interval(params)),
      buffering_time(-std::int64_t{params.settings.CpbRemovalDelay}) {}

int pic_struct_for_frame(const EncoderSettings& settings, const InputPicture& frame) {
    const unsigned phase = (static_cast<unsigned>(settings.PicNumOffset) >> 1) + frame.display_number;
    const unsigned cycle_start = settings.TopFieldFirst ? 0 : 2;
    switch (settings.PulldownMode) {
        case kPulldown23: return kPulldownCycle[(cycle_start + phase) % kPulldownCycle.size()];
        case kPulldown32: return kPulldownCycle[(cycle_start + phase + 1) % kPulldownCycle.size()];
        case kPulldownFrames23: return phase % 2 == 0 ? kPicStructFrameDoubling : kPicStructFrameTripling;
        case kPulldownFrames32: return phase % 2 == 0 ? kPicStructFrameTripling : kPicStructFrameDoubling;
        case kPulldownByHost: return is_single_field(frame.pic_struct) ? kPicStructFrame : frame.pic_struct;
        default: break;
    }
    if (settings.InterlaceMode == kProgressive) return kPicStructFrame;
    return settings.TopFieldFirst ? kPicStructTopBottom : kPicStructBottomTop;
}

void time_frame(StreamClocks& clocks, const EncoderParams& params, InputPicture& frame,
                const MultipassStatsRecord* record) {
    // The record of a field says nothing about the whole frame.
    frame.pic_struct =
        record && !record->is_field() ? record->pic_struct : pic_struct_for_frame(params.settings, frame);
    frame.duration = field_periods(frame.pic_struct);

    // After an abort the frames meet the records from the start again, but time must not run backwards.
    frame.presentation_time = record ? std::max(record->presentation_time, clocks.present_clock) : clocks.present_clock;
    clocks.present_clock = frame.presentation_time + frame.duration;
}

void time_coded_picture(StreamClocks& clocks, CodingPicture& picture, int output_time,
                        std::optional<int> next_output_time) {
    picture.decode_time = clocks.decode_clock;
    clocks.decode_clock += picture.duration;

    // A picture is removed at its decoding time, or earlier if it is due for output before that.
    const int output = output_time + clocks.signalled_output_delay;
    int next_removal = clocks.decode_clock;
    if (next_output_time) next_removal = std::min(next_removal, *next_output_time + clocks.signalled_output_delay);
    const int interval = std::clamp(clocks.min_removal_interval, 1, picture.duration);
    const int removal = std::min({picture.decode_time, output, next_removal - interval});

    picture.cpb_removal_delay = saturate_to_int(removal - clocks.buffering_time);
    picture.next_removal_delay = saturate_to_int(next_removal - clocks.buffering_time);
    picture.dpb_output_delay = output - removal;
    if (picture.is_idr()) clocks.buffering_time = picture.decode_time;
}

}  // namespace trelvideo
