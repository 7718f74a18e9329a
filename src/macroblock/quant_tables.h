#pragma once

#include <array>
#include <cstdint>

#include "core/encoder_params.h"
#include "core/picture_type.h"
#include "kernels/residual_records.h"

namespace trelvideo {

enum class QuantBlock { Luma4x4, Luma8x8, Cb, Cr };

// The multipliers, scales and rounding offsets of a stream, for flat weighting. Read-only once built; a QuantParams
// points into it.
struct QuantTables {
    explicit QuantTables(const EncoderParams& params);

    static constexpr int kQpPeriod = 6;  // the step size doubles every 6 QPs
    static constexpr int kQpClasses = kMaxQp / kQpPeriod + 1;

    // Each kind of macroblock has its own dead zone.
    enum Rounding : int { kIntraInI, kIntraInPOrB, kInterInP, kInterInB, kRoundingCount };

    // By Rounding, QP / 6 and position.
    template <std::size_t kPositions>
    using Offsets = std::array<std::array<std::array<std::uint32_t, kPositions>, kQpClasses>, kRoundingCount>;

    alignas(16) Offsets<16> round4_luma;
    alignas(16) Offsets<64> round8_luma;
    alignas(16) Offsets<16> round4_chroma;
    bool cabac;
    int dc_level_limit;
};

// The quantiser of a block at the QP of its own plane, complete but for `field_scan`.
QuantParams quant_params(const QuantTables& tables, QuantBlock block, int plane_qp, SliceType slice_type);

}  // namespace trelvideo
