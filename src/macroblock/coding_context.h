#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/encoder_params.h"
#include "macroblock/motion/motion_search.h"

namespace trelvideo {

// The estimated cost of every quantised level, in half bits.
class LevelCostTable {
public:
    LevelCostTable();

    int operator[](std::int16_t level) const { return costs_[static_cast<std::uint16_t>(level)]; }

private:
    std::vector<std::uint8_t> costs_;
};

// The tables that follow from a stream's parameters. All coding threads share them and none writes them.
struct CodingContext {
    // The parameters are already derived, and outlive the context.
    explicit CodingContext(const EncoderParams& encoder_params);

    const EncoderParams& params;
    std::array<int, kMaxQp + 1> rdo_lambda;  // 16 times the squared error that one bit is worth
    MotionCostTables motion_costs;
    LevelCostTable level_cost;
};

}  // namespace trelvideo
