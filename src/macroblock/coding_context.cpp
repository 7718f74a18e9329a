/*
 * Fills the lookup tables of a coding context once, when it is built: lambda by QP and cost by
 * level.
 */
#include "macroblock/coding_context.h"

#include <algorithm>
#include <cmath>

#include "macroblock/costs.h"

namespace trelvideo {
namespace {

// 0.85 x 2^((QP - 12) / 3), or 0.68 x when there are B pictures.
std::array<int, kMaxQp + 1> make_rdo_lambdas(const EncoderSettings& settings) {
    const int percent = settings.BFramesCount > 0 ? 68 : 85;
    std::array<int, kMaxQp + 1> lambdas{};
    for (int qp = 0; qp <= kMaxQp; ++qp) {
        const auto hundredths = static_cast<int>(std::lround(100 * std::exp2(lambda_index(qp) / 3.0)));
        // Fixed point with 4 fractional bits, cut off: a power of 1 gives 100 x 85 x 16 / 10000 =
        // 13.
        lambdas[qp] = hundredths * percent * 16 / 10000;
    }
    return lambdas;
}

}  // namespace

LevelCostTable::LevelCostTable() : costs_(UINT16_MAX + 1) {
    for (int level = INT16_MIN; level <= INT16_MAX; ++level) {
        // Negative levels land in the upper half, -1 at 65535. The dearest, -32768, costs 2 x 33 +
        // 1 = 67 and fits a byte.
        costs_[static_cast<std::uint16_t>(level)] = static_cast<std::uint8_t>(level == 0 ? 1 : 2 * se_bits(level) + 1);
    }
}

CodingContext::CodingContext(const EncoderParams& encoder_params)
    : params(encoder_params),
      rdo_lambda(make_rdo_lambdas(params.settings)),
      motion_costs(params.luma_geometry, params.settings.SearchRange) {}

}  // namespace trelvideo
