#include <algorithm>

#include "api/small_video.h"
#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

constexpr std::uint8_t kUnwritten = 1;
constexpr std::uint32_t kHostsOwnFlag = 0x4000;

// A descriptor over buffers of exactly its size, so that the address sanitizer sees any overrun.
struct PlanarPreview {
    PlanarPreview(int width, int height, std::uint32_t fourcc = TREL_FOURCC_I420)
        : frame(width, height), descriptor{width, height, fourcc, kHostsOwnFlag, {}, nullptr, 0} {
        for (int plane = 0; plane < 3; ++plane) {
            Bytes& samples = frame.planes[plane].samples;
            std::fill(samples.begin(), samples.end(), kUnwritten);
            descriptor.planes[plane] = samples.data();
        }
    }

    Frame frame;
    PreviewDescriptor descriptor;
};

// Codes the first frame of the small clip at this size with the given preview.
Encoded preview_one_frame(PreviewDescriptor& descriptor, int width = kWidth, int height = kHeight) {
    return encode_with_options(fixed_qp_settings(TREL_PROFILE_HIGH, width, height),
                               make_clip(Content::Motion, width, height, 1),
                               {{0, {{TREL_FRAME_PREVIEW, &descriptor}}}});
}

Frame whole_picture() {
    PlanarPreview preview(kWidth, kHeight);
    preview_one_frame(preview.descriptor);
    return preview.frame;
}

// What a preview of this size holds when the top left `area` of `picture` is written to it.
Frame expected_preview(const Frame& picture, int width, int height, int area_width, int area_height) {
    Frame expected = PlanarPreview(width, height).frame;
    for (int number = 0; number < 3; ++number) {
        Plane& plane = expected.planes[number];
        const int step = number == 0 ? 1 : 2;
        for (int y = 0; y < plane.height && y * step < area_height; ++y) {
            for (int x = 0; x < plane.width && x * step < area_width; ++x) {
                plane.at(x, y) = picture.planes[number].at(x, y);
            }
        }
    }
    return expected;
}

TEST(Preview, HoldsTheAreaThatBothItAndThePictureHave) {
    const struct {
        int picture_width;
        int picture_height;
        int width;
        int height;
    } cases[] = {{64, 48, 64, 48}, {64, 48, 40, 18}, {64, 48, 200, 100},
                 {64, 48, 33, 61}, {37, 23, 37, 23}, {37, 23, 64, 48}};
    for (const auto& size : cases) {
        SCOPED_TRACE(testing::Message() << size.picture_width << " wide, previewed " << size.width << " wide");
        PlanarPreview preview(size.width, size.height);
        const Encoded encoded = preview_one_frame(preview.descriptor, size.picture_width, size.picture_height);
        const Frame expected = expected_preview(decode(encoded.stream).at(0), size.width, size.height,
                                                size.picture_width, size.picture_height);
        EXPECT_EQ(first_difference(expected, preview.frame), "");
        EXPECT_EQ(preview.descriptor.flags, kHostsOwnFlag | TREL_PREVIEW_READY);
    }
}

TEST(Preview, SwapsTheChromaPlanesForYv12AndSkipsThoseThatAreNull) {
    const Frame picture = whole_picture();
    PlanarPreview preview(kWidth, kHeight, TREL_FOURCC_YV12);
    preview.descriptor.planes[0] = nullptr;
    preview_one_frame(preview.descriptor);
    EXPECT_THAT(preview.frame.planes[0].samples, Each(kUnwritten));
    EXPECT_EQ(preview.frame.planes[1], picture.planes[2]);
    EXPECT_EQ(preview.frame.planes[2], picture.planes[1]);
}

TEST(Preview, ComesInEveryPackedFormat) {
    constexpr int kOddHeight = kHeight - 1;
    constexpr int kRoundingError = 3;
    Frame picture = whole_picture();
    picture.planes[0].height = kOddHeight;
    for (const std::uint32_t fourcc :
         {TREL_FOURCC_YUY2, TREL_FOURCC_YUYV, TREL_FOURCC_UYVY, TREL_FOURCC_BGR3, TREL_FOURCC_BGR4, TREL_FOURCC_BGRA}) {
        for (const bool bottom_up : {false, true}) {
            const PackedFrame expected = pack_frame(picture, {fourcc, 5, bottom_up});
            Bytes bytes(expected.bytes.size());
            PreviewDescriptor descriptor{kWidth + 16, kOddHeight, fourcc, 0, {}, nullptr, expected.stride};
            descriptor.planes[0] = bytes.data() + expected.top_row;
            preview_one_frame(descriptor);

            const auto near = [](int a, int b) { return std::abs(a - b) <= kRoundingError; };
            const auto [found, wanted] = std::mismatch(bytes.begin(), bytes.end(), expected.bytes.begin(), near);
            EXPECT_TRUE(found == bytes.end()) << fourcc_name(fourcc) << " with stride " << expected.stride << ": byte "
                                              << found - bytes.begin() << " is " << +*found << ", not " << +*wanted;
        }
    }
}

TEST(Preview, OfAnUnknownFormatDrawsAWarningAndLosesItsPlane) {
    PlanarPreview preview(kWidth, kHeight, TREL_FOURCC_VUYA);
    const MessageLog log;
    preview_one_frame(preview.descriptor);
    EXPECT_THAT(log.lines(Printer::Warning), ElementsAre("No encoder preview possible for VUYA colorspace"));
    EXPECT_EQ(preview.descriptor.planes[0], nullptr);
    EXPECT_EQ(preview.descriptor.flags, kHostsOwnFlag);

    preview.descriptor.fourcc = TREL_FOURCC_BGRA;  // a host that tries again without noticing
    preview_one_frame(preview.descriptor);
    EXPECT_THAT(preview.frame.planes[0].samples, Each(kUnwritten));
}

TEST(Preview, StaysInForceUntilWithdrawnAndWaitsForTheSecondField) {
    trelVideoSettings settings = small_settings();
    settings.interlace_mode = TREL_INTERLACE_FIELDS;
    settings.field_order = TREL_BOTTOM_FIELD_FIRST;
    const Clip clip = small_clip(3, Content::Interlace);
    PlanarPreview preview(kWidth, kHeight);

    Session session(settings);
    session.previews = false;
    std::vector<bool> ready_before_unit;
    session.stream.on_call = [&] {
        const auto& records = session.stream.records;
        if (records.empty() || records.back().id != TREL_RECORD_TIMING) return;
        ready_before_unit.push_back((preview.descriptor.flags & TREL_PREVIEW_READY) != 0);
    };
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(clip[0], {{TREL_FRAME_PREVIEW, &preview.descriptor}}), TREL_OK);
    ASSERT_EQ(session.put(clip[1]), TREL_OK);
    ASSERT_EQ(session.put(clip[2], {{TREL_FRAME_PREVIEW, nullptr}}), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

    ready_before_unit.resize(5);
    EXPECT_THAT(ready_before_unit, ElementsAre(false, true, false, true, true));
    EXPECT_EQ(first_difference(preview.frame, decode(session.stream.bytes).at(1)), "");
}

}  // namespace
}  // namespace trelvideo::test
