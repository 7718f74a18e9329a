/*
 * Codes a landscape that pans at a constant speed and checks that the encoder finds precisely that
 * motion. Each frame is painted from a formula, so true_vector can compute the right vector for
 * any reference from the distance in frames and the parity of the fields. The fixture hands over
 * pictures in coding order; the test codes each one and looks at its macroblocks before the next
 * overwrites them. This is repeated for progressive, field and MBAFF coding, with the fast
 * searches on and off.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/gop/dpb.h"
#include "engine/picture/picture_coder.h"
#include "engine/pipeline_fixture.h"
#include "macroblock/coded_picture.h"

namespace trelvideo {
namespace {

// 8 x 10 macroblocks, an even number of rows as macroblock pairs need. With the margins of
// is_inner, 6 x 6 of them are checked.
constexpr int kWidth = 128;
constexpr int kHeight = 160;
constexpr int kFrames = 7;

// Quarter samples from a point of one frame to the same point in the frame before.
constexpr int kPanX = 5;
// Even, so that halving a vertical distance for fields leaves no remainder.
constexpr int kPanY = -2;

// At half its size the landscape is steep enough everywhere to tell quarter samples apart.
Painter panned(int frame) {
    // Coordinates are doubled, so half of kPanX per frame moves the picture by 5 / 4 samples: 2 x
    // (x + 1.25 x frame) = 2 x + 2.5 x frame.
    return [frame](int x, int y) { return test::landscape(2 * x + kPanX * frame / 2.0, 2 * y + kPanY * frame / 2.0); };
}

// Nearer to the edge, new content enters the picture.
bool is_inner(const MbInfo& mb) {
    return mb.pos_luma_x >= kMbSize && mb.pos_luma_x < kWidth - kMbSize && mb.pos_luma_y >= 2 * kMbSize &&
           mb.pos_luma_y < kHeight - 2 * kMbSize;
}

// The true vector into one of the macroblock's references. A field's lines are twice as far apart as a frame's.
MotionVector true_vector(const CodingPicture& picture, const MbInfo& mb, int list, int ref) {
    const bool field = (mb.flags & kMbField) != 0;
    // In MBAFF the lower macroblock of a field pair, at an odd address, covers the bottom field
    // and has its own reference lists.
    const bool bottom_of_pair = field && !picture.is_field() && mb.address % 2 != 0;
    const RefStructure structure = bottom_of_pair ? kBottomFieldRefs : field ? kFieldRefs : kFrameRefs;
    const DpbEntry& reference = *picture.ref_list[structure][list][ref];
    // Order counts advance by two per frame, so halving them gives frame numbers for either field.
    // The result is negative for a reference that is shown later, which turns the vector round.
    const int frames = picture.poc / 2 - reference.poc / 2;
    const int lines_lower =
        (bottom_of_pair || picture.is_bottom_field()) - ((reference.flags & kPictureBottomField) != 0);
    // The term of 4 quarter samples makes up for fields that lie one frame line apart. A bottom
    // field that refers to the top field one frame earlier gets (-2 + 4) / 2 = 1, and to the top
    // field of its own frame 4 / 2 = 2.
    return make_vector(kPanX * frames, field ? (kPanY * frames + 4 * lines_lower) / 2 : kPanY * frames);
}

void expect_true_vectors(const CodingPicture& picture, const MbInfo& mb) {
    SCOPED_TRACE(testing::Message() << "order count " << picture.poc << ", macroblock " << mb.address);
    EXPECT_TRUE(mb.flags & kMbAnyInter);
    for (int list = 0; list < 2; ++list) {
        for (const Motion& motion : mb.motion[list]) {
            // A negative index marks a list that this part of the macroblock doesn't use; its
            // vector means nothing.
            if (motion.ref < 0) continue;
            const MotionVector expected = true_vector(picture, mb, list, motion.ref);
            ASSERT_EQ(std::pair(motion.mv.x, motion.mv.y), std::pair(expected.x, expected.y)) << "list " << list;
        }
    }
}

class KnownMotion : public testing::TestWithParam<std::tuple<Interlacing, bool>> {};

TEST_P(KnownMotion, IsCodedWithItsVectorsInPAndBPictures) {
    const auto choose = [](EncoderSettings& settings) {
        settings.InterlaceMode = std::get<0>(GetParam());
        settings.FastInterDecision = settings.FastMRME = settings.FastSBME = std::get<1>(GetParam());
        settings.RCMode = kFixedQp;
        settings.QuantI = settings.QuantP = settings.QuantB = 12;
        settings.BFramesCount = 2;
        settings.EnableSCD = settings.WeightedPred = 0;
    };
    QueueFixture stream(params_with(choose, kWidth, kHeight));
    Dpb dpb(stream.params);
    PictureCoder coder(stream.context, stream.rate_control, 1);
    std::set<PictureType> checked;
    // The order matters: the reference lists that true_vector reads are checked while the picture
    // is still open, before dpb_end_picture can change what is stored.
    stream.code = [&](CodingPicture& picture) {
        DpbEntry& recon = dpb_begin_picture(dpb, picture.flags);
        dpb_prepare_picture(dpb, recon, picture);
        encode_picture(coder, picture, recon, nullptr, gop_drain_state(stream.queue));
        for (const MbInfo& mb : coder.mb_info) {
            if (picture.type == PictureType::I || !is_inner(mb)) continue;
            expect_true_vectors(picture, mb);
            checked.insert(picture.type);
        }
        dpb_end_picture(dpb, recon);
    };
    for (int frame = 0; frame < kFrames; ++frame) stream.put(panned(frame));
    stream.flush();
    // Without this the test would also pass if no macroblock had been checked at all.
    EXPECT_EQ(checked, (std::set{PictureType::P, PictureType::B}));
}

INSTANTIATE_TEST_SUITE_P(, KnownMotion,
                         testing::Combine(testing::Values(kProgressive, kFieldPictures, kMbaff), testing::Bool()));

}  // namespace
}  // namespace trelvideo
