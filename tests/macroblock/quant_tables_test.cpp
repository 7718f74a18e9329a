/*
 * Compares what quant_params selects from QuantTables with independent values: scales and
 * multipliers with the formulas of the residual model, rounding offsets and DC limits with fixed
 * numbers. Block kind, QP and slice type choose the entries, while the encoder's settings, profile
 * and entropy coder shape them when the tables are built.
 */
#include "macroblock/quant_tables.h"

#include <gtest/gtest.h>

#include "kernels/residual_model.h"

namespace trelvideo {
namespace {

TEST(QuantTables, HoldTheStandardsScalesAndTheirInverses) {
    const QuantTables tables{EncoderParams{}};
    for (const QuantBlock block : {QuantBlock::Luma4x4, QuantBlock::Luma8x8, QuantBlock::Cb, QuantBlock::Cr}) {
        const int size = block == QuantBlock::Luma8x8 ? 8 : 4;
        for (int qp = 0; qp <= kMaxQp; ++qp) {
            const QuantParams quant = quant_params(tables, block, qp, SliceType::P);
            ASSERT_EQ(quant.qp_div6, qp / 6);
            // Rows are eight entries wide for both sizes, so a 4x4 row is stored twice side by
            // side: i = 13 is column 13 % 4 = 1 of row 13 / 8 = 1. The parity of the QP picks one
            // of two tables, so QP 27 reads table 1 with qp_div6 = 4.
            for (int i = 0; i < 8 * size; ++i) {
                ASSERT_EQ(quant.dequant_scale[qp % 2][i], level_scale(size, qp, i % size, i / 8)) << qp << ", " << i;
                ASSERT_EQ(quant.quant_mul[qp % 2][i], multiplier(size, qp, i % size, i / 8)) << qp << ", " << i;
            }
        }
    }
}

TEST(QuantTables, RoundByKindOfMacroblockAndFrequency) {
    using Offsets = std::array<std::uint32_t, 4>;  // intra in I, intra in P and B, inter in P, inter in B
    // An offset is a share of 2^(15 + QP / 6), or of twice that for 8x8. At QP 26, 174592 is 341 /
    // 1024 of 2^19, about a third; at QP 0 the same share of 2^15 is 10912.
    const struct {
        int optimisation;
        QuantBlock block;
        int qp;
        int position;
        Offsets offsets;
    } cases[] = {
        {0, QuantBlock::Luma4x4, 26, 15, {174592, 87552, 102400, 65536}},
        {1, QuantBlock::Cr, 26, 15, {174592, 87552, 102400, 71680}},
        {0, QuantBlock::Luma8x8, 26, 63, {349184, 175104, 204800, 131072}},
        {2, QuantBlock::Luma4x4, 26, 0, {174592, 131072, 131072, 65536}},
        {2, QuantBlock::Luma4x4, 26, 15, {174592, 67347, 78769, 55138}},
        {2, QuantBlock::Luma4x4, 0, 0, {10912, 8192, 8192, 4096}},
        {2, QuantBlock::Cb, 26, 0, {174592, 131072, 256000, 131072}},
        {2, QuantBlock::Luma8x8, 26, 0, {349184, 262144, 262144, 131072}},
        {2, QuantBlock::Luma8x8, 26, 63, {349184, 127960, 149661, 104763}},
    };
    for (const auto& test : cases) {
        EncoderParams params;
        params.settings.QuantOptimization = test.optimisation;
        const QuantTables tables(params);
        const auto offset = [&](SliceType slice_type, int kind) {
            return quant_params(tables, test.block, test.qp, slice_type).round_offset[kind][test.position];
        };
        EXPECT_EQ((Offsets{offset(SliceType::I, kIntraTables), offset(SliceType::P, kIntraTables),
                           offset(SliceType::P, kInterTables), offset(SliceType::B, kInterTables)}),
                  test.offsets);
        // Intra macroblocks round alike in P and B slices, so one expected number serves both.
        EXPECT_EQ(offset(SliceType::B, kIntraTables), test.offsets[1]);
    }
}

TEST(QuantTables, LimitDcLevelsToWhatTheEntropyCoderWrites) {
    // The longest CAVLC escape has the code 15 + 4095 + 15 = 4125, a level of 4126 / 2 = 2063.
    // High profile allows a longer prefix, which reaches 12317 and so 6159. CABAC has no such
    // bound.
    const struct {
        int profile;
        bool cabac;
        int limit;
    } cases[] = {{kProfileBaseline, false, 2063},
                 {kProfileMain, false, 2063},
                 {kProfileHigh, false, 6159},
                 {kProfileMain, true, INT16_MAX}};
    for (const auto& test : cases) {
        EncoderParams params;
        params.sps.profile_idc = test.profile;
        params.pps.entropy_coding_mode_flag = test.cabac;
        // The tables are a temporary that ends with this statement, so only the limit and the flag
        // are read afterwards.
        const QuantParams quant = quant_params(QuantTables(params), QuantBlock::Cb, 0, SliceType::I);
        EXPECT_EQ(quant.dc_level_limit, test.limit);
        EXPECT_EQ(quant.cabac, test.cabac);
    }
}

}  // namespace
}  // namespace trelvideo
