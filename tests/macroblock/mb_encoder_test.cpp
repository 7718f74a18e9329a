/*
 * Pins the steps around coding one macroblock to expected numbers: lambda and cost tables,
 * neighbour lookup, intra search, type codes and two filters on source samples. Tests that need an
 * encoder build a CodedPicture and work on its encoder member, which carries the state that the
 * called functions share. Field mode, slice start and inter cost are therefore written there
 * before the call that depends on them, and mb_load comes before a request for neighbours or a
 * search.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "macroblock/coded_picture.h"
#include "macroblock/intra/intra_search.h"
#include "macroblock/mb_load.h"
#include "macroblock/mb_record.h"
#include "macroblock/neighbours.h"
#include "macroblock/source_filters.h"

namespace trelvideo::test {
namespace {

using ::testing::ElementsAre;

// The sampled lambdas fit 13.6 * 2^((QP - 12) / 3) rounded down: QP 24 gives 13.6 * 16 = 217.6,
// hence 217. QP 0 has the same 13 as QP 12, so the curve is flat at the low end.
TEST(CodingContext, HoldsTheLambdasAndLevelCosts) {
    EncoderParams params = small_params(2, 2);
    params.settings.BFramesCount = 0;
    const CodingContext context(params);
    const auto& lambda = context.rdo_lambda;
    EXPECT_THAT((std::array{lambda[0], lambda[12], lambda[24], lambda[36], lambda[51]}),
                ElementsAre(13, 13, 217, 3481, 111411));
    const LevelCostTable& cost = context.level_cost;
    // The table is indexed by the signed level, so its zero entry lies inside the storage and
    // INT16_MIN has to be a valid index.
    EXPECT_THAT((std::array{cost[0], cost[1], cost[-1], cost[-2], cost[255], cost[INT16_MIN]}),
                ElementsAre(1, 7, 7, 11, 35, 67));
}

TEST(MbEncoder, DerivesItsThresholdsFromTheClampedQp) {
    EncoderParams params = small_params(2, 2);
    params.settings.HadamardTransform = 0;
    params.settings.FastSBME = 1;
    CodedPicture coded(params);
    mb_set_qp(coded.encoder, 30);
    EXPECT_THAT(coded.encoder.lambdas.search_exit, ElementsAre(169, 255, 384));
    EXPECT_THAT(coded.encoder.lambdas.early_stop_cost, ElementsAre(87, 132, 200));
    // H.264 ends at QP 51, so 60 has to give the values of 51.
    mb_set_qp(coded.encoder, 60);
    EXPECT_EQ(coded.encoder.lambdas.motion_lambda, 35);
    EXPECT_EQ(coded.encoder.lambdas.rd_lambda, 2 * 89128 / 3) << "a P slice among B pictures";
}

// Rows of H.264 Table 6-4 for the middle pair of the lower row in a picture of three pairs by two.
TEST(Neighbours, AreLocatedAcrossFrameAndFieldPairs) {
    // Pair n holds macroblocks 2n and 2n + 1. The pair left of 8 and 9 is 6 and 7; above it lie 0
    // to 5, from left to right.
    constexpr int kTop = 8;
    constexpr int kBottom = 9;
    constexpr int kNone = -1;
    struct Case {
        int address;
        bool field;
        bool neighbours_field;
        int x, y;
        int expected_address, expected_row;
    };
    constexpr Case kCases[] = {
        {kTop, false, true, -1, 4, 6, 0},          {kTop, false, true, -1, 7, 7, 0},
        {kBottom, false, true, -1, 0, 6, 2},       {kBottom, false, true, -1, -1, 7, 1},
        {kBottom, false, false, -1, -1, 6, 3},     {kBottom, false, true, 0, -1, kTop, 3},
        {kBottom, false, false, 16, -1, kNone, 0}, {kTop, false, true, 16, -1, 5, 3},
        {kTop, true, false, -1, 4, 6, 2},          {kBottom, true, false, -1, 8, 7, 0},
        {kTop, true, true, 0, -1, 2, 3},           {kTop, true, false, 0, -1, 3, 3},
        {kBottom, true, true, -1, -1, 1, 3},       {kBottom, true, true, 16, -1, 5, 3},
    };
    EncoderParams params = small_params(3, 4);
    params.sps.mb_adaptive_frame_field_flag = true;
    CodedPicture coded(params);
    for (const Case& test : kCases) {
        SCOPED_TRACE(&test - kCases);
        for (MbInfo& record : coded.records) record.flags = test.neighbours_field ? kMbField : 0;
        coded.encoder.field_mb = test.field;
        // A bottom macroblock needs its pair's top one loaded first in the same mode: frame
        // macroblock 9 has to find row 3 of 8, although the records were just marked as field.
        for (int address = kTop; address <= test.address; ++address) mb_load(coded.encoder, address);
        const NeighbourRef found = mb_neighbour_locate(coded.encoder, test.x, test.y);
        EXPECT_EQ(found.available() ? found.mb->address : kNone, test.expected_address);
        EXPECT_EQ(found.row, test.expected_row);
    }
    // The slice now starts with the left pair, which stays available, while 0 to 5 drop out.
    coded.slice.first_mb = 6;
    mb_load(coded.encoder, kTop);
    EXPECT_EQ(coded.records[kTop].flags, kMbField | kMbLeftAvailable) << "the row above is in another slice";
    simd_state_reset();
}

// A flat source 10 above the 128 of missing neighbours: the first block costs its SAD, 10 a sample, and gives up
// when that is above twice the inter cost (16x16), half of it (8x8) or an eighth of it (4x4).
TEST(IntraSearch, GivesUpOnlyWhenTheFirstBlockCostsMoreThanItsShareOfTheInterCost) {
    using Search = bool (*)(MbEncoder&, const BlockBorder&);
    // The share is rounded to the nearest integer. For 8x8 the SAD is 640: an inter cost of 1278
    // allows 639 and the search gives up, 1279 allows 640 and it goes on. For 4x4 the SAD is 160:
    // 1275 / 8 rounds to 159, 1276 / 8 to 160.
    const struct {
        Search search;
        int last_inter_cost_given_up;
    } cases[] = {{intra16x16_search, 1279}, {intra8x8_search, 1278}, {intra4x4_search, 1275}};
    EncoderParams params = small_params(2, 1);
    params.settings.HadamardTransform = 0;
    params.settings.FastIntraDecision = 1;
    CodedPicture coded(params);
    coded.source = make_plane(params.luma_geometry, [](int, int) { return 138; });
    coded.picture.src_luma = coded.source.origin();
    MbEncoder& mb = coded.encoder;
    mb_load(mb, 0);
    const BlockBorder border = intra_luma_border(mb);
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        for (const int inter_cost : {0, test.last_inter_cost_given_up}) {
            mb.best.inter_cost = inter_cost;
            EXPECT_FALSE(test.search(mb, border)) << inter_cost;
        }
        for (const int inter_cost : {test.last_inter_cost_given_up + 1, kNoCost}) {
            mb.best.inter_cost = inter_cost;
            EXPECT_TRUE(test.search(mb, border)) << inter_cost;
        }
    }
    // This inter cost made all three searches give up above, so now the switch alone makes the
    // difference.
    mb.best.inter_cost = 0;
    mb.switches.fast_intra = false;
    for (const auto& test : cases) EXPECT_TRUE(test.search(mb, border));
    EXPECT_EQ(mb.intra16x16_pred_mode, 2) << "without neighbours only DC is tried";
    simd_state_reset();
}

// Beside a flat neighbour, horizontal prediction is as good as DC, which is tried first and stays.
TEST(IntraSearch, KeepsTheEarlierOfEqualModes) {
    EncoderParams params = small_params(2, 1);
    params.settings.HadamardTransform = 0;
    CodedPicture coded(params);
    const auto flat = [](int, int) { return 138; };
    for (int ref = 0; ref < CodedPicture::kReferences; ++ref) coded.set_reference(ref, flat);
    coded.code(flat);
    MbEncoder& mb = coded.encoder;
    // Macroblock 1 has a neighbour on its left and none above, so DC averages the same flat
    // samples that horizontal prediction repeats.
    mb_load(mb, 1);
    ASSERT_TRUE(intra16x16_search(mb, intra_luma_border(mb)));
    EXPECT_EQ(mb.intra16x16_pred_mode, 2);
    ASSERT_TRUE(intra4x4_search(mb, intra_luma_border(mb)));
    for (const IntraMode mode : mb.luma_cand.current().intra_modes) EXPECT_EQ(mode.mode, 2);
    simd_state_reset();
}

// A list is left without a reference only where the direction names the other list, which relies
// on kFromList0 being 0 and kFromList1 being 1. Only the first and last quarters are filled: they
// fall into different halves for both 16x8 and 8x16.
MotionCandidate candidate(Partition partition, Direction first, Direction second) {
    MotionCandidate result;
    result.partition = partition;
    for (int list = 0; list < 2; ++list) {
        if (first != 1 - list) result.motion[list].front().ref = 0;
        if (second != 1 - list) result.motion[list].back().ref = 0;
    }
    return result;
}

TEST(MbRecord, NumbersTheMacroblockTypes) {
    struct Case {
        SliceType slice_type;
        MbFlags flags;
        MotionCandidate motion;
        int expected;
    };
    // Intra 16x16 counts 1 + mode 2 + 4 for chroma DC + 12 for luma = 19. In P slices skip takes 0
    // and moves the standard's numbers up by one, so the same macroblock becomes 19 + 5 + 1 = 25.
    const Case cases[] = {
        {SliceType::I, kMbIntra16x16, {}, 19},
        {SliceType::P, kMbIntra16x16, {}, 25},
        {SliceType::B, kMbIntraNxN | kMbTransform8x8, {}, 23},
        {SliceType::I, kMbPcm, {}, 25},
        {SliceType::P, kMbSkip, {}, 0},
        {SliceType::P, kMbInter, candidate(Partition::P8x16, kFromList0, kFromList0), 3},
        {SliceType::P, kMbInter8x8, candidate(Partition::P8x8, kFromList0, kFromList0), 4},
        {SliceType::B, kMbDirect, candidate(Partition::P16x16, kFromBothLists, kFromBothLists), 0},
        {SliceType::B, kMbInter, candidate(Partition::P16x16, kFromList1, kFromList1), 2},
        {SliceType::B, kMbInter, candidate(Partition::P16x8, kFromList1, kFromBothLists), 14},
        {SliceType::B, kMbInter, candidate(Partition::P8x16, kFromBothLists, kFromList0), 17},
        {SliceType::B, kMbInter8x8, candidate(Partition::P8x8, kFromList0, kFromList1), 22},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(mb_type_code(test.slice_type, 2, test.flags, kCbpChromaDc | kCbpLuma, test.motion), test.expected);
    }
}

TEST(SourceFilters, BlackLevelSparesLoneDarkSamplesAtHighLevels) {
    constexpr int kLone = 5 * kMbSize + 5;
    constexpr int kLastLine = 15 * kMbSize;
    const auto clamped = [](int level) {
        LumaBlock luma;
        luma.fill(200);
        luma[kLone] = 12;
        std::fill(luma.begin() + kLastLine - kMbSize, luma.end(), 12);
        black_level_clamp(luma, level);
        return std::array<int, 4>{luma[0], luma[kLone], luma[kLastLine], luma[kLastLine + 1]};
    };
    // At 29 even the lone sample is raised to 16. At 30 a dark sample needs dark neighbours: the
    // corner's three are too few, the five of the sample beside it are enough.
    EXPECT_THAT(clamped(16), ElementsAre(200, 12, 12, 12));
    EXPECT_THAT(clamped(29), ElementsAre(200, 16, 16, 16));
    EXPECT_THAT(clamped(30), ElementsAre(200, 12, 12, 16)) << "a corner has only three neighbours";
}

TEST(SourceFilters, DenoisingRemovesGrainAndKeepsAnEdge) {
    ChromaBlock block;
    for (int i = 0; i < kMbChromaSamples; ++i) {
        // The sign alternates like a chessboard, since i + i / 8 has the parity of column plus
        // row.
        const int grain = (i + i / 8) % 2 == 0 ? 1 : -1;
        block[i] = static_cast<std::uint8_t>((i % 8 < 4 ? 60 : 180) + grain);
    }
    const int grain_before = block_ac_energy(kernels(), block.data(), 8);
    dct_denoise_8x8(kernels(), block.data(), 8, 100);
    const int grain_after = block_ac_energy(kernels(), block.data(), 8);
    simd_state_reset();
    EXPECT_LT(4 * grain_after, grain_before);
    // Untouched input would pass this check too, as its grain is 1; the energy comparison shows
    // that the filter did something.
    for (int i = 0; i < kMbChromaSamples; ++i) EXPECT_NEAR(block[i], i % 8 < 4 ? 60 : 180, 1);
}

}  // namespace
}  // namespace trelvideo::test
