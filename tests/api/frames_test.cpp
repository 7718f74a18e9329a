#include <cstdlib>
#include <limits>
#include <string>

#include "api/small_video.h"

namespace trelvideo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

FrameDescriptor frame_at(const void* pixels, std::int32_t stride, int width, int height, std::uint32_t fourcc) {
    return {pixels, stride, width, height, {}, fourcc, {}, nullptr};
}

std::string description(const FrameDescriptor& frame) {
    return std::to_string(frame.width) + 'x' + std::to_string(frame.height) + ' ' + fourcc_name(frame.fourcc) +
           ", stride " + std::to_string(frame.stride);
}

// Through both exports, with an option that would move the times of the frames after it if it counted.
void expect_refused(trelVideoInstance* instance, FrameDescriptor frame) {
    std::int32_t offset = 100;
    void* const entry = &offset;
    EXPECT_EQ(trelVideoPutFrame(instance, frame.pixels, frame.stride, frame.width, frame.height, frame.fourcc,
                                TREL_FRAME_OFFSET, &entry),
              TREL_FAILED)
        << description(frame);
    EXPECT_EQ(trelVideoPutFrameV(instance, &frame, TREL_FRAME_OFFSET, &entry), TREL_FAILED) << description(frame);
}

void expect_accepted(trelVideoInstance* instance, FrameDescriptor frame) {
    EXPECT_EQ(
        trelVideoPutFrame(instance, frame.pixels, frame.stride, frame.width, frame.height, frame.fourcc, 0, nullptr),
        TREL_OK)
        << description(frame);
    EXPECT_EQ(trelVideoPutFrameV(instance, &frame, 0, nullptr), TREL_OK) << description(frame);
}

// A session given the two frames of `clip` and, between them, only frames that it refused, codes as if it had not
// seen those.
void expect_coded_as_without_the_refused(const Session& session, const Clip& clip) {
    const Encoded expected = encode(small_settings(), clip);
    EXPECT_EQ(session.stream.bytes, expected.stream);
    EXPECT_EQ(session.result().units[1].timing.decoding_stamp, expected.units[1].timing.decoding_stamp);
}

// The bytes from the lowest address to the highest that the header gives a frame: |stride| x height, and behind them
// a planar frame's two chroma planes of height / 2 rows |stride| / 2 bytes apart.
std::int64_t extent_of(std::uint32_t fourcc, std::int64_t stride, int height) {
    const std::int64_t room = std::abs(stride);
    return room * height + (is_planar(fourcc) ? 2 * (height / 2) * (room / 2) : 0);
}

// A frame in a buffer of exactly its extent, so that the address sanitizer reports a read outside it. An extent that
// is empty or too large for a test gets a few bytes in its place, of which a refused frame must read none.
struct BoundedFrame {
    BoundedFrame(std::uint32_t fourcc, int width, int height, std::int64_t stride) {
        constexpr std::int64_t kLargestExtent = std::int64_t{1} << 24;
        constexpr std::size_t kFewBytes = 16;
        const std::int64_t extent = extent_of(fourcc, stride, height);
        const bool held = extent > 0 && extent <= kLargestExtent;
        bytes.assign(held ? static_cast<std::size_t>(extent) : kFewBytes, 0x80);
        const std::int64_t top_row = held && stride < 0 ? -stride * (height - 1) : 0;
        descriptor = frame_at(bytes.data() + top_row, static_cast<std::int32_t>(stride), width, height, fourcc);
    }

    // A copy of the bytes, in an allocation of their size alone.
    explicit BoundedFrame(const PackedFrame& packed) : bytes(packed.bytes) {
        descriptor = frame_at(bytes.data() + packed.top_row, packed.stride, packed.width, packed.height, packed.fourcc);
    }

    BoundedFrame(const BoundedFrame&) = delete;
    BoundedFrame& operator=(const BoundedFrame&) = delete;

    Bytes bytes;
    FrameDescriptor descriptor{};
};

struct FrameSize {
    int width;
    int height;
};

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
        expect_refused(session.instance(), frame_at(bad.pixels, bad.stride, bad.width, bad.height, bad.fourcc));
    }
    ASSERT_EQ(session.put(clip[1]), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

    expect_coded_as_without_the_refused(session, clip);
    EXPECT_THAT(log.lines(Printer::Error),
                ElementsAre("NV12 color space isn't supported", "NV12 color space isn't supported"));
    EXPECT_THAT(log.lines(Printer::Report), Contains("Frames: 2 incoming, 2 encoded"));
}

// A row shorter than the pixels of a line, in the buffer that such a stride gives, and a stride whose magnitude no
// int32_t holds. The converters read whole lines, so each of these frames would be read beyond its extent.
TEST(Frames, WhoseStridesLeaveNoRoomForTheirRowsAreRefusedUnread) {
    const Clip clip = small_clip(2);
    Session session(small_settings());
    const MessageLog log;
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(clip[0]), TREL_OK);
    for (const std::uint32_t fourcc : kInputFourccs) {
        for (const FrameSize size : {FrameSize{kWidth, kHeight}, FrameSize{37, 23}}) {
            const std::int64_t row = row_bytes(fourcc, size.width);
            for (const std::int64_t stride : {row - 1, row / 2, std::int64_t{1}, std::int64_t{0}, -(row - 1),
                                              std::int64_t{std::numeric_limits<std::int32_t>::min()}}) {
                const BoundedFrame frame(fourcc, size.width, size.height, stride);
                expect_refused(session.instance(), frame.descriptor);
            }
        }
    }
    ASSERT_EQ(session.put(clip[1]), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);

    expect_coded_as_without_the_refused(session, clip);
    EXPECT_THAT(log.lines(Printer::Error), IsEmpty());
    EXPECT_THAT(log.lines(Printer::Report), Contains("Frames: 2 incoming, 2 encoded"));
}

// Rows that begin before address 0 or end beyond the last address cannot be a host's frame; no byte of it is read.
TEST(Frames, WhoseRowsLieBeyondTheAddressSpaceAreRefusedUnread) {
    const Clip clip = small_clip(2);
    Session session(small_settings());
    ASSERT_EQ(session.init(), TREL_OK);
    ASSERT_EQ(session.put(clip[0]), TREL_OK);
    constexpr std::uintptr_t kPage = 4096;
    const auto at = [](std::uintptr_t address) { return reinterpret_cast<const void*>(address); };
    for (const std::uint32_t fourcc : kInputFourccs) {
        const int row = row_bytes(fourcc, kWidth);
        expect_refused(session.instance(), frame_at(at(UINTPTR_MAX - kPage + 1), row, kWidth, kHeight, fourcc));
        if (is_planar(fourcc)) continue;
        expect_refused(session.instance(), frame_at(at(kPage), -row, kWidth, kHeight, fourcc));
    }
    ASSERT_EQ(session.put(clip[1]), TREL_OK);
    ASSERT_EQ(session.done(), TREL_OK);
    expect_coded_as_without_the_refused(session, clip);
}

// Puts frames of every format at the shortest rows that hold their pixels, top-down and, packed, bottom-up, each in a
// buffer of exactly its extent, into one session.
void put_frames_with_the_shortest_rows(const trelVideoSettings& settings) {
    Session session(settings);
    const MessageLog log;
    ASSERT_EQ(session.init(), TREL_OK);
    int frames = 0;
    for (const std::uint32_t fourcc : kInputFourccs) {
        for (const FrameSize size : {FrameSize{kWidth, kHeight}, FrameSize{37, 23}, FrameSize{3, 5}}) {
            for (const bool bottom_up : {false, true}) {
                if (bottom_up && is_planar(fourcc)) continue;
                const Frame picture = make_frame(Content::Noise, size.width, size.height, 0, 1);
                const BoundedFrame frame(pack_frame(picture, {fourcc, 0, bottom_up}));
                ASSERT_EQ(frame.bytes.size(), extent_of(fourcc, frame.descriptor.stride, size.height));
                ASSERT_EQ(std::abs(frame.descriptor.stride), row_bytes(fourcc, size.width));
                expect_accepted(session.instance(), frame.descriptor);
                frames += 2;
            }
        }
    }
    ASSERT_EQ(session.done(), TREL_OK);
    const std::string count = std::to_string(frames);
    EXPECT_THAT(log.lines(Printer::Report), Contains("Frames: " + count + " incoming, " + count + " encoded"));
}

// Every line that a converter reads, progressive or field by field, at either level of the converters (the plain
// routines take the MMX one), and the odd last pixel of a line lie within the frame's extent.
TEST(Frames, WhoseRowsJustHoldTheirPixelsAreReadWithinTheirExtent) {
    trelVideoSettings settings = small_settings();
    for (const int interlace_mode : {TREL_INTERLACE_PROGRESSIVE, TREL_INTERLACE_FIELDS}) {
        for (const int cpu_opt : {TREL_CPU_AUTOMATIC, TREL_CPU_PLAIN}) {
            SCOPED_TRACE("interlace mode " + std::to_string(interlace_mode) + ", cpu_opt " + std::to_string(cpu_opt));
            settings.interlace_mode = interlace_mode;
            settings.cpu_opt = cpu_opt;
            put_frames_with_the_shortest_rows(settings);
        }
    }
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
