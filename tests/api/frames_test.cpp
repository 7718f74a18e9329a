#include "api/small_video.h"

namespace trelvideo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

TEST(Frames, OfEveryFormatShowTheSamePicture) {
    const Clip clip = small_clip(1);
    const trelVideoSettings settings = fixed_qp_settings(TREL_PROFILE_HIGH, kWidth, kHeight, 4);
    for (const std::uint32_t fourcc : kInputFourccs) {
        const bool packed = fourcc != TREL_FOURCC_I420 && fourcc != TREL_FOURCC_YV12;
        const Encoded encoded = encode(settings, clip, {.format = {fourcc, 6, packed}});
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_GT(psnr(clip[0].planes[plane], encoded.previews[0].planes[plane]), 45)
                << fourcc_name(fourcc) << ", plane " << plane;
        }
    }
}

TEST(Frames, SmallerThanThePictureArePaddedFromTheirLastConvertedSamples) {
    trelVideoSettings settings = fixed_qp_settings(TREL_PROFILE_HIGH, kWidth, kHeight, 4);
    const Frame flat = make_frame(Content::Flat, kWidth, kHeight, 0, 1);
    for (const int interlace_mode : {TREL_INTERLACE_PROGRESSIVE, TREL_INTERLACE_FIELDS}) {
        settings.interlace_mode = interlace_mode;
        for (const std::uint32_t fourcc : {TREL_FOURCC_I420, TREL_FOURCC_UYVY, TREL_FOURCC_BGR3}) {
            const Encoded encoded = encode(settings, make_clip(Content::Flat, 37, 23, 1), {.format = {fourcc, 1}});
            for (int plane = 0; plane < 3; ++plane) {
                EXPECT_GT(psnr(flat.planes[plane], encoded.previews[0].planes[plane]), 45)
                    << fourcc_name(fourcc) << ", interlace mode " << interlace_mode << ", plane " << plane;
            }
        }
    }
}

// A planar frame stored bottom-up would have its chroma planes before its top row, outside the frame.
TEST(Frames, ThatCannotBeConvertedAreRefusedWithoutATrace) {
    const Clip clip = small_clip(2);
    const Bytes pixels(4 * 128 * 128);
    const struct {
        const void* pixels;
        int width;
        int height;
        std::uint32_t fourcc;
        int stride = 4 * 128;
    } bad_frames[] = {
        {nullptr, kWidth, kHeight, TREL_FOURCC_I420},
        {pixels.data(), kWidth + 1, kHeight, TREL_FOURCC_I420},
        {pixels.data(), kWidth, kHeight + 1, TREL_FOURCC_BGRA},
        {pixels.data(), 0, kHeight, TREL_FOURCC_I420},
        {pixels.data(), kWidth, -kHeight, TREL_FOURCC_BGR3},
        {pixels.data(), 1, kHeight, TREL_FOURCC_YUY2},
        {pixels.data(), kWidth, 1, TREL_FOURCC_BGRA},
        {pixels.data(), kWidth, kHeight, TREL_FOURCC('N', 'V', '1', '2')},
        {pixels.data(), kWidth, kHeight, TREL_FOURCC_I420, -kWidth},
        {pixels.data(), kWidth, kHeight, TREL_FOURCC_YV12, -4 * 128},
    };

    Session session(small_settings());
    const MessageLog log;
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(clip[0]), TREL_OK);
    for (const auto& bad : bad_frames) {
        std::int32_t offset = 100;
        void* const entry = &offset;
        FrameDescriptor frame{bad.pixels, bad.stride, bad.width, bad.height, {}, bad.fourcc, {}, nullptr};
        EXPECT_EQ(trelVideoPutFrame(session.instance(), frame.pixels, frame.stride, frame.width, frame.height,
                                    frame.fourcc, TREL_FRAME_OFFSET, &entry),
                  TREL_FAILED)
            << frame.width << 'x' << frame.height << ' ' << fourcc_name(frame.fourcc) << ", stride " << frame.stride;
        EXPECT_EQ(trelVideoPutFrameV(session.instance(), &frame, TREL_FRAME_OFFSET, &entry), TREL_FAILED)
            << frame.width << 'x' << frame.height << ' ' << fourcc_name(frame.fourcc) << ", stride " << frame.stride;
    }
    ASSERT_EQ(session.put(clip[1]), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

    const Encoded expected = encode(small_settings(), clip);
    EXPECT_EQ(session.stream.bytes, expected.stream);
    EXPECT_EQ(session.result().units[1].timing.decoding_stamp, expected.units[1].timing.decoding_stamp);
    EXPECT_THAT(log.lines(Printer::Error),
                ElementsAre("NV12 color space isn't supported", "NV12 color space isn't supported"));
    EXPECT_THAT(log.lines(Printer::Report), Contains("Frames: 2 incoming, 2 encoded"));
}

struct CountedFrame : FrameDescriptor {
    explicit CountedFrame(const PackedFrame& packed)
        : FrameDescriptor{packed.pixels(), packed.stride, packed.width, packed.height, {}, packed.fourcc, {}, nullptr} {
        release = [](FrameDescriptor* frame) { ++static_cast<CountedFrame*>(frame)->releases; };
    }

    int releases = 0;
};

TEST(Frames, InADescriptorAreReleasedWhetherOrNotTheyAreAccepted) {
    const Clip clip = small_clip(1);
    const PackedFrame packed = pack_frame(clip[0], {TREL_FOURCC_YV12, 16});
    CountedFrame frame(packed);
    Session session(small_settings());

    EXPECT_EQ(trelVideoPutFrameV(session.instance(), &frame, 0, nullptr), TREL_FAILED);
    EXPECT_EQ(frame.releases, 1);
    ASSERT_EQ(session.init(), TREL_OK);
    EXPECT_EQ(trelVideoPutFrameV(session.instance(), &frame, 0, nullptr), TREL_OK);
    EXPECT_EQ(frame.releases, 2);
    ASSERT_EQ(session.done(), TREL_OK);
    EXPECT_EQ(session.stream.bytes, encode(small_settings(), clip).stream);
}

}  // namespace
}  // namespace trelvideo::test
