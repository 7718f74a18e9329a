/*
 * Follows motion from the vector costs through whole-sample search, refinement and chroma
 * compensation to the mode decision. Most pictures are drawn from one function of position, with
 * the source shifted by a known vector, so that vector is the expected answer. Some tests call a
 * single step, search_whole_macroblock runs the steps of one macroblock up to its whole-sample
 * result, and others code an entire picture and read its records. Reference entries and the
 * picture hold plain pointers into planes, so a plane has to outlive the encoder calls that read
 * it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "macroblock/coded_picture.h"
#include "macroblock/mb_load.h"
#include "macroblock/motion/motion_compensation.h"
#include "macroblock/motion/motion_search.h"
#include "macroblock/motion/mv_prediction.h"
#include "macroblock/motion/partition_search.h"
#include "macroblock/motion/search_candidates.h"

namespace trelvideo::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

constexpr int kWidthMbs = 6;
// Column 3 of row 2: in a picture of 6 by 5 this macroblock has neighbours on every side, and the
// vectors used here do not reach past the picture's edge.
constexpr int kInnerMb = 2 * kWidthMbs + 3;

// The landscape as a vector in quarter samples finds it.
auto moved_by(MotionVector mv) {
    // A source sample at x shows what the reference has at x + mv.x / 4, so the search should
    // return mv itself and not its negative.
    return [mv](int x, int y) { return landscape(x + mv.x / 4.0, y + mv.y / 4.0); };
}

// Two MBAFF pairs whose references have chroma planes, and whose vectors stay inside the picture.
EncoderParams one_row_of_pairs() {
    EncoderParams params = small_params(2, 2);
    // Two macroblocks of 8 chroma samples each way, as 4:2:0 has them.
    params.chroma_geometry = plane_geometry_set(16, 16, 16);
    params.sps.mb_adaptive_frame_field_flag = true;
    params.sps.vui.motion_vectors_over_pic_boundaries_flag = false;
    return params;
}

TEST(MotionCostTables, ChargeVectorsByQpAndSpaceTheGridByWidth) {
    const MotionCostTables tables(plane_geometry_set(1920, 1088, 32), 2);
    const auto first_five = [&](int qp, int weight_class) {
        // The pointer addresses the entry for a zero difference, from which positive and negative
        // differences are reached by plain indexing.
        return std::vector<int>(tables.cost(qp, weight_class), tables.cost(qp, weight_class) + 5);
    };
    // Entries 1 and 2 are 5 and 7 times a factor that grows with QP: 4 at QP 26 gives 20 and 28,
    // 35 at QP 51 gives 175 and 245. Growth ends at 255. Weight class 3 makes vectors free even at
    // the highest QP.
    EXPECT_THAT(first_five(26, 0), ElementsAre(0, 20, 28, 28, 32));
    EXPECT_THAT(first_five(51, 0), ElementsAre(0, 175, 245, 245, 255));
    EXPECT_THAT(first_five(51, 3), Each(0));
    EXPECT_EQ(tables.cost(51, 0)[-10], 255) << "a search compares with this entry whatever its range";
    ASSERT_EQ(tables.grid().size(), 12U);
    EXPECT_EQ(tables.grid()[5], make_vector(120, 0));
    EXPECT_EQ(tables.grid().back(), make_vector(40, 40));
}

TEST(MotionSearch, FindsKnownMotionWithoutLeavingItsWindow) {
    const PlaneGeometry geometry = plane_geometry_set(96, 96, 32);
    const PaddedPlane reference = make_plane(geometry, landscape);
    const MotionCostTables tables(geometry, 16);
    LumaBlock block;
    // The block is cut from the reference 5 samples to the right of its own position and 4 above,
    // so at the vector (5, -4) it matches sample for sample and the SAD is 0.
    for (int i = 0; i < kMbLumaSamples; ++i) block[i] = landscape(32 + 5 + i % kMbSize, 32 - 4 + i / kMbSize);

    const auto search_within = [&](MotionSearchMode mode, int range) {
        MotionSearchContext search;
        motion_search_init(search, mode, tables);
        motion_search_set_qp(search, 20, false);
        motion_search_set_block(search, 32, 32, kMbSize, kMbSize, 0);
        // Vectors count whole samples at this stage, not quarters; the same holds for the window
        // and the result.
        std::array<MotionVector, 2> candidates = {MotionVector{}, make_vector(1, -1)};
        search.candidates = candidates;
        search.window = {-range, range, -range, range};
        MotionVector best;
        const int sad = motion_search_integer(search, block.data(), reference.origin(), best);
        simd_state_reset();
        return std::pair{best, sad};
    };
    EXPECT_EQ(search_within(MotionSearchMode::Full, 16), std::pair(make_vector(5, -4), 0));
    EXPECT_EQ(search_within(MotionSearchMode::Lookahead, 16), std::pair(make_vector(5, -4), 0));
    EXPECT_EQ(search_within(MotionSearchMode::ZeroVectorOnly, 16).first, MotionVector{});
    // The true motion lies outside this window, which tempts the search to its edge. The limit
    // itself is excluded: no component may reach 4.
    const MotionVector confined = search_within(MotionSearchMode::Full, 4).first;
    EXPECT_LT(std::max(std::abs(confined.x), std::abs(confined.y)), 4);
}

// Halfway between 200 and 250, an offset of 20 gives 245; the search plane, clipped beforehand, would give 238.
TEST(MotionCompensation, OffsetsChromaAfterInterpolatingIt) {
    const EncoderParams params = one_row_of_pairs();
    const auto stripes = [&](int even, int odd) {
        return make_plane(params.chroma_geometry,
                          [=](int x, int) { return static_cast<std::uint8_t>(x % 2 == 0 ? even : odd); });
    };
    const PaddedPlane plain = stripes(200, 250);
    // The same stripes with 20 added beforehand: 200 becomes 220, but 250 stops at 255 instead of
    // 270. Their mean is the 238 that must not appear.
    const PaddedPlane weighted = stripes(220, 255);
    CodedPicture coded(params);
    coded.references[0].chroma[kCb] = plain.origin();
    coded.references[0].ref_chroma[kCb] = weighted.origin();
    coded.header.weights[0][0] = {.chroma_weight_flag = true, .chroma_offset = {20, 0}};
    mb_load(coded.encoder, 0);

    ChromaBlock prediction;
    // Four quarters of a luma sample are half a chroma sample, so each predicted sample is the
    // mean of an even and an odd column: 225, and 245 with the offset.
    mc_chroma_block(coded.encoder, prediction, {make_vector(4, 0), 0}, 0, kCb, kWholeMb, ChromaUse::Prediction);
    simd_state_reset();
    EXPECT_THAT(prediction, Each(245));
}

// Rate-distortion takes the chroma that a cost measured as the prediction only where no reference of the candidate
// weights chroma, since the cost offsets the samples before interpolating them and a decoder after.
TEST(MotionCompensation, TakesTheChromaOfACostForThePredictionOnlyWithoutWeights) {
    const EncoderParams params = one_row_of_pairs();
    PaddedPlane plain = make_plane(params.chroma_geometry, [](int, int) { return std::uint8_t{100}; });
    PaddedPlane weighted = make_plane(params.chroma_geometry, [](int, int) { return std::uint8_t{120}; });
    struct Case {
        const char* name;
        PerList<Motion> motion;
        bool weighted;
        bool expected;
    };
    // In the last case list 0 uses index 1, because its index 0 is the entry whose Cr plane is
    // replaced below. Only list 1 then refers to weighted chroma, and that has to be enough to
    // refuse the shortcut.
    for (const Case& test : {Case{"list 0 plain", {Motion{{}, 0}, Motion{}}, false, true},
                             Case{"list 0 weighted", {Motion{{}, 0}, Motion{}}, true, false},
                             Case{"list 1 plain", {Motion{}, Motion{{}, 0}}, false, true},
                             Case{"both, list 1 weighted", {Motion{{}, 1}, Motion{{}, 0}}, true, false}}) {
        SCOPED_TRACE(test.name);
        CodedPicture coded(params);
        for (DpbEntry& reference : coded.references) {
            reference.chroma = {plain.origin(), plain.origin()};
            reference.ref_chroma = {plain.origin(), plain.origin()};
        }
        coded.picture.ref_list[kFrameRefs][1][0] = &coded.references[0];
        coded.picture.ref_count[kFrameRefs] = {2, 1};
        if (test.weighted) {
            coded.references[0].ref_chroma[kCr] = weighted.origin();
            // The weight goes to the list that the case uses, and it offsets only Cr: one weighted
            // plane must count as much as two.
            coded.header.weights[test.motion[1].ref >= 0 ? 1 : 0][0] = {.chroma_weight_flag = true,
                                                                        .chroma_offset = {0, 20}};
        }
        mb_load(coded.encoder, 0);
        MotionCandidate candidate{};
        for (const int list : {0, 1}) candidate.motion[list].fill(test.motion[list]);
        EXPECT_EQ(chroma_cost_predicts(coded.encoder, candidate), test.expected);
    }
}

// Above the bottom field of an MBAFF reference lies the frame's padding, which repeats a line of the top field.
TEST(MotionCompensation, RepeatsTheFirstChromaLineOfAFieldAboveIt) {
    CodedPicture coded(one_row_of_pairs());
    const PlaneGeometry& geometry = coded.params.chroma_geometry;
    // Lines above the frame get 40 like the even ones, hence the test for y > 0.
    const PaddedPlane frame =
        make_plane(geometry, [](int, int y) { return static_cast<std::uint8_t>(y > 0 && y % 2 != 0 ? 200 : 40); });
    DpbEntry& bottom_field = coded.references[0];
    bottom_field.flags = kPictureBottomField;
    bottom_field.chroma[kCb] = frame.origin() + geometry.stride;
    coded.picture.ref_list[kFieldRefs][0][0] = &bottom_field;
    coded.encoder.field_mb = true;
    mb_load(coded.encoder, 0);

    ChromaBlock prediction;
    // Even a zero vector reads above the field: a top field macroblock that refers to a bottom
    // field has its chroma moved up by a quarter sample. With the frame's padding the first line
    // would become (2 * 40 + 6 * 200) / 8 = 160.
    mc_chroma_block(coded.encoder, prediction, {{}, 0}, 0, kCb, kWholeMb, ChromaUse::Prediction);
    simd_state_reset();
    EXPECT_THAT(prediction, Each(200));
}

// Searches both lists for the 16x16 partition of an inner macroblock of a B slice, as the first step of its decision.
MbEncoder& search_whole_macroblock(CodedPicture& coded) {
    MbEncoder& mb = coded.encoder;
    // The order matters, as each step reads what earlier ones left in mb: the loaded position
    // decides the search window that me_begin_macroblock sets, and the predictors and candidates
    // have to exist before the partition is searched. The returned reference points into coded,
    // which must outlive it.
    mb_encoder_begin_slice(mb, coded.slice);
    mb_set_qp(mb, CodedPicture::kQp);
    mb_load(mb, kInnerMb);
    me_begin_macroblock(mb);
    mv_pred_table(mb, kWholeMb);
    me_candidates_16x16(mb);
    me_search_partition(mb, kWholeMb);
    return mb;
}

// The cost of bi-prediction takes the chroma that the refinement of each list measured last, which has to be that of
// the motion it found and not of a later trial.
TEST(MotionRefinement, LeavesTheChromaOfTheMotionItFound) {
    constexpr MotionVector kPan = make_vector(13, -7);
    EncoderParams params = small_params(kWidthMbs, 5);
    params.sps.chroma_format_idc = kChroma420;
    params.chroma_geometry = plane_geometry_set(kMbChromaSize * kWidthMbs, kMbChromaSize * 5, 16);
    params.settings.HadamardTransform = 1;
    CodedPicture coded(params);
    // Chroma sample (x, y) lies at luma sample (2x, 2y) here, and Cr is shifted against Cb.
    const auto chroma = [&](MotionVector mv, int shift) {
        return make_plane(params.chroma_geometry,
                          [=](int x, int y) { return landscape(2 * x + shift + mv.x / 4.0, 2 * y + mv.y / 4.0); });
    };
    const ChromaPair<PaddedPlane> source_chroma = {chroma(kPan, 0), chroma(kPan, 9)};
    ChromaPair<PaddedPlane> reference_chroma = {chroma({}, 0), chroma({}, 9)};
    for (DpbEntry& reference : coded.references) {
        for (const int plane : {kCb, kCr}) {
            reference.chroma[plane] = reference_chroma[plane].origin();
            // Without weights the plane for costs and the plane for prediction are the same.
            reference.ref_chroma[plane] = reference.chroma[plane];
        }
    }
    coded.source = make_plane(params.luma_geometry, moved_by(kPan));
    coded.picture.src_luma = coded.source.origin();
    coded.picture.src_chroma = {source_chroma[kCb].origin(), source_chroma[kCr].origin()};
    coded.picture.ref_list[kFrameRefs][1][0] = &coded.references[1];
    coded.picture.ref_count[kFrameRefs] = {1, 1};
    coded.slice.slice_type = SliceType::B;
    MbEncoder& mb = search_whole_macroblock(coded);
    // Both lists are refined before either is checked, so chroma of list 0 that the refinement of
    // list 1 overwrote would be noticed.
    for (const int list : {0, 1}) me_refine_list(mb, list, kWholeMb);
    for (const int list : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "list " << list);
        EXPECT_EQ(mb.me.result[list].motion, (Motion{kPan, 0}));
        ASSERT_NE(mb.pred.refined_chroma[list], nullptr);
        for (const int plane : {kCb, kCr}) {
            ChromaBlock prediction;
            // ChromaUse::Cost repeats the way the refinement measured its chroma, so the blocks
            // have to agree exactly.
            mc_chroma_block(mb, prediction, mb.me.result[list].motion, list, plane, kWholeMb, ChromaUse::Cost);
            EXPECT_EQ(prediction, (*mb.pred.refined_chroma[list])[plane]);
        }
    }
    simd_state_reset();
}

// The SAD of a whole-sample result, measured again on the reference that it names.
int sad_on_named_reference(const MbEncoder& mb, int list) {
    // Valid only between the whole-sample search and the refinement, since the vector is added to
    // the position as whole samples. The reference index must not be negative.
    const ListResult& result = mb.me.result[list];
    const int stride = mb.params.luma_geometry.stride;
    const std::uint8_t* reference = mb.reference(list, result.motion.ref).ref_luma +
                                    (mb.position.luma_y + result.motion.mv.y) * stride + mb.position.luma_x +
                                    result.motion.mv.x;
    int sad = 0;
    for (int y = 0; y < kMbSize; ++y) {
        for (int x = 0; x < kMbSize; ++x) sad += std::abs(mb.source.y[y * kMbSize + x] - reference[y * stride + x]);
    }
    return sad;
}

// List 0's runner-up stands in for list 1 only where list 1 ends with list 0 itself: otherwise the index it would get
// names another picture than the one its SAD was measured on.
TEST(MotionSearch, GivesEachListTheSadOfTheReferenceItNames) {
    constexpr MotionVector kPan = make_vector(8, 4);
    CodedPicture coded(small_params(kWidthMbs, 5));
    // This copy differs by 3 a sample, which makes it a close second to the unchanged picture, and
    // its SAD can be told from the other's.
    coded.set_reference(1, [](int x, int y) { return static_cast<std::uint8_t>(landscape(x, y) + 3); });
    PaddedPlane dark_plane = make_plane(coded.params.luma_geometry, [](int, int) { return std::uint8_t{0}; });
    std::array<DpbEntry, 2> dark;
    for (DpbEntry& entry : dark) entry.ref_luma = entry.luma = dark_plane.origin();
    DpbEntry* const bright = &coded.references[0];
    DpbEntry* const brightened = &coded.references[1];
    struct Case {
        const char* name;
        RefList list1;
        int list1_count;
        bool repeats;
    };
    // In the last case list 1 has one picture ahead of list 0's two, so index 1 of list 0 is index
    // 2 of list 1, and both name the brightened picture. In the second case the lengths are equal
    // and index 1 would stay 1, which is the bright picture there, paired with the SAD of the
    // brightened one.
    for (const Case& test : {Case{"two later fields", {&dark[0], &dark[1]}, 2, false},
                             Case{"a later picture and list 0 cut short", {&dark[0], bright}, 2, false},
                             Case{"a later picture and all of list 0", {&dark[0], bright, brightened}, 3, true}}) {
        SCOPED_TRACE(test.name);
        coded.picture.ref_list[kFrameRefs] = {RefList{bright, brightened}, test.list1};
        coded.picture.ref_count[kFrameRefs] = {2, test.list1_count};
        // The flag is set by hand along with the lists, and has to agree with them.
        coded.picture.list1_repeats_list0[kFrameRefs] = test.repeats;
        coded.slice.slice_type = SliceType::B;
        coded.source = make_plane(coded.params.luma_geometry, moved_by(kPan));
        coded.picture.src_luma = coded.source.origin();
        MbEncoder& mb = search_whole_macroblock(coded);
        // The next case draws its source in floating point, so the SIMD state is reset in each
        // round and not just at the end.
        simd_state_reset();
        for (const int list : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "list " << list);
            // A negative index would make the check below read a reference that does not exist.
            ASSERT_GE(mb.me.result[list].motion.ref, 0);
            EXPECT_EQ(mb.me.result[list].dist, sad_on_named_reference(mb, list));
        }
    }
}

TEST(MotionWindow, KeepsAFieldMacroblockOneSampleInsideOrUnmoved) {
    CodedPicture coded(one_row_of_pairs());
    coded.encoder.field_mb = true;
    mb_load(coded.encoder, 0);
    me_begin_macroblock(coded.encoder);
    simd_state_reset();
    const MotionWindow& window = coded.encoder.me.search.window;
    // The picture is 32 samples wide, so a macroblock at its left edge has room for 0 to 16, and
    // one sample inside that is 1 to 15. A field of it is 16 lines high, exactly the height of the
    // macroblock, so there is no vertical room and the range closes to 0.
    EXPECT_THAT((std::array{window.min_x, window.max_x, window.min_y, window.max_y}), ElementsAre(1, 15, 0, 0));
}

TEST(ModeDecision, CodesAPanWithItsQuarterSampleVectorAndThenSkips) {
    constexpr MotionVector kPan = make_vector(13, -7);
    for (const int hadamard : {0, 1}) {
        for (const int fast : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "hadamard " << hadamard << ", fast " << fast);
            EncoderParams params = small_params(kWidthMbs, 5);
            params.settings.HadamardTransform = hadamard;
            params.settings.FastInterDecision = params.settings.FastIntraDecision = fast;
            CodedPicture coded(params);
            coded.code(moved_by(kPan));
            EXPECT_THAT(coded.records[kInnerMb].motion[0], Each(Motion{kPan, 0}));
            // A skipped macroblock sends no vector, so the one found in its record has to come
            // from neighbours that were coded with the right motion before it.
            EXPECT_TRUE(coded.records[kInnerMb].flags & kMbSkip);
        }
    }
}

TEST(ModeDecision, SplitsAMacroblockWhereTwoMotionsMeet) {
    constexpr Motion kFirst = {make_vector(8, 4), 0};
    constexpr Motion kSecond = {make_vector(-8, -8), 0};
    struct Case {
        Partition partition;
        PerQuarter<Motion> motion;
    };
    for (const Case& expected : {Case{Partition::P16x8, {kFirst, kFirst, kSecond, kSecond}},
                                 Case{Partition::P8x16, {kFirst, kSecond, kFirst, kSecond}},
                                 Case{Partition::P8x8, {kFirst, kSecond, kSecond, kFirst}}}) {
        CodedPicture coded(small_params(kWidthMbs, 5));
        coded.code([&](int x, int y) {
            // The two motions meet at (56, 40), the centre of the inner macroblock. Quarters count
            // left to right, then down: x = 60, y = 35 is quarter 1.
            const int quarter = (x >= 3 * kMbSize + 8) + 2 * (y >= 2 * kMbSize + 8);
            return moved_by(expected.motion[quarter].mv)(x, y);
        });
        EXPECT_EQ(coded.records[kInnerMb].partition, expected.partition);
        EXPECT_EQ(coded.records[kInnerMb].motion[0], expected.motion);
    }
}

TEST(ModeDecision, SearchesEveryPermittedReferenceAndAlwaysAtLeastOne) {
    constexpr MotionVector kPan = make_vector(8, 4);
    EncoderParams params = small_params(kWidthMbs, 5);
    params.settings.ConstrainedME = 1;

    CodedPicture first_is_useless(params);
    // Index 0 is the cheapest to name, so a search that stopped there would keep it; the black
    // picture makes only index 1 a match.
    first_is_useless.set_reference(0, [](int, int) { return std::uint8_t{0}; });
    first_is_useless.code(moved_by(kPan));
    EXPECT_THAT(first_is_useless.records[kInnerMb].motion[0], Each(Motion{kPan, 1}));

    CodedPicture all_are_excluded(params);
    // With ConstrainedME set, none of these references is permitted, and the search has to fall
    // back to index 0 rather than leave the macroblock without motion.
    for (DpbEntry& reference : all_are_excluded.references) reference.type = PictureType::ReferenceB;
    all_are_excluded.code(moved_by(kPan));
    EXPECT_THAT(all_are_excluded.records[kInnerMb].motion[0], Each(Motion{kPan, 0}));
}

// A list 1 shorter than list 0 cannot end with a copy of it, so each of its own references is searched.
TEST(ModeDecision, SearchesAList1ThatIsShorterThanList0InFull) {
    constexpr MotionVector kPan = make_vector(8, 4);
    CodedPicture coded(small_params(kWidthMbs, 5));
    PaddedPlane dark = make_plane(coded.params.luma_geometry, [](int, int) { return std::uint8_t{0}; });
    DpbEntry dark_entry;
    dark_entry.luma = dark.origin();
    dark_entry.ref_luma = dark.origin();
    // As first entry of list 1 this picture supplies the co-located motion for direct prediction,
    // so it needs a record for each macroblock.
    dark_entry.motion.resize(coded.records.size());
    coded.picture.ref_list[kFrameRefs] = {
        {{&dark_entry, &dark_entry, &dark_entry}, {&dark_entry, &coded.references[1]}}};
    coded.picture.ref_count[kFrameRefs] = {3, 2};
    coded.slice.slice_type = SliceType::B;
    // The slice type was changed after the picture was set up, so slice state and QP are set again
    // before coding.
    mb_encoder_begin_slice(coded.encoder, coded.slice);
    mb_set_qp(coded.encoder, CodedPicture::kQp);

    coded.code(moved_by(kPan));
    // A default Motion names no reference, so this expects list 0, all black, to stay unused.
    EXPECT_THAT(coded.records[kInnerMb].motion[0], Each(Motion{}));
    EXPECT_THAT(coded.records[kInnerMb].motion[1], Each(Motion{kPan, 1}));
}

}  // namespace
}  // namespace trelvideo::test
