#include "engine/rate/two_pass_plan.h"

#include <algorithm>
#include <cmath>

namespace trelvideo {
namespace {

using Plan = std::vector<PlanEntry>;

constexpr int kMaxFollowers = 299;      // later pictures that bear on a picture's complexity and boost
constexpr int kSimulatedPictures = 50;  // of one buffer check

// Residual bits shrink a little faster than the scale grows, header bits much more slowly.
double rc_estimate_bits(const PlanEntry& entry, double qscale) {
    const MultipassStatsRecord& stats = entry.stats;
    const bool intra = stats.type == PictureType::I;
    const double factor = kQscaleFactor[stats.type];
    const double residual_ratio = entry.first_qscale / std::max(qscale, 0.1);
    const double header_ratio = std::max(factor, entry.first_qscale) / std::max(qscale, factor);
    return std::pow(residual_ratio, intra ? 1.0 : 1.1) * stats.residual_bits +
           std::pow(header_ratio, intra ? 0.25 : 0.5) * stats.header_bits + stats.other_bits;
}

PlanEntry make_entry(const MultipassStatsRecord& record) {
    PlanEntry entry = {.stats = record, .first_qscale = rc_qscale_of_qp(record.type, record.qp)};
    entry.unit_bits = rc_estimate_bits(entry, 1.0);
    return entry;
}

std::span<const PlanEntry> followers_of(const Plan& plan, std::size_t index) {
    return std::span(plan).subspan(index + 1, std::min<std::size_t>(plan.size() - index - 1, kMaxFollowers));
}

int picture_fraction(const PlanEntry& entry) {
    return entry.stats.is_field() ? 2 : 1;
}

// Later pictures count until their intra macroblocks show that the scene has changed.
double rc_plan_smooth_complexity(const PlanEntry& entry, std::span<const PlanEntry> followers, int frame_mbs) {
    double weight = 1;
    double weights = 1;
    double sum = entry.unit_bits;
    for (const PlanEntry& follower : followers) {
        const double intra_share = static_cast<double>(follower.stats.intra_mbs) * picture_fraction(entry) / frame_mbs;
        weight *= 1 - intra_share * intra_share;
        if (weight < 0.0001) break;
        weights += weight;
        sum += weight * follower.unit_bits;
    }
    return sum / weights;
}

// Bits in an I picture pay off the longer the run of cheap pictures that leave a quarter of it as it is.
double rc_plan_i_boost(const PlanEntry& entry, std::span<const PlanEntry> followers, int frame_mbs) {
    constexpr double kLongRun = 8;
    const auto is_static = [&](const PlanEntry& follower) {
        return 4 * picture_fraction(entry) * follower.stats.inter_uncoded_mbs >= frame_mbs &&
               4 * follower.complexity <= entry.unit_bits;
    };
    const double run = std::find_if_not(followers.begin(), followers.end(), is_static) - followers.begin();
    return 1 + (run < kLongRun ? run * run * run / 2500 : run / (run + kLongRun));
}

// Backwards, because a boost rests on the complexities of later pictures. Returns the bits at a rate factor of 1.
double measure_complexities(Plan& plan, int frame_mbs) {
    double bits = 0;
    for (std::size_t index = plan.size(); index-- > 0;) {
        PlanEntry& entry = plan[index];
        const auto followers = followers_of(plan, index);
        const PictureType type = entry.stats.type;
        if (type == PictureType::I) entry.boost = rc_plan_i_boost(entry, followers, frame_mbs);
        entry.complexity =
            type == PictureType::B ? entry.unit_bits : rc_plan_smooth_complexity(entry, followers, frame_mbs);
        bits += rc_estimate_bits(entry, rc_cost_scale(entry.complexity));
    }
    return bits;
}

double b_picture_qscale(const MultipassStatsRecord& stats, const TypeQscales& qscales) {
    return qscales.last[PictureType::P] * b_qscale_ratio(stats.type, stats.detail);
}

// Entries are visited backwards, so an I picture takes its scale from the P pictures that build on it.
double rc_plan_qscale(const PlanEntry& entry, double rate_factor, const TypeQscales& qscales, RunningMean& p_qp) {
    constexpr double kMaxBoost = 2;
    constexpr double kTrivialComplexity = 10;
    if (is_b_picture(entry.stats.type)) return b_picture_qscale(entry.stats, qscales);

    double qscale = rc_cost_scale(entry.complexity) / rate_factor;
    if (entry.stats.type == PictureType::P) {
        if (entry.complexity <= kTrivialComplexity) qscale = qscales.last[PictureType::P];
        p_qp.add(rc_qp_of_qscale(qscale));
    } else if (p_qp.count > 0) {
        qscale = rc_qscale_of_qp(PictureType::I, p_qp.mean) / std::min(entry.boost, kMaxBoost);
        p_qp = {};
    }
    return qscale;
}

// A weighted mean over the nearby pictures of the same type.
double rc_plan_smooth_qscale(const Plan& plan, int index, const std::vector<double>& wanted) {
    constexpr int kReach = 2;
    const int last = std::min(index + kReach, static_cast<int>(plan.size()) - 1);
    double weights = 0;
    double sum = 0;
    for (int other = std::max(index - kReach, 0); other <= last; ++other) {
        if (plan[other].stats.type != plan[index].stats.type) continue;
        const double weight = 1.0 / (1 + (other - index) * (other - index));
        weights += weight;
        sum += weight * wanted[other];
    }
    return sum / weights;
}

void assign_qscales(Plan& plan, double rate_factor, TypeQscales& qscales) {
    std::vector<double> wanted(plan.size());
    RunningMean p_qp;
    for (std::size_t index = plan.size(); index-- > 0;) {
        wanted[index] = rc_plan_qscale(plan[index], rate_factor, qscales, p_qp);
        qscales.last[plan[index].stats.type] = wanted[index];
    }
    for (int index = 0; index < std::ssize(plan); ++index) {
        rc_plan_set_qscale(plan[index], qscales, rc_plan_smooth_qscale(plan, index, wanted));
    }
}

// Sets every bits_before and returns the total. With `check_buffer` the plan is corrected on the way.
double add_up_bits(Plan& plan, BufferModel buffer, TypeQscales& qscales, bool check_buffer) {
    double sum = 0;
    for (std::size_t index = 0; index < plan.size(); ++index) {
        PlanEntry& entry = plan[index];
        double bits = entry.est_bits;
        if (check_buffer) {
            bits = rc_plan_buffer_check(std::span(plan).subspan(index), buffer, qscales);
            rc_buffer_update(buffer, entry.stats, 0, truncate_to_bits(std::ceil(bits)));
            qscales.last[entry.stats.type] = entry.qscale;
        }
        entry.bits_before = sum;
        sum += bits;
    }
    return sum;
}

// What the next pictures of the plan would do to the buffer.
struct BufferOutlook {
    std::int64_t first_filler = 0;
    std::int64_t largest_filler = 0;
    std::int64_t largest_deficit = 0;
    double bits_until_trouble = 0;  // up to the last picture with filler or a deficit
};

BufferOutlook simulate_buffer(std::span<const PlanEntry> remaining, BufferModel buffer) {
    const int count = static_cast<int>(remaining.size());
    BufferOutlook outlook;
    double sum = 0;
    for (int k = 0; k < std::min(count, kSimulatedPictures); ++k) {
        const PlanEntry& entry = remaining[k];
        const std::int64_t margin = bm_closing_margin(buffer, count - k);
        rc_buffer_update(buffer, entry.stats, margin, truncate_to_bits(std::ceil(entry.est_bits)));
        sum += entry.est_bits;
        if (k == 0) outlook.first_filler = buffer.filler_bits;
        if (buffer.filler_bits > 0 || buffer.deficit_bits > 0) outlook.bits_until_trouble = sum;
        outlook.largest_filler = std::max(outlook.largest_filler, buffer.filler_bits);
        outlook.largest_deficit = std::max(outlook.largest_deficit, buffer.deficit_bits);
    }
    return outlook;
}

// The factor on the scale that would spread the trouble, and a tenth more, over the pictures that lead to it.
double correction_for(const BufferOutlook& outlook) {
    const std::int64_t surplus = outlook.largest_deficit > 0 ? outlook.largest_deficit : -outlook.largest_filler;
    return surplus == 0 ? 1 : 1 + 1.1 * surplus / outlook.bits_until_trouble;
}

}  // namespace

// A bisection for the largest rate factor whose plan fits the budget. The buffer has its say from the first plan on
// that comes within a tenth of it.
std::vector<PlanEntry> rc_two_pass_plan(std::span<const MultipassStatsRecord> records, const PlanTarget& target,
                                        TypeQscales& qscales) {
    Plan plan(records.size());
    std::transform(records.begin(), records.end(), plan.begin(), make_entry);
    double budget = 0;
    for (const MultipassStatsRecord& record : records) budget += record.duration * target.bits_per_tick;

    const double guess = budget / measure_complexities(plan, target.frame_mbs);
    double fitting = 0;
    bool converged = false;
    for (double step = 100; step > 0.00001; step /= 2) {
        assign_qscales(plan, (fitting + step) * guess, qscales);
        const double bits = add_up_bits(plan, target.buffer, qscales, converged);
        if (bits <= budget) fitting += step;
        if (std::abs(bits - budget) < 0.1 * budget) converged = true;
    }
    return plan;
}

void rc_plan_set_qscale(PlanEntry& entry, const TypeQscales& qscales, double qscale) {
    entry.qscale = qscales.bounded(entry.stats.type, qscale);
    entry.est_bits = rc_estimate_bits(entry, entry.qscale);
}

double rc_plan_buffer_check(std::span<PlanEntry> remaining, const BufferModel& buffer, const TypeQscales& qscales) {
    PlanEntry& entry = remaining.front();
    if (is_b_picture(entry.stats.type)) {
        rc_plan_set_qscale(entry, qscales, std::max(b_picture_qscale(entry.stats, qscales), entry.qscale));
        return entry.est_bits;
    }
    if (!buffer.enabled) return entry.est_bits;

    const BufferOutlook outlook = simulate_buffer(remaining, buffer);
    const double correction = correction_for(outlook);
    if (std::abs(correction - 1) > 0.01) rc_plan_set_qscale(entry, qscales, correction * entry.qscale);
    return outlook.first_filler + entry.est_bits;
}

}  // namespace trelvideo
