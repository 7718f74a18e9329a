/*
 * Turns the picture in rc.record into a QP, reckoning in quantiser scales until the last step.
 * rc_decide_qp lets wanted_qscale pick the source: the plan in a second pass, the last P scale for
 * a B picture, otherwise what the model has learnt. The result is bounded, kept as the last scale
 * of its type for the pictures that follow, and then rounded to a QP. The record and the scales
 * must be filled before.
 */
#include "engine/rate/qp_decision.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/arithmetic.h"

namespace trelvideo {
namespace {

struct QpRange {
    int lowest;
    int highest;
    int initial;
};

// The first row serves up to so many bits per macroblock, each further one up to twice as many as the row before.
constexpr double kFirstRowBits = 12.3457;
constexpr std::array<QpRange, 7> kInitialQps = {
    {{22, 51, 31}, {18, 51, 27}, {14, 48, 24}, {9, 45, 22}, {7, 42, 18}, {5, 38, 14}, {0, 35, 10}}};

// The overspending that doubles the scale.
double buffer_scale(const RateControl& rc) {
    const double bit_rate = rc.params.settings.AvgBitrate;
    if (rc.buffer.enabled) return std::min(0.75 * rc.buffer.cpb_size, 1.5 * bit_rate);
    const double records_left = std::ssize(rc.plan) - rc.record.display_number;
    return std::max(records_left / rc.buffer.tick_rate, 2.0) * bit_rate;
}

// Linear in the overspending: with a buffer and a bit rate of 4,000,000 each, buffer_scale gives
// 3,000,000, so 1,500,000 bits too many make 1.5 and as many too few make 0.5.
double steering_factor(const RateControl& rc, double overspent_bits) {
    return std::clamp(1 + overspent_bits / buffer_scale(rc), 0.5, 2.0);
}

double planned_qscale(RateControl& rc) {
    // There must be an entry left; rc_start_picture gives up the second pass once plan_index
    // reaches the end.
    const std::span<PlanEntry> remaining = std::span(rc.plan).subspan(rc.plan_index++);
    PlanEntry& entry = remaining.front();
    const double steering = steering_factor(rc, 1.5 * (rc.total_bits - entry.bits_before));
    rc_plan_set_qscale(entry, rc.qscales, steering * entry.qscale);
    rc_plan_buffer_check(remaining, rc.buffer, rc.qscales);
    return entry.qscale;
}

double b_picture_qscale(const RateControl& rc) {
    const double ratio = b_qscale_ratio(rc.record.type, rc.record.detail);
    const double mean_cost = rc.model.mean_cost.mean;
    // At detail 0 a plain B picture has a ratio of 0.85 / 0.65, about 1.31, so its scale stays
    // between 1.31 and 1.96 times the last P scale.
    const double cost_ratio = mean_cost > 0 ? rc.cost / mean_cost : 1;
    return rc.qscales.last[PictureType::P] * std::clamp(cost_ratio, ratio, 1.5 * ratio);
}

// Finer when a constant-rate buffer is nearly full, coarser when `bits` would take more than it can spare.
double rc_cbr_buffer_factor(const BufferModel& buffer, double qscale, double bits) {
    if (!buffer.enabled) return qscale;
    const double relief = buffer.cbr ? std::clamp(buffer.fullness / (0.75 * buffer.cpb_size), 1.0, 1.5) : 1.0;
    const std::int64_t reserve = std::min(buffer.target_fullness, buffer.cpb_size / 4);
    const std::int64_t spare = std::max<std::int64_t>(buffer.fullness - reserve, 1);
    return qscale / relief * std::clamp(bits * relief / spare, 1.0, 1.5);
}

// The scale that the rate factor asks for, steered by the bits spent and kept near the last one of its type.
double steered_qscale(const RateControl& rc) {
    const RateModel& model = rc.model;
    const double last = rc.qscales.last[rc.record.type];
    const double base = rc.record.display_number == 0 ? last : rc_cost_scale(model.mean_cost.mean) / model.rate_factor;

    const double bits_due = (rc.record.presentation_time - model.first_time) * rc.bits_per_tick;
    const double steering = rc.pass == kSinglePass ? steering_factor(rc, rc.total_bits - bits_due) : 1;
    // With steering at 1 the scale may go from last / 1.2 to last * 1.5; steering of 2 allows up
    // to last * 3, steering of 0.5 down to last / 1.5.
    const double lowest = last / std::clamp(1.2 / steering, 1.2, 1.5);
    const double highest = last * std::clamp(1.5 * steering, 1.5, 3.0);
    return std::clamp(steering * base, lowest, highest);
}

double anchor_qscale(RateControl& rc) {
    RateModel& model = rc.model;
    model.mean_cost.add(rc.cost);
    if (rc.record.type == PictureType::I) {
        // A mean P QP of 24 gives a scale of 0.47 * 4 = 1.88, which rc_decide_qp turns into QP 21.
        return model.p_qp.count > 0 ? rc_qscale_of_qp(PictureType::I, model.p_qp.mean) : steered_qscale(rc);
    }
    const double qscale = steered_qscale(rc);
    return rc_cbr_buffer_factor(rc.buffer, qscale, model.p_bits_per_cost.mean * rc.cost / std::max(qscale, 0.01));
}

double wanted_qscale(RateControl& rc) {
    if (rc.pass == kSecondPass) return planned_qscale(rc);
    return is_b_picture(rc.record.type) ? b_picture_qscale(rc) : anchor_qscale(rc);
}

}  // namespace

TypeQscales rc_initial_qscales(double bits_per_tick, int frame_mbs) {
    // With 100,000 bits a tick and 8160 macroblocks this is 24.5, above 12.3 but below 24.7, hence
    // the second row and an initial QP of 27.
    const double bits_per_mb = 2 * bits_per_tick / frame_mbs;
    std::size_t row = 0;
    while (row + 1 < kInitialQps.size() && kFirstRowBits * (1 << row) < bits_per_mb) ++row;

    TypeQscales qscales;
    for (const PictureType type : {PictureType::I, PictureType::P, PictureType::B, PictureType::ReferenceB}) {
        qscales.last[type] = rc_qscale_of_qp(type, kInitialQps[row].initial);
        qscales.min[type] = rc_qscale_of_qp(type, kInitialQps[row].lowest);
        qscales.max[type] = rc_qscale_of_qp(type, kInitialQps[row].highest);
    }
    return qscales;
}

int rc_decide_qp(RateControl& rc) {
    constexpr double kSceneCutReach = 5;
    const EncoderSettings& settings = rc.params.settings;
    const double qscale = rc.qscales.bounded(rc.record.type, wanted_qscale(rc));
    rc.qscales.last[rc.record.type] = qscale;

    int qp = truncate_to_int(rc_qp_of_qscale(qscale) + 0.5);
    if (rc.record.type_hint == TypeHint::SceneCut && rc.model.p_picture_coded) {
        const double p_qp = rc.model.p_qp.mean;
        // A mean of 26.5 allows 21 to 31. The stored scale does not see this limit;
        // rc_finish_picture moves it towards the QP really coded.
        qp = std::clamp(qp, truncate_to_int(p_qp - kSceneCutReach), truncate_to_int(p_qp + kSceneCutReach));
    }
    return std::clamp(qp, settings.QuantMin, settings.QuantMax);
}

}  // namespace trelvideo
