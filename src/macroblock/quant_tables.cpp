/*
 * Builds the tables by which residuals are quantised and scaled back, and picks the rows that one
 * block needs. Multipliers and scales depend only on QP % 6 and position, so they are expanded at
 * compile time; rounding offsets depend on the settings and are worked out once, by the
 * QuantTables constructor. quant_params computes no table entries but points into both sets, so a
 * QuantTables must outlive every QuantParams made from it.
 */
#include "macroblock/quant_tables.h"

#include <algorithm>

namespace trelvideo {
namespace {

constexpr int kFlatWeight = 16;

// The largest levels that CAVLC can write at any suffix length: with a level_prefix of up to 15, and of 16, which only
// the High profile allows (H.264 9.2.2.1).
constexpr int kCavlcLevelLimit = 2063;
constexpr int kCavlcLevelLimitHigh = 6159;

// By QP % 6 and the class of a position.
template <std::size_t kClasses>
using ByClass = std::array<std::array<int, kClasses>, QuantTables::kQpPeriod>;

// Paired with kNormAdjust4x4: in class 0 the product of the two stays near 2^17 for each QP % 6,
// as in 13107 * 10 and 8192 * 16. Changing one table alone would change the gain of the round
// trip.
constexpr ByClass<3> kMultipliers4x4 = {{{13107, 5243, 8066},
                                         {11916, 4660, 7490},
                                         {10082, 4194, 6554},
                                         {9362, 3647, 5825},
                                         {8192, 3355, 5243},
                                         {7282, 2893, 4559}}};
constexpr ByClass<6> kMultipliers8x8 = {{{13107, 11428, 20972, 12222, 16777, 15481},
                                         {11916, 10826, 19174, 11058, 14980, 14290},
                                         {10082, 8943, 15978, 9675, 12710, 11985},
                                         {9362, 8228, 14913, 8931, 11984, 11259},
                                         {8192, 7346, 13159, 7740, 10486, 9777},
                                         {7282, 6428, 11570, 6830, 9118, 8640}}};

// H.264 8.5.9
constexpr ByClass<3> kNormAdjust4x4 = {
    {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}}};
constexpr ByClass<6> kNormAdjust8x8 = {{{20, 18, 32, 19, 25, 24},
                                        {22, 19, 35, 21, 28, 26},
                                        {26, 23, 42, 24, 33, 31},
                                        {28, 25, 45, 26, 35, 33},
                                        {32, 28, 51, 30, 40, 38},
                                        {36, 32, 58, 34, 46, 43}}};

// The class of a position, by its row and column modulo 4.
using ClassMap = std::array<std::array<int, 4>, 4>;
// Class 0 has row and column both even, class 1 both odd, and class 2 one of each.
constexpr ClassMap kClasses4x4 = {{{0, 2, 0, 2}, {2, 1, 2, 1}, {0, 2, 0, 2}, {2, 1, 2, 1}}};
constexpr ClassMap kClasses8x8 = {{{0, 3, 4, 3}, {3, 1, 5, 1}, {4, 5, 2, 5}, {3, 1, 5, 1}}};

// By QP % 6 and position, in rows of 8.
template <std::size_t kRows, std::size_t kClasses>
constexpr auto by_position(const ByClass<kClasses>& values, const ClassMap& classes, int factor) {
    // A 4x4 table thus has 32 entries, with each row of the block standing twice side by side. In
    // quant4 at QP % 6 = 0, entry 9 is row 1, column 1, so class 1 and 5243.
    std::array<std::array<std::int16_t, 8 * kRows>, QuantTables::kQpPeriod> table{};
    for (std::size_t m = 0; m < table.size(); ++m) {
        for (std::size_t i = 0; i < 8 * kRows; ++i) {
            // The cast loses nothing: the largest multiplier is 20972 and the largest scale 16 *
            // 58 = 928.
            table[m][i] = static_cast<std::int16_t>(factor * values[m][classes[i / 8 % 4][i % 4]]);
        }
    }
    return table;
}

// A row takes 64 or 128 bytes, so aligning the whole table to 16 aligns the row of every QP % 6
// too.
alignas(16) constexpr auto quant4 = by_position<4>(kMultipliers4x4, kClasses4x4, 1);
alignas(16) constexpr auto quant8 = by_position<8>(kMultipliers8x8, kClasses8x8, 1);
alignas(16) constexpr auto dequant4 = by_position<4>(kNormAdjust4x4, kClasses4x4, kFlatWeight);
alignas(16) constexpr auto dequant8 = by_position<8>(kNormAdjust8x8, kClasses8x8, kFlatWeight);

// A rounding offset and its upper limits, in 1024ths of a step.
struct RoundingRule {
    // With 341 a level rounds up from about two thirds of a step, with 512 from one half.
    int offset;
    int luma_limit;
    int chroma_limit;
    bool may_follow_frequency;
};

// By QuantTables::Rounding.
constexpr std::array<RoundingRule, QuantTables::kRoundingCount> kRoundingRules = {{
    {341, 512, 512, false},
    {171, 256, 256, true},
    {200, 256, 512, true},
    {140, 128, 256, true},
}};

// The "QuantOptimization" under which the dead zone widens toward high frequencies.
constexpr int kRoundingByFrequency = 2;

// A step is 2^(15 + qp_class) for 4x4 and twice that for 8x8, so the shift turns 1024ths of a step
// into the quantiser's units. By frequency, a 4x4 block with offset 171, limit 256 and qp_class 4
// has gain 10: position 0 divides by 4 and is capped at 256 << 9 = 131072, while position 15 has
// frequency 6, divides by 13 and gets 67347.
template <int N>
std::uint32_t rounding_offset(int offset, int limit, bool by_frequency, int qp_class, int position) {
    const int shift = qp_class + (N == 4 ? 5 : 6);
    const int frequency = position / N + position % N;
    const int gain = by_frequency ? qp_class + (N == 4 ? 6 : 15) : 1;
    const int divisor = by_frequency ? 2 * frequency * qp_class / 5 + 4 : 1;
    return static_cast<std::uint32_t>(std::min((gain * offset << shift) / divisor, limit << shift));
}

// `limit` selects the luma or the chroma cap, the only thing in which the two 4x4 tables differ.
// The cap also holds without the frequency rule: inter blocks in B get 128 for luma, not 140.
// Positions run in rows of N here, not in rows of 8 as in the multiplier tables.
template <int N>
QuantTables::Offsets<N * N> rounding_offsets(const EncoderSettings& settings, int RoundingRule::*limit) {
    QuantTables::Offsets<N * N> offsets;
    for (int rounding = 0; rounding < QuantTables::kRoundingCount; ++rounding) {
        const RoundingRule& rule = kRoundingRules[rounding];
        const bool by_frequency = rule.may_follow_frequency && settings.QuantOptimization == kRoundingByFrequency;
        for (int qp_class = 0; qp_class < QuantTables::kQpClasses; ++qp_class) {
            for (int i = 0; i < N * N; ++i) {
                offsets[rounding][qp_class][i] =
                    rounding_offset<N>(rule.offset, rule.*limit, by_frequency, qp_class, i);
            }
        }
    }
    return offsets;
}

int largest_dc_level(const EncoderParams& params) {
    // CABAC can write any level that fits 16 bits, so only CAVLC needs a tighter bound.
    if (params.pps.entropy_coding_mode_flag) return INT16_MAX;
    return params.sps.profile_idc >= kProfileHigh ? kCavlcLevelLimitHigh : kCavlcLevelLimit;
}

// The 8x8 case returns first because its rows have 64 entries and hence another array type. Cb and
// Cr share one table.
const std::uint32_t* offset_row(const QuantTables& tables, QuantBlock block, QuantTables::Rounding rounding,
                                int qp_class) {
    if (block == QuantBlock::Luma8x8) return tables.round8_luma[rounding][qp_class].data();
    return (block == QuantBlock::Luma4x4 ? tables.round4_luma : tables.round4_chroma)[rounding][qp_class].data();
}

}  // namespace

QuantTables::QuantTables(const EncoderParams& params)
    : round4_luma(rounding_offsets<4>(params.settings, &RoundingRule::luma_limit)),
      round8_luma(rounding_offsets<8>(params.settings, &RoundingRule::luma_limit)),
      round4_chroma(rounding_offsets<4>(params.settings, &RoundingRule::chroma_limit)),
      cabac(params.pps.entropy_coding_mode_flag),
      dc_level_limit(largest_dc_level(params)) {}

// `plane_qp` must not be negative, as its quotient and remainder index the tables. A QP of 28
// gives qp_div6 = 4 and m = 4, so position 0 of a 4x4 block has multiplier 8192 and scale 16 * 16
// = 256.
QuantParams quant_params(const QuantTables& tables, QuantBlock block, int plane_qp, SliceType slice_type) {
    QuantParams quant;
    quant.qp_div6 = plane_qp / QuantTables::kQpPeriod;
    quant.cabac = tables.cabac;
    quant.inter_slice = slice_type != SliceType::I;
    quant.dc_level_limit = tables.dc_level_limit;

    const int m = plane_qp % QuantTables::kQpPeriod;
    // Flat weighting lets all entries share one row; intra and inter differ only in the rounding
    // offsets below.
    quant.quant_mul.fill(block == QuantBlock::Luma8x8 ? quant8[m].data() : quant4[m].data());
    quant.dequant_scale.fill(block == QuantBlock::Luma8x8 ? dequant8[m].data() : dequant4[m].data());

    const auto intra = quant.inter_slice ? QuantTables::kIntraInPOrB : QuantTables::kIntraInI;
    const auto inter = slice_type == SliceType::B ? QuantTables::kInterInB : QuantTables::kInterInP;
    quant.round_offset[kIntraTables] = offset_row(tables, block, intra, quant.qp_div6);
    quant.round_offset[kInterTables] = offset_row(tables, block, inter, quant.qp_div6);
    return quant;
}

}  // namespace trelvideo
