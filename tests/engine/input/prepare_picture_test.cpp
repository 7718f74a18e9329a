#include "engine/input/prepare_picture.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "engine/pipeline_fixture.h"

namespace trelvideo {
namespace {

InputPicture prepared(const EncoderParams& params, const FrameSubmission& submission) {
    InputPicture picture;
    picture.luma = PaddedPlane(params.luma_geometry);
    for (PaddedPlane& plane : picture.chroma) plane = PaddedPlane(params.chroma_geometry);
    prepare_input_picture(picture, params, submission, 0);
    return picture;
}

// Counts the samples, border included, that differ from the painter's.
int wrong_samples(const PaddedPlane& plane, const PlaneGeometry& geometry, const Painter& expected) {
    int wrong = 0;
    for (int y = -geometry.pad; y < geometry.height + geometry.pad; ++y) {
        for (int x = -geometry.pad; x < geometry.width + geometry.pad; ++x) {
            wrong += plane.origin()[y * geometry.stride + x] != expected(x, y);
        }
    }
    return wrong;
}

TEST(PreparePicture, RepeatsTheEdgesOfASmallFrameOutToTheBorder) {
    const EncoderParams params = params_with([](EncoderSettings&) {});
    const Painter noise = noise_luma(1);
    const InputPicture picture = prepared(params, PaintedFrame(46, 30, noise, 77).submission());

    const auto clamped = [&](int x, int y) { return noise(std::clamp(x, 0, 45), std::clamp(y, 0, 29)); };
    EXPECT_EQ(wrong_samples(picture.luma, params.luma_geometry, clamped), 0);
    EXPECT_EQ(wrong_samples(picture.chroma[kCr], params.chroma_geometry, flat_luma(77)), 0);
}

TEST(PreparePicture, PadsFromWhatThePackedConverterWrote) {
    const EncoderParams params = params_with([](EncoderSettings& s) { s.InterlaceMode = kMbaff; });
    const std::vector<std::uint8_t> pixels(68 * 22, 99);
    FrameSubmission submission;
    submission.pixels = pixels.data();
    submission.width = 33;
    submission.height = 22;
    submission.stride = 68;
    submission.colour_source = ColourSourceCode::Yuy2;

    const InputPicture picture = prepared(params, submission);
    EXPECT_EQ(wrong_samples(picture.luma, params.luma_geometry, flat_luma(99)), 0);
    EXPECT_EQ(wrong_samples(picture.chroma[kCb], params.chroma_geometry, flat_luma(99)), 0);
}

TEST(PreparePicture, AdmitsOnlyFramesThatFitAndConvert) {
    using enum ColourSourceCode;
    const struct {
        ColourSourceCode format;
        int width, height, interlacing, chroma_format;
        bool admitted;
    } cases[] = {
        {I420, 64, 64, kProgressive, kChroma420, true},      {I420, 2, 2, kProgressive, kChroma420, true},
        {I420, 65, 64, kProgressive, kChroma420, false},     {I420, 64, 65, kProgressive, kChroma420, false},
        {I420, 64, -2, kProgressive, kChroma420, false},     {I420, 64, 1, kProgressive, kChroma420, false},
        {Yuy2, 64, 3, kProgressive, kChroma420, true},       {Yuy2, 64, 3, kMbaff, kChroma420, false},
        {I420, 64, 1, kProgressive, kMonochrome, true},      {Bgra, 64, 64, kProgressive, kMonochrome, false},
        {Packed24, 64, 64, kProgressive, kChroma420, false},
    };
    const std::uint8_t pixel = 0;
    for (const auto& c : cases) {
        const EncoderParams params = params_with([&](EncoderSettings& s) {
            s.Profile = kProfileHigh;
            s.InterlaceMode = c.interlacing;
            s.ChromaFormat = c.chroma_format;
        });
        FrameSubmission submission;
        submission.width = c.width;
        submission.height = c.height;
        submission.colour_source = c.format;
        EXPECT_FALSE(frame_is_convertible(params, submission));
        submission.pixels = &pixel;
        EXPECT_EQ(frame_is_convertible(params, submission), c.admitted) << "case " << &c - cases;
    }
}

TEST(PreparePicture, CopiesOnlyUsableUserData) {
    const EncoderParams params = params_with([](EncoderSettings&) {});
    const PaintedFrame frame(64, 64, flat_luma(0));
    const std::uint8_t bytes[] = {1, 2, 3};
    const UserDataBlock usable = {TREL_USER_DATA_UNREGISTERED, 3, bytes};
    const UserDataBlock unusable[] = {{3, 3, bytes}, {1, 0, bytes}, {1, -1, bytes}, {1, 3, nullptr}};

    for (const UserDataBlock& block : unusable) {
        FrameSubmission submission = frame.submission();
        submission.user_data_block = &usable;
        InputPicture picture = prepared(params, submission);
        EXPECT_EQ(picture.user_data_kind, TREL_USER_DATA_UNREGISTERED);
        EXPECT_THAT(picture.user_data, testing::ElementsAreArray(bytes));

        submission.user_data_block = &block;
        prepare_input_picture(picture, params, submission, 1);
        EXPECT_EQ(picture.user_data_kind, 0);
    }
}

}  // namespace
}  // namespace trelvideo
