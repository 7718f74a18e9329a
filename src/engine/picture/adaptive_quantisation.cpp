/*
 * Spreads a picture's QP over its macroblocks according to what the source luma looks like.
 * aq_build_qp_map first fills the map with the picture's own QP and then hands over to the chosen
 * mode. That mode measures the macroblocks into the integer work space, turns the measurements
 * into quantiser scales inside an allowed range, and converts the scales to QPs as its last step.
 * A mode that gives up early therefore leaves the uniform map standing. The work space is
 * overwritten from call to call, so one AqMaps serves one picture at a time.
 */
#include "engine/picture/adaptive_quantisation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <span>

#include "core/arithmetic.h"
#include "engine/input/plane_operations.h"

namespace trelvideo {
namespace {

constexpr int kMaxMaskedQp = 41;  // coarser pictures keep one QP
constexpr int kMbSamples = kMbSize * kMbSize;
constexpr double kQscaleOfQp12 = 0.85;
constexpr double kTiny = 0.001;  // stands in where 0 would do harm

alignas(kBufferAlignment) constexpr std::array<std::uint8_t, kMbSamples> kZeroBlock{};

// The scale doubles every 6 QP: 0.85 at QP 12, 1.7 at 18, 3.4 at 24. A factor applied to a scale
// thus means the same QP offset wherever it is applied.
double aq_qscale_of_qp(double qp) {
    return kQscaleOfQp12 * std::exp2((qp - 12) / 6);
}

// The inverse of aq_qscale_of_qp. The scale must be above 0, which the lower floors and the ranges
// in this file see to.
double aq_qp_of_qscale(double qscale) {
    return 6 * std::log2(qscale / kQscaleOfQp12) + 12;
}

// The scales between which a picture's macroblocks may vary.
struct QscaleRange {
    double lo;
    double hi;

    // A ratio of 1.1 is about 0.8 QP, too little to be worth a map. This also catches limits that
    // cross: with "QuantMin" and "QuantMax" both 30 they are QP 30.7 and 29.3, and both ends come
    // out as 29.3.
    bool too_narrow() const { return lo * 1.1 >= hi; }
    // min and max in this order give `hi` when the bounds cross, a case in which std::clamp would
    // be undefined.
    double bounded(double qscale) const { return std::min(std::max(qscale, lo), hi); }
};

// What is left of the range well inside "QuantMin" and "QuantMax".
QscaleRange allowed_range(const EncoderSettings& settings, double lo, double hi) {
    // After rounding, the margin keeps QPs at least one step inside the limits: from 10 and 40
    // come 10.7 and 39.3, which convert to 11 and 39.
    constexpr double kMargin = 0.7;
    const QscaleRange limits = {aq_qscale_of_qp(settings.QuantMin + kMargin),
                                aq_qscale_of_qp(settings.QuantMax - kMargin)};
    return {limits.bounded(lo), limits.bounded(hi)};
}

// The range of the flatness and the texture mode: 1.5 to 6.5 QP on either side, by the strength.
QscaleRange range_around(const EncoderSettings& settings, int qp) {
    const double reach = 1.5 + std::abs(settings.MaskingStrength) / 20.0;
    // Near the ends of the QP scale the range is cut: at QP 5 and strength 100 the lower end would
    // be -1.5 and is held at 1.
    return allowed_range(settings, aq_qscale_of_qp(std::max(qp - reach, 1.0)),
                         aq_qscale_of_qp(std::min(qp + reach, kMaxQp - 1.0)));
}

// Strength 50 gives 5, and -50 does too, because the modes look at the sign themselves. Strength 0
// gives almost no gain rather than none.
double masking_gain(const EncoderSettings& settings) {
    return settings.MaskingStrength == 0 ? kTiny : std::abs(settings.MaskingStrength) / 10.0;
}

// Stores measure(first sample, stride) of every source macroblock.
template <class Measure>
void measure_blocks(const EncoderParams& params, const CodingPicture& picture, std::vector<int>& values,
                    Measure measure) {
    const PlaneRows rows = plane_rows(params.luma_geometry, picture.is_field());
    // Values go out in raster order, which the row smoothing and the QP map rely on. The end of
    // `values` is not checked, so the plane may hold no more macroblocks than the vector has
    // entries.
    auto value = values.begin();
    for (int y = 0; y < rows.height; y += kMbSize) {
        for (int x = 0; x < rows.width; x += kMbSize) {
            *value++ = measure(picture.src_luma + y * rows.stride + x, rows.stride);
        }
    }
    // Once, after all kernel calls of the picture and before the modes go on to floating-point
    // arithmetic with the results.
    simd_state_reset();
}

// Against a block of zeros SAD gives each block's mean and SSD its mean square.
void measure_means(const EncoderParams& params, const CodingPicture& picture, std::vector<int>& values,
                   const DistortionRow& distortion) {
    measure_blocks(params, picture, values, [&](const std::uint8_t* block, Stride stride) {
        const int sum = distortion[kWidth16].strided(block, kZeroBlock.data(), stride, kMbSize, kMbSize);
        // Adding half the divisor rounds to the nearest integer: a sum of 25500 is 99.6 a sample
        // and gives 100.
        return (sum + kMbSamples / 2) / kMbSamples;
    });
}

int rounded_mean(const std::vector<int>& values) {
    const std::int64_t count = std::ssize(values);
    // The 64-bit start value makes the whole sum 64-bit, and starting at half the count rounds the
    // quotient. `values` must not be empty.
    return static_cast<int>(std::accumulate(values.begin(), values.end(), count / 2) / count);
}

// Lowers scales until none exceeds that of its neighbour by more than `ratio`.
void smooth_row(std::span<double> row, double ratio) {
    // Lowering one scale can open a gap to its other neighbour, so sweeps go on until one changes
    // nothing. With ratio 1.3, {1, 2} becomes {1, 1.54} and then {1, 1.18}: scales are never
    // raised and may end below the ratio. The loop needs a ratio above 1 and positive scales to
    // come to an end.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t x = 1; x < row.size(); ++x) {
            double& coarser = row[x] > row[x - 1] ? row[x] : row[x - 1];
            if (coarser / std::min(row[x], row[x - 1]) <= ratio) continue;
            coarser /= ratio;
            changed = true;
        }
    }
}

void convert_to_qps(AqMaps& maps) {
    std::transform(maps.qscale_map.begin(), maps.qscale_map.end(), maps.qp_map.begin(), [](double qscale) {
        // Adding 0.5 before the truncation rounds to the nearest QP: 27.6 becomes 28.
        return static_cast<std::int8_t>(truncate_to_int(aq_qp_of_qscale(qscale) + 0.5));
    });
}

void aq_smooth_and_convert(AqMaps& maps, double ratio) {
    const std::size_t width = maps.params.mb_geometry.width;
    // Smoothing row by row keeps the last macroblock of one row from counting as the neighbour of
    // the first in the next. Differences between rows are not limited.
    for (std::size_t first = 0; first < maps.qscale_map.size(); first += width) {
        smooth_row(std::span(maps.qscale_map).subspan(first, width), ratio);
    }
    convert_to_qps(maps);
}

// A positive strength quantises bright macroblocks more coarsely than dark ones.
void aq_mode_brightness(AqMaps& maps, const CodingPicture& picture, int qp) {
    // With less than 51 grey levels between the darkest and the brightest mean the uniform map
    // stays. This also keeps both divisors below, `middle` and the brightness difference, above 0.
    constexpr int kMinContrast = 51;
    const EncoderSettings& settings = maps.params.settings;
    measure_means(maps.params, picture, maps.activity, kernels().sad);
    const int darkest = *std::min_element(maps.activity.begin(), maps.activity.end());
    const int brightest = *std::max_element(maps.activity.begin(), maps.activity.end());
    if (brightest - darkest < kMinContrast) return;

    // The centre of the range makes up for a picture that is mostly bright or mostly dark.
    const bool reversed = settings.MaskingStrength < 0;
    const int middle = (darkest + brightest + 1) / 2;
    // Means from 20 to 200 with an average of 60 give a middle of 110 and a ratio of 0.55, held at
    // 0.77. At positive strength the centre then rises by 1/0.77, about 2.3 QP, which offsets the
    // many dark macroblocks near the fine end.
    const double skew = std::clamp(static_cast<double>(rounded_mean(maps.activity)) / middle, 0.77, 1.3);
    const double centre = reversed ? aq_qscale_of_qp(qp) * skew : aq_qscale_of_qp(qp) / skew;
    // Strength 100 doubles and halves the scale, 6 QP either way. Strength 0 gives 1, so the range
    // is empty and the uniform map stays.
    const double spread = 1 + std::abs(settings.MaskingStrength) / 100.0;
    const QscaleRange range = allowed_range(settings, centre / spread, centre * spread);
    if (range.too_narrow()) return;

    const double step = (range.hi - range.lo) / (brightest - darkest);
    for (std::size_t mb = 0; mb < maps.activity.size(); ++mb) {
        const double rise = (maps.activity[mb] - darkest) * step;
        maps.qscale_map[mb] = range.bounded(reversed ? range.hi - rise : range.lo + rise);
    }
    // Straight to QPs, without the smoothing between neighbours that the other two modes apply.
    convert_to_qps(maps);
}

// From 0, when the samples deviate by a tenth of their mean or more, to 1 when they are all alike.
double flatness(int mean, int mean_square) {
    // The threshold is the square of a tenth of the mean. Mean 100 and mean square 10025 give a
    // threshold of 100 and a variance of 25, hence a flatness of 0.5.
    const double threshold = std::max(mean * mean / 100.0, kTiny);
    // Both inputs are rounded, so the difference can be negative: samples of 100 and 101 in the
    // ratio 2 to 3 give 10121 - 101 * 101 = -80.
    const double variance = std::max<double>(mean_square - mean * mean, kTiny);
    return variance < threshold ? 1 - std::sqrt(variance / threshold) : 0;
}

// A positive strength quantises flat macroblocks more coarsely.
void aq_mode_flatness(AqMaps& maps, const CodingPicture& picture, int qp) {
    // A ratio of 1.2 lets horizontal neighbours differ by about 1.6 QP before rounding.
    constexpr double kNeighbourRatio = 1.2;
    const EncoderSettings& settings = maps.params.settings;
    const QscaleRange range = range_around(settings, qp);
    if (range.too_narrow()) return;

    measure_means(maps.params, picture, maps.activity, kernels().sad);
    measure_means(maps.params, picture, maps.mean_square, kernels().ssd);
    const double qscale = aq_qscale_of_qp(qp);
    for (std::size_t mb = 0; mb < maps.activity.size(); ++mb) {
        // The gain soon reaches the end of the range: at strength 50 a flatness of 0.5 gives a
        // factor of 3.5, nearly 11 QP, while the range ends 4 QP from the picture's QP.
        const double factor = 1 + flatness(maps.activity[mb], maps.mean_square[mb]) * masking_gain(settings);
        maps.qscale_map[mb] = range.bounded(settings.MaskingStrength >= 0 ? qscale * factor : qscale / factor);
    }
    aq_smooth_and_convert(maps, kNeighbourRatio);
}

// The deviation kernel is given no stride, so the block is first copied into a packed buffer with
// a stride of kMbSize.
int deviation_by_8x8(const std::uint8_t* block, Stride stride) {
    const KernelTable& table = kernels();
    alignas(kBufferAlignment) std::array<std::uint8_t, kMbSamples> packed;
    table.copy_avg[kWidth16].strided(packed.data(), block, kMbSize, stride, kMbSize);
    return table.mad_16x16[kMadBy8x8](packed.data());
}

// A positive strength quantises macroblocks with more than the average texture more finely.
void aq_mode_texture(AqMaps& maps, const CodingPicture& picture, int qp) {
    constexpr double kNeighbourRatio = 1.3;
    constexpr double kActivityUnit = 8000;
    const EncoderSettings& settings = maps.params.settings;
    const QscaleRange range = range_around(settings, qp);
    if (range.too_narrow()) return;

    measure_blocks(maps.params, picture, maps.activity, deviation_by_8x8);
    const int average = rounded_mean(maps.activity);
    const double qscale = aq_qscale_of_qp(qp);
    for (std::size_t mb = 0; mb < maps.activity.size(); ++mb) {
        // At strength 50 a macroblock 1600 above the average gets a factor of 2, one 1600 below it
        // would get 0. The floor keeps the factor positive for the division, and the range then
        // bounds the result.
        const double factor =
            std::max(1 + (maps.activity[mb] - average) * masking_gain(settings) / kActivityUnit, kTiny);
        maps.qscale_map[mb] = range.bounded(settings.MaskingStrength > 0 ? qscale / factor : qscale * factor);
    }
    aq_smooth_and_convert(maps, kNeighbourRatio);
}

}  // namespace

// Members are initialised in the order of their declaration, so `qp_map` has its size before the
// others copy it. PictureCoder keeps a pointer to the data of `qp_map`, which must therefore never
// be resized.
AqMaps::AqMaps(const EncoderParams& encoder_params)
    : params(encoder_params),
      qp_map(params.picture_mb_count()),
      qscale_map(qp_map.size()),
      activity(qp_map.size()),
      mean_square(qp_map.size()) {}

void aq_build_qp_map(AqMaps& maps, const CodingPicture& picture, int qp) {
    const EncoderSettings& settings = maps.params.settings;
    std::fill(maps.qp_map.begin(), maps.qp_map.end(), static_cast<std::int8_t>(qp));
    // QP 0, and QPs outside the host's limits, keep the uniform map. A repeated pass can get
    // there: with "QuantMax" 38, a retry at 40 is not varied.
    if (qp < std::max(settings.QuantMin, 1) || qp > std::min(settings.QuantMax, kMaxMaskedQp)) return;

    switch (settings.MaskingType) {
        case kMaskingBrightness: return aq_mode_brightness(maps, picture, qp);
        case kMaskingFlatness: return aq_mode_flatness(maps, picture, qp);
        case kMaskingTexture: return aq_mode_texture(maps, picture, qp);
        default: return;
    }
}

}  // namespace trelvideo
