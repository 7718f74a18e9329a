/*
 * Carries the state of rate control from picture to picture. The constructor sets up the buffer,
 * the scales and, in a second pass, the plan. rc_start_picture then describes a picture and
 * chooses its QP, rc_picture_excess_bits tries a coded size without changing anything, and
 * rc_finish_picture books the final size in the statistics, the buffer and the model. The slice
 * statistics must be complete before that last step. A second pass without records goes on with
 * the model instead of the plan.
 */
#include "engine/rate/rate_control.h"

#include <algorithm>

#include "core/arithmetic.h"
#include "core/level_limits.h"
#include "core/video_type.h"
#include "engine/rate/qp_decision.h"

namespace trelvideo {
namespace {

constexpr std::int64_t kRawMbBytes = 384;

void rc_reset_model(RateControl& rc) {
    rc.qscales = rc_initial_qscales(rc.bits_per_tick, rc.params.mb_geometry.size);
    rc.model = {};
    rc.total_bits = 0;
}

// A range that starts or ends inside a group of B pictures holds records of frames outside it, and lacks others.
void index_records(RateControl& rc) {
    // The pointers lead into rc.plan, so the plan must not be resized or replaced while they are
    // in use; abandon_second_pass clears both.
    rc.records_by_display.assign(rc.plan.size(), nullptr);
    for (const PlanEntry& entry : rc.plan) {
        // With a first record of 100 and a plan of 50 entries, display numbers 100 to 149 fill the
        // slots 0 to 49, and 98 or 150 is left out.
        const int index = entry.stats.display_number - rc.params.settings.StatsFirstRecord;
        if (index >= 0 && index < std::ssize(rc.plan)) rc.records_by_display[index] = &entry.stats;
    }
}

void abandon_second_pass(RateControl& rc) {
    rc.pass = kAnalysisPass;
    rc.records_by_display.clear();
    rc.plan.clear();
    rc_reset_model(rc);
}

// A pass over part of the statistics must not replace the whole.
void plan_second_pass(RateControl& rc) {
    const FirstPassStatistics statistics = rc_stats_read(rc.params);
    if (statistics.partial) rc.stats_writer.writing = false;
    const std::vector<MultipassStatsRecord>& records = statistics.records;
    if (records.empty()) return abandon_second_pass(rc);
    // The planner also changes rc.qscales.last, so the second pass starts from the scales of its
    // final trial and not from the initial ones.
    rc.plan = rc_two_pass_plan(records, {rc.bits_per_tick, rc.params.mb_geometry.size, rc.buffer}, rc.qscales);
    index_records(rc);
}

MultipassStatsRecord describe_picture(const CodingPicture& picture) {
    return {.type = picture.type,
            .type_hint = picture.type_hint,
            .pic_struct = picture.pic_struct,
            .flags = picture.flags,
            .display_number = picture.is_field() ? picture.display_ordinal : picture.display_ordinal / 2,
            .presentation_time = picture.presentation_time,
            .duration = picture.duration,
            .cpb_removal_delay = picture.cpb_removal_delay,
            .next_removal_delay = picture.next_removal_delay,
            .detail = picture.detail};
}

std::int64_t lookahead_cost(const CodingPicture& picture) {
    if (picture.type == PictureType::I) return picture.costs.intra_cost;
    return picture.weighted ? picture.costs.best_cost_weighted : picture.costs.best_cost;
}

std::int64_t closing_margin(const RateControl& rc, const DrainState& drain) {
    // rc_decide_qp has already moved plan_index past this picture, so the 1 counts it again: the
    // first of 100 pictures gives 100 - 1 + 1 = 100.
    if (rc.pass == kSecondPass)
        return bm_closing_margin(rc.buffer, static_cast<int>(rc.plan.size()) - rc.plan_index + 1);
    return drain.draining ? bm_closing_margin(rc.buffer, drain.pictures_left + 1) : 0;
}

// MinCR of H.264 Table A-1, or 0 where none applies.
int min_compression_ratio(const EncoderParams& params) {
    constexpr int kLevel41 = 41;
    constexpr int kBdMvMinCr = 4;
    // Comes first because the profile test below would return 0 for High profile.
    if (has_bd_mv_limits(params.settings.VideoType) && params.sps.level_idc == kLevel41) return kBdMvMinCr;
    return params.sps.profile_idc < kProfileHigh ? kLevelLimits[params.sps.level_index].min_cr : 0;
}

// H.264 A.3.1; `interval` is the time since the last removal.
std::int64_t excess_over_level(const RateControl& rc, std::int64_t bits, double interval) {
    const int min_cr = min_compression_ratio(rc.params);
    if (min_cr == 0) return 0;
    // At 245,760 macroblocks a second, 0.04 s and a ratio of 2, the limit is 8 * 384 * 9830.4 / 2,
    // about 15.1 million bits. A result below 0 means room to spare.
    const double mbs = rc.record.display_number > 0 ? interval * kLevelLimits[rc.params.sps.level_index].max_mbps
                                                    : rc.params.picture_mb_count();
    return truncate_to_bits(bits - 8 * kRawMbBytes * mbs / min_cr);
}

void complete_record(RateControl& rc, std::int64_t bits) {
    const SliceStats& stats = rc.pic_stats;
    const int mbs = rc.params.picture_mb_count();
    MultipassStatsRecord& record = rc.record;
    record.residual_bits = stats.residual_bits;
    record.header_bits = stats.header_bits;
    record.other_bits = std::max(saturate_to_int(bits - stats.residual_bits - stats.header_bits), 0);
    record.intra_mbs = stats.intra_mbs;
    record.inter_coded_mbs = stats.inter_coded_mbs;
    record.inter_uncoded_mbs = stats.inter_uncoded_mbs;
    // Replaces the chosen QP by the mean of the macroblocks, rounded to the nearest: a mean of
    // 26.5 becomes 27.
    record.qp = (mbs / 2 + stats.qp_sum) / mbs;
}

void update_model(RateControl& rc, std::int64_t bits) {
    constexpr double kIntraBitsRatio = 4;  // what an I picture may take beside a P picture
    RateModel& model = rc.model;
    const PictureType type = rc.record.type;
    // The bits at scale 1. A P picture of 100,000 bits at scale 4 has 400,000; at a mean cost of
    // 100,000, whose cost scale is 10, it adds 40,000 to the complexity. A budget of 60,000 then
    // gives a rate factor near 1.5, and the next scale comes to about 6.7.
    const double unit_bits = bits * rc.qscales.last[type];
    const double allowance = type == PictureType::I ? kIntraBitsRatio * rc_cost_scale(rc.cost)
                                                    : qscale_ratio_to_p(type) * rc_cost_scale(model.mean_cost.mean);
    model.budget += rc.record.duration * rc.bits_per_tick;
    model.complexity += unit_bits / allowance;
    model.rate_factor = (model.budget + 1) / (model.complexity + 1);

    // Only the count goes: the next sample then replaces the mean, which rc_decide_qp may still
    // read at a scene cut before that.
    if (type == PictureType::I) model.p_qp.count = 0;
    if (type != PictureType::P) return;
    model.p_bits_per_cost.add(unit_bits / (rc.cost + 1));
    model.p_qp.add(rc.record.qp);
    model.p_picture_coded = true;
}

}  // namespace

RateControl::RateControl(const EncoderParams& encoder_params)
    : params(encoder_params),
      pass(params.settings.Pass),
      buffer(bm_init(params)),
      bits_per_tick(params.settings.AvgBitrate / buffer.tick_rate),
      stats_writer(params.settings) {
    // Must precede the plan, which needs the bounds of the scales.
    rc_reset_model(*this);
    if (pass == kSecondPass) plan_second_pass(*this);
}

int rc_start_picture(RateControl& rc, const CodingPicture& picture) {
    // Taken before the record is overwritten; it gives the removal interval when no buffer is
    // modelled.
    rc.last_duration = rc.record.duration;
    rc.record = describe_picture(picture);

    // After an abort the pictures are numbered from 0 again, which the statistics cannot express.
    if (picture.coding_ordinal <= rc.last_coding_ordinal) rc.stats_writer.writing = false;
    rc.last_coding_ordinal = picture.coding_ordinal;

    if (rc.pass != kSecondPass && !picture.is_second_field()) rc.cost = 1.0 + lookahead_cost(picture);
    if (rc.pass == kSecondPass && rc.plan_index >= std::ssize(rc.plan)) abandon_second_pass(rc);
    if (rc.model.first_time < 0 && !is_b_picture(picture.type)) rc.model.first_time = picture.presentation_time;

    rc.record.qp = rc_decide_qp(rc);
    return rc.record.qp;
}

std::int64_t rc_picture_excess_bits(const RateControl& rc, std::int64_t bits, const DrainState& drain) {
    // A copy, so that a picture can be tried at several sizes. The limits are tested in turn and
    // the first one broken gives the result, which need not be the largest excess.
    BufferModel trial = rc.buffer;
    rc_buffer_update(trial, rc.record, closing_margin(rc, drain), bits);
    if (trial.deficit_bits > 0) return trial.deficit_bits;

    const double interval = trial.enabled ? trial.removal - rc.buffer.removal : rc.last_duration / trial.tick_rate;
    if (const std::int64_t excess = excess_over_level(rc, bits, interval); excess > 0) return excess;

    const std::int64_t max_picture_bytes =
        rc.params.mb_geometry.size * kRawMbBytes / rc.params.sps.vui.max_bytes_per_pic_denom;
    return std::max<std::int64_t>(bits - 8 * max_picture_bytes, 0);
}

void rc_finish_picture(RateControl& rc, std::int64_t bits) {
    complete_record(rc, bits);
    double& qscale = rc.qscales.last[rc.record.type];
    // Halfway between the scale asked for and the one coded, as rounding, limits and macroblock
    // changes set them apart. update_model relies on this value.
    qscale = (qscale + rc_qscale_of_qp(rc.record.type, rc.record.qp)) / 2;

    if (rc.pass != kSinglePass) rc_stats_write(rc.stats_writer, rc.record);
    rc_buffer_update(rc.buffer, rc.record, 0, bits);
    // Follows the buffer update, which works out the filler for this picture.
    rc.total_bits += bits + rc.buffer.filler_bits;
    if (rc.pass != kSecondPass) update_model(rc, bits);
}

}  // namespace trelvideo
