#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "core/picture_type.h"

namespace trelvideo {

// Rate control reckons in quantiser scales, which double every 6 QP and to which a picture's bits are roughly
// inversely proportional.

// Something that exists once for each picture type.
template <class T>
struct PerType {
    std::array<T, kPictureTypeCount> values{};

    constexpr T& operator[](PictureType type) { return values[static_cast<int>(type)]; }
    constexpr const T& operator[](PictureType type) const { return values[static_cast<int>(type)]; }
};

// The scale of QP 12.
inline constexpr PerType<double> kQscaleFactor{{0.47, 0.65, 0.85, 0.7}};

inline double rc_qscale_of_qp(PictureType type, double qp) {
    return kQscaleFactor[type] * std::exp2((qp - 12) / 6);
}

// The inverse for P pictures only. Applied to the other types, it lowers the QP of I and raises that of B pictures.
inline double rc_qp_of_qscale(double qscale) {
    return 12 + 6 * std::log2(qscale / kQscaleFactor[PictureType::P]);
}

// How the scale follows a picture's cost: slowly, so that hard pictures get most of the bits they ask for.
inline double rc_cost_scale(double cost) {
    return std::pow(std::max(cost, 10.0), 0.2);
}

constexpr double qscale_ratio_to_p(PictureType type) {
    return kQscaleFactor[type] / kQscaleFactor[PictureType::P];
}

// The scale of a B picture over that of the P pictures around it: the more detail (0 to 100), the nearer to 1.
constexpr double b_qscale_ratio(PictureType type, int detail) {
    const double share = detail / 100.0;
    return share + (1 - share) * qscale_ratio_to_p(type);
}

// The scale that each type was given last, and its bounds.
struct TypeQscales {
    PerType<double> last;
    PerType<double> min;
    PerType<double> max;

    double bounded(PictureType type, double qscale) const { return std::clamp(qscale, min[type], max[type]); }
};

// A mean in which the past never weighs more than two samples.
struct RunningMean {
    static constexpr int kWindow = 2;

    double mean = 0;
    int count = 0;

    void add(double sample) {
        mean = (count * mean + sample) / (count + 1);
        count = std::min(count + 1, kWindow);
    }
};

}  // namespace trelvideo
