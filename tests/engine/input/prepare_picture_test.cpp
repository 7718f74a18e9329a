/*
 * Checks how a submitted frame becomes the padded planes the encoder works on, which frames are
 * accepted for that, and what happens to attached user data. Expected samples are given as
 * painters, functions of x and y, and the counting helpers compare a plane with them, so a result
 * of 0 means an exact match. Packed frames are judged either against the planar frame they were
 * packed from or against the colour model run on an input extended by hand. The painters for both
 * only refer to their samples, whose owner has to outlive them.
 */
#include "engine/input/prepare_picture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "colour/colour_model.h"
#include "engine/pipeline_fixture.h"
#include "support/clip.h"
#include "support/packing.h"

namespace trelvideo {
namespace {

InputPicture prepared(const EncoderParams& params, const FrameSubmission& submission) {
    InputPicture picture;
    // The planes take their size from the parameters and not from the submission, so a smaller
    // frame leaves samples that the preparation has to fill itself.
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
            // The origin is sample (0, 0) inside the allocation, so negative x and y reach the
            // left and top border.
            wrong += plane.origin()[y * geometry.stride + x] != expected(x, y);
        }
    }
    return wrong;
}

TEST(PreparePicture, RepeatsTheEdgesOfASmallFrameOutToTheBorder) {
    const EncoderParams params = params_with([](EncoderSettings&) {});
    const Painter noise = noise_luma(1);
    const InputPicture picture = prepared(params, PaintedFrame(46, 30, noise, 77).submission());

    // A position outside the 46 x 30 frame takes the nearest frame sample: (50, -3) expects
    // noise(45, 0).
    const auto clamped = [&](int x, int y) { return noise(std::clamp(x, 0, 45), std::clamp(y, 0, 29)); };
    EXPECT_EQ(wrong_samples(picture.luma, params.luma_geometry, clamped), 0);
    EXPECT_EQ(wrong_samples(picture.chroma[kCr], params.chroma_geometry, flat_luma(77)), 0);
}

TEST(PreparePicture, PadsFromWhatThePackedConverterWrote) {
    const EncoderParams params = params_with([](EncoderSettings& s) { s.InterlaceMode = kMbaff; });
    // YUY2 stores pixels in pairs, so a line of 33 needs room for 34, or 68 bytes. With all bytes
    // at 99, luma and chroma both expect 99 everywhere, and a sample filled from anything but
    // converted output shows up as wrong.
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

// Counts the samples of the first `columns` x `rows` that differ from the painter's.
int wrong_in_area(const PaddedPlane& plane, const PlaneGeometry& geometry, int columns, int rows,
                  const Painter& expected) {
    int wrong = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) wrong += plane.origin()[y * geometry.stride + x] != expected(x, y);
    }
    return wrong;
}

struct PlanePainters {
    Painter luma;
    ChromaPair<Painter> chroma;
};

// A packed YUV frame repeats each chroma sample over its pixels, so that it converts back exactly. A leftover line
// or pixel repeats the samples of the last one of the frame.
PlanePainters frame_samples(const test::Frame& frame) {
    const auto plane = [&frame](int index) -> Painter {
        return [&frame, index](int x, int y) {
            const test::Plane& samples = frame.planes[index];
            return samples.at(std::min(x, samples.width - 1), std::min(y, samples.height - 1));
        };
    };
    return {plane(0), {plane(1), plane(2)}};
}

// What the model makes of the frame once each leftover line is given its partner, or itself, below the frame, and the
// last pixel itself to its right.
struct ModelPlanes {
    // The sizes are declared before the buffers, so they are set by the time the buffers are sized
    // from them. Adding one gives an even width only when the frame width is odd. A frame of 37 x
    // 41 becomes 38 x 44, and each chroma plane then holds 38 * 44 / 4 = 418 samples, which is 19
    // x 22.
    ModelPlanes(const FrameSubmission& frame, bool progressive)
        : width(frame.width + 1),
          height((frame.height + 3) / 4 * 4),
          luma(width * height),
          chroma{std::vector<std::uint8_t>(width * height / 4), std::vector<std::uint8_t>(width * height / 4)} {
        const int pixel_bytes = source_pixel_bytes(frame.colour_source);
        const int distance = progressive ? 1 : 2;
        std::vector<std::uint8_t> lines(static_cast<std::size_t>(width) * pixel_bytes * height);
        const auto line = [&](int y) { return &lines[static_cast<std::size_t>(y) * width * pixel_bytes]; };
        for (int y = 0; y < height; ++y) {
            if (y >= frame.height) {
                std::copy_n(line(y - distance), width * pixel_bytes, line(y));
                continue;
            }
            std::copy_n(frame.pixels + y * frame.stride, frame.width * pixel_bytes, line(y));
            // Completes the last pixel pair: with 37 pixels, pixel 36 is copied to position 37.
            std::copy_n(line(y) + (frame.width - 1) * pixel_bytes, pixel_bytes, line(y) + frame.width * pixel_bytes);
        }
        const ColourConvertRequest request{.dst_y = luma.data(),
                                           .dst_cb = chroma[kCb].data(),
                                           .dst_cr = chroma[kCr].data(),
                                           .src = lines.data(),
                                           .luma_stride = width,
                                           .chroma_stride = width / 2,
                                           .width = width,
                                           .height = height,
                                           .src_stride = width * pixel_bytes,
                                           .progressive = progressive};
        model_convert(request, frame.colour_source, ColourOutputLayout::Planar420);
    }

    // The painters refer to the vectors of this object, so it must stay alive and must not be
    // moved while they are in use.
    PlanePainters painters() const {
        const auto plane = [](const std::vector<std::uint8_t>& samples, int stride) -> Painter {
            return [&samples, stride](int x, int y) { return samples[y * stride + x]; };
        };
        return {plane(luma, width), {plane(chroma[kCb], width / 2), plane(chroma[kCr], width / 2)}};
    }

    int width;
    int height;
    std::vector<std::uint8_t> luma;
    ChromaPair<std::vector<std::uint8_t>> chroma;
};

// The chroma rows whose first line lies in the frame. Interlaced, a row takes its lines from one field.
int chroma_rows_with_lines(int height, bool progressive) {
    int rows = 0;
    while ((progressive ? 2 * rows : 4 * (rows / 2) + rows % 2) < height) ++rows;
    return rows;
}

TEST(PreparePicture, ConvertsTheLastRowsAndColumnOfPackedFrames) {
    using enum ColourSourceCode;
    // Random VUYA bytes show that a line paired with itself rounds its chroma as a block of four lines does.
    constexpr struct {
        ColourSourceCode source;
        std::uint32_t fourcc;  // packs a YUV frame; without it the frame is random bytes, checked by the model
    } kFormats[] = {{Yuy2, TREL_FOURCC_YUY2},
                    {Uyvy, TREL_FOURCC_UYVY},
                    {Vuya, TREL_FOURCC_VUYA},
                    {Vuya, 0},
                    {Bgr3, 0},
                    {Bgra, 0},
                    {R24c, 0},
                    {R32c, 0}};
    constexpr int kWidth = 37;
    // The fixed seed repeats the same frames on each run. Both the planar frame and the raw bytes
    // draw from it in each pass, whichever of them is used.
    std::mt19937 random(18);
    for (const int interlacing : {kProgressive, kMbaff}) {
        const bool progressive = interlacing == kProgressive;
        const EncoderParams params = params_with([&](EncoderSettings& s) { s.InterlaceMode = interlacing; }, 48, 48);
        for (const int height : {41, 42, 43}) {
            for (const auto& [source, fourcc] : kFormats) {
                SCOPED_TRACE(testing::Message() << "source " << static_cast<int>(source) << ", height " << height
                                                << (progressive ? ", progressive" : ", interlaced"));
                const test::Frame frame = test::make_frame(test::Content::Noise, kWidth, height, 0, 1, random());
                const test::PackedFrame packed = test::pack_frame(frame, {fourcc}, !progressive);
                std::vector<std::uint8_t> bytes(kWidth * source_pixel_bytes(source) * height);
                std::ranges::generate(bytes, [&] { return static_cast<std::uint8_t>(random()); });

                FrameSubmission submission;
                // The stride has to come from the same source as the pixels, since the packer
                // chooses its own and the random bytes are laid out without gaps.
                submission.pixels = fourcc ? packed.pixels() : bytes.data();
                submission.stride = fourcc ? packed.stride : kWidth * source_pixel_bytes(source);
                submission.width = kWidth;
                submission.height = height;
                submission.colour_source = source;
                const InputPicture picture = prepared(params, submission);

                // Declared outside the condition so that the planes live as long as the painters
                // taken from them below.
                std::optional<ModelPlanes> model;
                if (!fourcc) model.emplace(submission, progressive);
                const PlanePainters expected = fourcc ? frame_samples(frame) : model->painters();
                const int chroma_rows = chroma_rows_with_lines(height, progressive);
                EXPECT_EQ(wrong_in_area(picture.luma, params.luma_geometry, kWidth, height, expected.luma), 0);
                for (const int plane : {kCb, kCr}) {
                    // A width of 37 needs 19 chroma columns, the last of which covers a single
                    // luma column. The area ends there, so samples that come from edge padding are
                    // not compared.
                    EXPECT_EQ(wrong_in_area(picture.chroma[plane], params.chroma_geometry, (kWidth + 1) / 2,
                                            chroma_rows, expected.chroma[plane]),
                              0)
                        << "chroma plane " << plane;
                }
            }
        }
    }
}

TEST(PreparePicture, AdmitsOnlyFramesThatFitAndConvert) {
    using enum ColourSourceCode;
    // The pairs of similar rows show what the answer depends on. A single line of I420 is refused
    // with 4:2:0 chroma but admitted in monochrome, where there is no chroma row to share. Three
    // lines of YUY2 pass in progressive mode and fail with kMbaff. BGRA is refused in monochrome
    // although its size fits.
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
            // H.264 has no monochrome in the Main profile, so High is what makes the monochrome
            // rows a valid combination.
            s.Profile = kProfileHigh;
            s.InterlaceMode = c.interlacing;
            s.ChromaFormat = c.chroma_format;
        });
        FrameSubmission submission;
        submission.width = c.width;
        submission.height = c.height;
        submission.stride = c.width * source_pixel_bytes(c.format);
        submission.colour_source = c.format;
        // The pixel pointer is still null here, so even a frame that is admitted below has to be
        // refused.
        EXPECT_FALSE(frame_is_convertible(params, submission));
        // One byte is enough for frames of up to 64 x 65 only because the check tests the pointer
        // and never reads the pixels. A check that did read them would run past this variable.
        submission.pixels = &pixel;
        EXPECT_EQ(frame_is_convertible(params, submission), c.admitted) << "case " << &c - cases;
    }
}

TEST(PreparePicture, CopiesOnlyUsableUserData) {
    const EncoderParams params = params_with([](EncoderSettings&) {});
    const PaintedFrame frame(64, 64, flat_luma(0));
    const std::uint8_t bytes[] = {1, 2, 3};
    const UserDataBlock usable = {TREL_USER_DATA_UNREGISTERED, 3, bytes};
    // In turn: a kind that is not accepted, a length of zero, a negative length, and a positive
    // length without bytes.
    const UserDataBlock unusable[] = {{3, 3, bytes}, {1, 0, bytes}, {1, -1, bytes}, {1, 3, nullptr}};

    for (const UserDataBlock& block : unusable) {
        FrameSubmission submission = frame.submission();
        submission.user_data_block = &usable;
        InputPicture picture = prepared(params, submission);
        EXPECT_EQ(picture.user_data_kind, TREL_USER_DATA_UNREGISTERED);
        EXPECT_THAT(picture.user_data, testing::ElementsAreArray(bytes));

        // The same picture is prepared again, now with the unusable block. The kind must drop back
        // to 0, as a kind left over from the first call would attach the old user data to the new
        // frame.
        submission.user_data_block = &block;
        prepare_input_picture(picture, params, submission, 1);
        EXPECT_EQ(picture.user_data_kind, 0);
    }
}

}  // namespace
}  // namespace trelvideo
