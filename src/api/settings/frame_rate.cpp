#include "api/settings/frame_rate.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/arithmetic.h"
#include "core/video_type.h"

namespace trelvideo {
namespace {

struct BroadcastRate {
    double exact;
    // The hundredths that are snapped to it, and the frame periods in ticks of kDefaultTimeScale that count as it.
    std::array<int, 2> hundredths;
    std::array<int, 2> periods;
    int video_format;
};

// In the order of their frame rate codes, from 1.
constexpr auto kBroadcastRates = std::to_array<BroadcastRate>({
    {24000.0 / 1001, {2397, 2398}, {1126125, 1126126}, TREL_VIDEO_FORMAT_NTSC},
    {24.0, {2400, 2400}, {1125000, 1125000}, TREL_VIDEO_FORMAT_AUTOMATIC},
    {kPalFrameRate, {2500, 2500}, {1080000, 1080000}, TREL_VIDEO_FORMAT_PAL},
    {kNtscFrameRate, {2997, 2997}, {900900, 900900}, TREL_VIDEO_FORMAT_NTSC},
    {30.0, {3000, 3000}, {900000, 900000}, TREL_VIDEO_FORMAT_NTSC},
    {50.0, {5000, 5000}, {540000, 540000}, TREL_VIDEO_FORMAT_PAL},
    {60000.0 / 1001, {5994, 5994}, {450450, 450450}, TREL_VIDEO_FORMAT_NTSC},
    {60.0, {6000, 6000}, {450000, 450000}, TREL_VIDEO_FORMAT_NTSC},
});

bool is_either(int value, const std::array<int, 2>& pair) {
    return value == pair[0] || value == pair[1];
}

int frame_period(int time_scale, double rate) {
    return truncate_to_int(time_scale / rate + 0.5);
}

// The service allows 15000 / 1001 and 12000 / 1001 frames per second and their whole fractions down to about 1.5.
constexpr std::array k1segTimeScales = {15000, 12000};
constexpr int k1segUnits = 1001;
constexpr int k1segLargestDivisor = 10;
constexpr double k1segTooSlow = 1.43;

template <class Visit>
void for_each_1seg_rate(Visit visit) {
    for (int units = k1segUnits; units <= k1segLargestDivisor * k1segUnits; units += k1segUnits) {
        for (const int time_scale : k1segTimeScales) {
            const double rate = static_cast<double>(time_scale) / units;
            if (rate > k1segTooSlow && visit(time_scale, units, rate)) return;
        }
    }
}

void choose_1seg_rate(trelVideoSettings& settings) {
    constexpr double kCloseEnough = 0.01;
    const double wanted = settings.frame_rate;
    double best_distance = 1000;
    set_time_base(settings, k1segTimeScales[0], k1segUnits);
    for_each_1seg_rate([&](int time_scale, int units, double rate) {
        if (std::abs(rate - wanted) >= best_distance) return false;
        best_distance = std::abs(rate - wanted);
        set_time_base(settings, time_scale, units);
        return best_distance < kCloseEnough;
    });
}

double snapped(double rate) {
    for (const BroadcastRate& broadcast : kBroadcastRates) {
        if (is_either(rate_in_hundredths(rate), broadcast.hundredths)) return broadcast.exact;
    }
    return rate;
}

// A time base of the rate on the clock of time_scale_for. Both its terms are within their ranges, so a rate slower than
// one frame in kDefaultTimeScale seconds becomes that rate.
void rebuild_time_base(trelVideoSettings& settings) {
    const int time_scale = std::max(time_scale_for(settings.frame_rate), 1);
    const int period = frame_period(time_scale, settings.frame_rate);
    if (period > kDefaultTimeScale) {
        set_time_base(settings, time_scale, kDefaultTimeScale);
    } else {
        settings.time_scale = time_scale;
        settings.num_units_in_tick = period;
    }
}

// A frame_rate that is not positive follows the time base; otherwise the time base follows it.
void make_rate_and_time_base_agree(trelVideoSettings& settings) {
    if (std::isfinite(settings.frame_rate) && settings.frame_rate > 0) {
        if (rate_in_hundredths(settings.frame_rate) != time_base_in_hundredths(settings)) rebuild_time_base(settings);
    } else if (settings.num_units_in_tick > 0) {
        set_time_base(settings, settings.time_scale, settings.num_units_in_tick);
    } else {
        set_frame_rate(settings, kPalFrameRate);
    }
}

}  // namespace

// A rate taken from the time base is snapped as well, so that a second normalisation changes nothing.
void normalize_frame_rate(trelVideoSettings& settings) {
    if (!std::isfinite(settings.frame_rate)) settings.frame_rate = 0;
    if (is_1seg_broadcast(settings.video_type)) choose_1seg_rate(settings);
    if (settings.frame_rate <= 0 && settings.num_units_in_tick > 0) {
        settings.frame_rate = static_cast<double>(settings.time_scale) / settings.num_units_in_tick;
    }
    settings.frame_rate = snapped(settings.frame_rate);
    make_rate_and_time_base_agree(settings);
}

// As the normalisation rebuilds it, so that validation leaves a normalised record as it is.
void reconcile_time_base(trelVideoSettings& settings) {
    make_rate_and_time_base_agree(settings);
}

// A slow rate gets a slower clock, which keeps num_units_in_tick within its range.
int time_scale_for(double rate) {
    constexpr double kSlowRate = 5.0;
    constexpr int kSlowPeriod = 2700000;
    return rate <= kSlowRate ? truncate_to_int(rate * kSlowPeriod + 0.5) : kDefaultTimeScale;
}

void set_time_base(trelVideoSettings& settings, int time_scale, int num_units_in_tick) {
    settings.time_scale = time_scale;
    settings.num_units_in_tick = num_units_in_tick;
    settings.frame_rate = static_cast<double>(time_scale) / num_units_in_tick;
}

double allowed_rate_up_to(int video_type, double highest) {
    if (!is_1seg_broadcast(video_type)) return highest;
    double fastest = 0;
    for_each_1seg_rate([&](int, int, double rate) {
        if (rate <= highest) fastest = std::max(fastest, rate);
        return false;
    });
    return fastest > 0 ? fastest : highest;
}

void set_frame_rate(trelVideoSettings& settings, double rate) {
    settings.frame_rate = rate;
    rebuild_time_base(settings);
}

int rate_in_hundredths(double rate) {
    return truncate_to_int(100 * rate);
}

// As the rate that the time base gives, so that the two agree for a rate taken from a time base.
int time_base_in_hundredths(const trelVideoSettings& settings) {
    if (settings.num_units_in_tick <= 0) return 0;
    return rate_in_hundredths(static_cast<double>(settings.time_scale) / settings.num_units_in_tick);
}

int frame_rate_code(double rate) {
    if (rate <= 1.0) return 0;
    const int period = frame_period(kDefaultTimeScale, rate);
    const auto match = std::ranges::find_if(
        kBroadcastRates, [period](const BroadcastRate& broadcast) { return is_either(period, broadcast.periods); });
    return match == kBroadcastRates.end() ? 0 : static_cast<int>(match - kBroadcastRates.begin()) + 1;
}

int default_video_format(int video_format, double frame_rate, int height) {
    const int code = frame_rate_code(frame_rate);
    if (video_format == TREL_VIDEO_FORMAT_AUTOMATIC && code != 0) video_format = kBroadcastRates[code - 1].video_format;
    if (video_format != TREL_VIDEO_FORMAT_AUTOMATIC) return video_format;
    if (is_either(height, {576, 288})) return TREL_VIDEO_FORMAT_PAL;
    return is_either(height, {480, 240}) ? TREL_VIDEO_FORMAT_NTSC : TREL_VIDEO_FORMAT_UNSPECIFIED;
}

}  // namespace trelvideo
