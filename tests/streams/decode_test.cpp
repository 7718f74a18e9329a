// The test that matters most: a decoder that we did not write reproduces our reconstruction.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "streams/coding_modes.h"
#include "support/clip.h"
#include "support/reconstruction.h"
#include "support/session.h"

namespace trelvideo::test {
namespace {

using S = trelVideoSettings;

struct Change {
    // A pointer to member, so that a table entry can name the field to set;
    // `settings.*change.field = change.value` applies it to whichever settings object is at hand.
    std::int32_t S::*field;
    int value;
};

// A departure from the settings of a coding mode. What a mode does not allow is repaired away.
struct Variation {
    const char* name;
    // Applied in this order on top of the mode's settings; an empty list tests the mode as it is,
    // on the given content.
    std::vector<Change> changes;
    Content content = Content::Motion;
};

// Each entry runs under all six coding modes and states only its difference from them: "Slices"
// sets slice_arg to 3 and inherits the rest, such as the two B pictures. The position of an entry
// matters only in that WithEveryTool finds the name of a failed stream by it.
const std::vector<Variation> kVariations = {
    // Content
    {"Motion", {}},
    {"Texture", {}, Content::Texture},
    {"Cut", {}, Content::Cut},
    {"Interlace", {}, Content::Interlace},
    {"Flat", {}, Content::Flat},
    {"WeightedFade", {{&S::reordering_delay, 1}}, Content::Fade},
    {"WeightedFadeWithB", {{&S::adaptive_b_frames, 1}}, Content::Fade},
    {"UnweightedFade", {{&S::me_weighted_p_mode, 0}}, Content::Fade},

    // Profiles and picture types
    {"Baseline", {{&S::profile_id, TREL_PROFILE_BASELINE}}},
    {"Main", {{&S::profile_id, TREL_PROFILE_MAIN}}, Content::Interlace},
    {"IntraOnly", {{&S::idr_interval, 1}}, Content::Texture},
    {"NoB", {{&S::reordering_delay, 1}, {&S::pic_order_cnt_type, 2}}},
    {"OneB", {{&S::reordering_delay, 2}}},
    {"ReferenceB", {{&S::b_slice_reference, 1}}},
    {"Pyramid", {{&S::reordering_delay, 4}, {&S::b_slice_reference, 1}, {&S::b_slice_pyramid, 1}}},
    {"ConstrainedPyramid",
     {{&S::reordering_delay, 4}, {&S::b_slice_reference, 1}, {&S::b_slice_pyramid, 1}, {&S::constrained_me, 1}}},
    {"ClosedGroups", {{&S::idr_interval, 5}}},
    {"OpenGroups", {{&S::idr_interval, 3}, {&S::idr_frequency, 0}, {&S::write_sps, TREL_REPEAT_AT_INTRA}}},
    {"BottomFieldFirst", {{&S::field_order, TREL_BOTTOM_FIELD_FIRST}}, Content::Interlace},
    {"BottomFieldFirstWithOrderCounts",
     {{&S::field_order, TREL_BOTTOM_FIELD_FIRST}, {&S::pic_order_present_flag, 1}},
     Content::Interlace},
    {"FrameMbsMode", {{&S::frame_mbs_mode, 1}}},
    {"ShortCounters", {{&S::log2_max_poc, 4}, {&S::log2_max_frame_num, 4}}},

    // References
    {"OneReference", {{&S::reordering_delay, 1}, {&S::num_reference_frames, 1}}},
    {"ManyReferences", {{&S::reordering_delay, 1}, {&S::num_reference_frames, 16}, {&S::fast_multi_ref_me, 0}}},
    {"ShortLists", {{&S::max_l0_active, 2}, {&S::max_l1_active, 2}}, Content::Interlace},
    {"ShortList1", {{&S::max_l1_active, 1}}, Content::Interlace},
    {"ConstrainedSearch", {{&S::constrained_me, 1}}},

    // Slices and deblocking
    {"Slices", {{&S::slice_arg, 3}}, Content::Interlace},
    {"NoDeblocking", {{&S::use_deblocking_filter, 0}}},
    {"StrongDeblocking", {{&S::deblocking_alphaC0_offset, 6}, {&S::deblocking_beta_offset, 6}}, Content::Interlace},
    {"WeakDeblocking", {{&S::deblocking_alphaC0_offset, -6}, {&S::deblocking_beta_offset, -2}}},

    // Quantisation
    {"ChromaOffsets", {{&S::cb_offset, -12}, {&S::cr_offset, 12}}, Content::Texture},
    {"PlainRounding", {{&S::quant_optimization, 0}}},
    {"DeadZoneRounding", {{&S::quant_optimization, 1}}},
    {"BrightnessMasking", {{&S::masking_type, TREL_MASKING_BRIGHTNESS}, {&S::masking_strength, 100}}},
    {"FlatnessMasking", {{&S::masking_type, TREL_MASKING_FLATNESS}, {&S::masking_strength, -80}}, Content::Interlace},
    {"TextureMaskingInSlices",
     {{&S::masking_type, TREL_MASKING_TEXTURE}, {&S::masking_strength, 100}, {&S::slice_arg, 2}},
     Content::Texture},

    // The decision
    {"ThoroughIntra", {{&S::enable_fast_intra_decisions, 0}}, Content::Texture},
    {"ThoroughInter", {{&S::enable_fast_inter_decisions, 0}}, Content::Interlace},
    {"ThoroughSearch", {{&S::fast_multi_ref_me, 0}, {&S::fast_sub_block_me, 0}}},
    {"ExactBits", {{&S::fast_rd_optimization, 0}}, Content::Interlace},
    {"ThoroughEverything",
     {{&S::fast_rd_optimization, 0},
      {&S::enable_fast_intra_decisions, 0},
      {&S::enable_fast_inter_decisions, 0},
      {&S::fast_multi_ref_me, 0},
      {&S::fast_sub_block_me, 0}}},
    {"NoRateDistortion", {{&S::rd_optimization, 0}}},
    {"NoHadamard", {{&S::use_hadamard_transform, 0}}},
    {"WholeSamples", {{&S::me_subpel_mode, TREL_SUBPEL_WHOLE}}},
    {"HalfSamples", {{&S::me_subpel_mode, TREL_SUBPEL_HALF}}},
    {"NoPartitions", {{&S::inter_search_shape, TREL_SEARCH_16X16}}},
    {"NoSearch", {{&S::search_range, 0}}},
    {"TinySearchRange", {{&S::search_range, 1}}},
    {"VectorsInsideThePicture", {{&S::out_of_pic_mvs, 0}}},
    {"OnlyIntra16x16",
     {{&S::enable_intra_8x8, 0}, {&S::enable_intra_4x4, 0}, {&S::enable_inter_8x8, 0}, {&S::enable_inter_4x4, 0}},
     Content::Cut},
    {"OnlyIntra8x8",
     {{&S::enable_intra_16x16, 0}, {&S::enable_intra_4x4, 0}, {&S::enable_inter_16x16, 0}, {&S::enable_inter_4x4, 0}},
     Content::Cut},
    {"OnlyIntra4x4",
     {{&S::enable_intra_16x16, 0}, {&S::enable_intra_8x8, 0}, {&S::enable_inter_16x16, 0}, {&S::enable_inter_8x8, 0}},
     Content::Cut},
    {"NoIntraInInterPictures",
     {{&S::enable_inter_16x16, 0},
      {&S::enable_inter_8x8, 0},
      {&S::enable_inter_4x4, 0},
      {&S::scene_change_detection, 0}},
     Content::Cut},
    {"PcmEnabled", {{&S::enable_intra_pcm, 1}, {&S::enable_inter_pcm, 1}}, Content::Noise},

    // Source filters
    {"BlackLevel", {{&S::black_level, 60}}, Content::Fade},
    {"Denoising", {{&S::denoise_strength_y, 50}, {&S::denoise_strength_c, 100}}, Content::Texture},
    {"Grain", {{&S::grain_optimization, 2}, {&S::fgo_strength, 60}}, Content::Texture},

    // What else the stream holds
    {"SlicesOnly", {{&S::stream_type, TREL_STREAM_SLICES_ONLY}}},
};

// The parameter supplies the picture structure and the entropy coder; a test adds size, content
// and other departures.
class Decodes : public testing::TestWithParam<CodingMode> {};

TEST_P(Decodes, WithEveryTool) {
    std::vector<Encoded> batch;
    for (const Variation& variation : kVariations) {
        // 112x96 is 7 by 6 macroblocks, and 96 is also a multiple of the 32 rows that a pair of
        // macroblocks takes in the interlaced modes, so cropping plays no part here. AtEverySize
        // covers that.
        S settings = GetParam().settings(112, 96);
        // The changes come after settings(), so they can override what the mode chose, and before
        // repaired(), which settles combinations that cannot stand together, such as the Baseline
        // profile with CABAC.
        for (const Change& change : variation.changes) settings.*change.field = change.value;
        batch.push_back(encode(repaired(settings), make_clip(variation.content, 112, 96, 13)));
    }
    // The streams are collected first and decoded as one batch. Results come back in the order of
    // the batch, which is that of kVariations, so one index serves both.
    const std::vector<testing::AssertionResult> results = each_decodes_to_reconstruction(batch);
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_TRUE(results[i]) << kVariations[i].name;
}

// Smooth content is mostly skipped and without levels at the high end; at the low end noise exceeds the macroblock bit
// limit and DC levels what CAVLC can write; at the high end a full swing overflows the inverse transform.
TEST_P(Decodes, AtEveryQp) {
    for (const int profile : {TREL_PROFILE_MAIN, TREL_PROFILE_HIGH}) {
        for (const Content content : {Content::Motion, Content::Texture, Content::Noise, Content::FullSwing}) {
            // Made once for each content and shared by all 52 streams of the batch, which differ
            // only in QP.
            const Clip clip = make_clip(content, 48, 64, 4);
            std::vector<Encoded> batch;
            for (int qp = 0; qp <= 51; ++qp) {
                S settings = GetParam().settings(48, 64, qp);
                // settings() always picks the High profile, so the profile is replaced here,
                // before the repair, which has to see the final choice.
                settings.profile_id = profile;
                batch.push_back(encode(repaired(settings), clip));
            }
            // The results carry no QP of their own. The counter recovers it from their order, so
            // it must start where the encoding loop did and advance once for each result, passed
            // or failed.
            for (int qp = 0; const testing::AssertionResult& result : each_decodes_to_reconstruction(batch)) {
                EXPECT_TRUE(result) << "profile " << profile << ", content " << static_cast<int>(content) << ", QP "
                                    << qp;
                ++qp;
            }
        }
    }
}

TEST_P(Decodes, AtEverySize) {
    // Writing out the first pair gives the braced ones after it their type. 16x16 is a single
    // macroblock; 130 rows are eight macroblocks and 2 rows more, and 45x51 is odd both ways, so
    // the coded area has to exceed the picture. 352x288 fills its macroblocks exactly.
    for (const auto& [width, height] : {std::pair{16, 16}, {16, 130}, {200, 16}, {34, 36}, {45, 51}, {352, 288}}) {
        const Clip clip = make_clip(Content::Motion, width, height, 7);
        EXPECT_TRUE(decodes_to_reconstruction(encode(repaired(GetParam().settings(width, height)), clip)))
            << width << "x" << height;
    }
}

// An I picture that does not fit takes the first intra type that is enabled, without weighing its levels.
TEST_P(Decodes, WhenEachIntraTypeIsForced) {
    S settings = GetParam().settings(64, 64);
    settings.bit_rate_mode = TREL_RATE_CONSTANT;
    // Far too little for pictures of full swing, so that the first one cannot fit even at the
    // coarsest QP.
    settings.bit_rate = settings.max_bit_rate = 2048;
    settings.bit_rate_buffer_size = 256;
    // In live mode a picture that is too large is coded only once more.
    settings.live_mode = 1;
    // All three types are enabled in the first round, so 16x16 is taken. Each round ends by
    // switching its type off for good, which makes 8x8 the first enabled type in the second round
    // and leaves 4x4 alone in the third.
    for (std::int32_t S::*type : {&S::enable_intra_16x16, &S::enable_intra_8x8, &S::enable_intra_4x4}) {
        const Encoded coded = encode(repaired(settings), make_clip(Content::FullSwing, 64, 64, 2));
        // Shows that the picture really ran into the limit, 51 being the highest QP. Without this
        // check the test could pass on a picture that fitted and chose its intra types freely.
        EXPECT_EQ(coded.units.front().statistics.average_qp, 51);
        EXPECT_TRUE(decodes_to_reconstruction(coded));
        settings.*type = 0;
    }
}

TEST_P(Decodes, ItsReferencesWhenOtherPicturesAreNotDeblocked) {
    const Clip clip = make_clip(Content::Interlace, 96, 64, 10);
    // The mode's own settings are used unchanged; what differs from the other tests is that
    // calc_quality is off.
    EXPECT_TRUE(decodes_to_reconstruction(encode(GetParam().settings(96, 64), clip, {.calc_quality = false})));
}

// A still picture whose right half is covered by noise until the last frame, when only the oldest references show
// what is uncovered. The edge between the halves then parts blocks that predict from the newest and from the oldest
// reference, which a decoder must tell apart: in field pictures the oldest are the ones beyond entry 15.
Clip uncovered_after_long(int width, int height, int count) {
    const Frame still = make_frame(Content::Texture, width, height, 0, 1);
    // All frames start as copies of the still picture, so the first and the last, which the loop
    // leaves out, are identical.
    Clip clip(count, still);
    // With 12 frames this covers 1 to 10. Frame 0 is then the only earlier picture that shows the
    // right half which frame 11 uncovers.
    for (int index = 1; index + 1 < count; ++index) {
        const Frame noise = make_frame(Content::Noise, width, height, index, count);
        for (int plane = 0; plane < 3; ++plane) {
            Plane& covered = clip[index].planes[plane];
            for (int y = 0; y < covered.height; ++y) {
                // The middle is taken from each plane's own width, so that the edge falls on the
                // same place in luma and chroma. In a plane 64 wide, columns 32 to 63 are covered.
                for (int x = covered.width / 2; x < covered.width; ++x) covered.at(x, y) = noise.planes[plane].at(x, y);
            }
        }
    }
    return clip;
}

TEST_P(Decodes, WhenTheOldestReferencesAreTheBest) {
    S settings = GetParam().settings(64, 64);
    // Without B pictures, prediction looks only backwards, and frame 0 moves to the far end of the
    // reference list as the clip goes on.
    use_b_pictures(settings, 0);
    // Enough to keep frame 0 until the end: the last of the 12 frames has 11 before it. In field
    // pictures these are 22 fields, which puts the two of frame 0 beyond entry 15.
    settings.num_reference_frames = 16;
    // The shortcut in the search over several references might never try the oldest ones.
    settings.fast_multi_ref_me = 0;
    // The sudden change in the right half could pass for a cut, and an intra picture there would
    // use no references at all.
    settings.scene_change_detection = 0;
    EXPECT_TRUE(decodes_to_reconstruction(encode(repaired(settings), uncovered_after_long(64, 64, 12))));
}

// The empty first argument leaves out the prefix, and the names come from PrintTo of CodingMode,
// as in Decodes.AtEveryQp/FramesCabac. GoogleTest needs them to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(, Decodes, testing::ValuesIn(kCodingModes), testing::PrintToStringParamName());

// An odd width, and heights of 4n + 1 to 4n + 3, leave rows and a column outside the whole chroma blocks of packed
// frames.
TEST(EveryInputFormat, DecodesToAReconstructionThatResemblesTheFrames) {
    // The heights are 4 * 17 + 2, + 1 and + 3, and the width is even in the first size only.
    constexpr std::array<std::array<int, 2>, 3> kSizes{{{90, 70}, {91, 69}, {91, 71}}};
    // By position in kCodingModes these are FramesCabac and FieldsCabac, one progressive and one
    // interlaced; reordering that array would change what is tested.
    for (const CodingMode& mode : {kCodingModes[1], kCodingModes[3]}) {
        for (const auto [width, height] : kSizes) {
            const Clip clip = make_clip(Content::Motion, width, height, 3);
            for (const std::uint32_t fourcc : kInputFourccs) {
                SCOPED_TRACE(fourcc_name(fourcc) + " " + mode.name + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                // QP 16 in place of the default 26 keeps the coding loss small, so that a poor
                // match below points to the conversion of the input.
                const Encoded coded = encode(repaired(mode.settings(width, height, 16)), clip, {.format = {fourcc, 6}});
                EXPECT_TRUE(decodes_to_reconstruction(coded));
                // Agreement with the decoder is not enough: had the input been read wrongly, with
                // planes swapped for instance, both sides would still reproduce the same wrong
                // picture. So the last picture is also compared with its source, plane by plane.
                for (int plane = 0; plane < 3; ++plane) {
                    EXPECT_GT(psnr(clip.back().planes[plane], coded.previews.back().planes[plane]), 28) << plane;
                }
            }
        }
    }
}

}  // namespace
}  // namespace trelvideo::test
