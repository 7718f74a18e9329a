#pragma once

#include <cstdint>
#include <vector>

#include "core/coding_picture.h"
#include "core/encoder_params.h"
#include "core/slice_stats.h"
#include "engine/rate/buffer_model.h"
#include "engine/rate/multipass_stats.h"
#include "engine/rate/qscale.h"
#include "engine/rate/two_pass_plan.h"

namespace trelvideo {

// How near the end of the stream is.
struct DrainState {
    bool draining = false;  // no more frames are coming
    int pictures_left = 0;  // frames accepted and not handed out yet; counts only while draining
};

// What a pass without a plan has learnt about the content so far.
struct RateModel {
    RunningMean mean_cost;                // look-ahead cost of I and P pictures
    RunningMean p_qp;                     // of the P pictures since the last I picture
    RunningMean p_bits_per_cost{1.0, 1};  // at scale 1
    bool p_picture_coded = false;
    int first_time = -1;     // presentation time of the first I or P picture
    double budget = 0;       // bits due so far
    double complexity = 0;   // bits that the pictures so far would take at a rate factor of 1
    double rate_factor = 1;  // at which they would have met the budget
};

// Chooses each picture's QP so that the stream meets "AvgBitrate" and fits the coded picture buffer.
struct RateControl {
    explicit RateControl(const EncoderParams& encoder_params);

    const EncoderParams& params;
    int pass;  // a second pass goes on as an analysis pass when it has no records left
    BufferModel buffer;
    double bits_per_tick;   // at the average rate
    double total_bits = 0;  // spent so far, filler included
    TypeQscales qscales;
    RateModel model;

    // The picture in coding
    MultipassStatsRecord record;
    SliceStats pic_stats;
    double cost = 0;  // by the look-ahead, plus 1

    // The picture before
    int last_coding_ordinal = -1;
    int last_duration = 0;

    // Two passes
    StatsWriter stats_writer;
    std::vector<PlanEntry> plan;
    int plan_index = 0;                                           // of the next picture
    std::vector<const MultipassStatsRecord*> records_by_display;  // into the plan; null where the range has none
};

// The picture's QP, within "QuantMin" and "QuantMax".
int rc_start_picture(RateControl& rc, const CodingPicture& picture);

// By how much the picture would break the buffer, the level's compression ratio or the size limit of the VUI.
std::int64_t rc_picture_excess_bits(const RateControl& rc, std::int64_t bits, const DrainState& drain);

// Learns from the picture as it was coded last and passes it through the buffer.
void rc_finish_picture(RateControl& rc, std::int64_t bits);

}  // namespace trelvideo
