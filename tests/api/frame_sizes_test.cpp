// RGB frames of every size from 1x1 to a little beyond a small picture of odd width, each in a buffer of exactly its
// extent, with previews in buffers of exactly their size, flushes and aborts on the way. Under the sanitizers this is
// where an access outside a frame, a plane or a preview shows, or a race between the host's thread and the library's.
// One seed runs with the other tests; TRELVIDEO_FRAME_SIZES_FIRST and TRELVIDEO_FRAME_SIZES_COUNT run any range.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "support/clip.h"
#include "support/dice.h"
#include "support/session.h"

namespace trelvideo::test {
namespace {

constexpr int kPictureWidth = 17;
constexpr int kPictureHeight = 16;
constexpr int kLargestSide = 18;

// Pairs of rows are converted together, and no frame may be taller than the picture.
bool is_accepted(int width, int height) {
    return width >= 2 && height >= 2 && height <= kPictureHeight;
}

struct HostPreview {
    PreviewDescriptor descriptor{};
    std::array<Bytes, 3> planes;
};

int preview_pixel_bytes(std::uint32_t fourcc) {
    switch (fourcc) {
        case TREL_FOURCC_YUY2:
        case TREL_FOURCC_UYVY: return 2;
        case TREL_FOURCC_BGR3: return 3;
        default: return 4;
    }
}

// The picture's size or another, planar or packed, a packed one stored either way up.
PreviewDescriptor& add_preview(std::deque<HostPreview>& previews, Dice& dice) {
    HostPreview& preview = previews.emplace_back();
    PreviewDescriptor& descriptor = preview.descriptor;
    const bool own_size = dice.one_in(2);
    descriptor.width = own_size ? kPictureWidth : dice.between(1, kLargestSide + 2);
    descriptor.height = own_size ? kPictureHeight : dice.between(1, kLargestSide + 2);
    descriptor.fourcc = dice.one_of(
        {TREL_FOURCC_I420, TREL_FOURCC_YV12, TREL_FOURCC_YUY2, TREL_FOURCC_UYVY, TREL_FOURCC_BGR3, TREL_FOURCC_BGRA});
    const std::size_t width = descriptor.width;
    const std::size_t height = descriptor.height;
    if (descriptor.fourcc == TREL_FOURCC_I420 || descriptor.fourcc == TREL_FOURCC_YV12) {
        preview.planes = {Bytes(width * height), Bytes(width / 2 * (height / 2)), Bytes(width / 2 * (height / 2))};
        for (int plane = 0; plane < 3; ++plane) descriptor.planes[plane] = preview.planes[plane].data();
        return descriptor;
    }
    const int row = descriptor.width * preview_pixel_bytes(descriptor.fourcc);
    preview.planes[0] = Bytes(row * height);
    const bool bottom_up = dice.one_in(2);
    descriptor.planes[0] = preview.planes[0].data() + (bottom_up ? row * (height - 1) : 0);
    descriptor.stride = bottom_up ? -row : row;
    return descriptor;
}

struct FrameCall {
    int width;
    int height;
    FrameFormat format;
};

std::string describe(const FrameCall& call) {
    return std::to_string(call.width) + 'x' + std::to_string(call.height) + ' ' + fourcc_name(call.format.fourcc) +
           ", row padding " + std::to_string(call.format.row_padding) + (call.format.bottom_up ? ", bottom-up" : "");
}

int put_frame(Session& session, const PackedFrame& packed, const Options& options, bool by_descriptor) {
    if (!by_descriptor) return session.put(packed, options);
    std::vector<void*> entries;
    std::uint32_t word = 0;
    for (const auto& [option, entry] : options) {
        word |= option;
        entries.push_back(const_cast<void*>(entry));
    }
    FrameDescriptor frame{packed.pixels(), packed.stride, packed.width, packed.height, {}, packed.fourcc, {}, nullptr};
    return trelVideoPutFrameV(session.instance(), &frame, word, entries.data());
}

void run_session(int seed) {
    Dice dice(seed);
    trelVideoSettings settings;
    trelVideoDefaults(&settings, TREL_PRESET_BASELINE, dice.between(0, 1));
    settings.def_horizontal_size = kPictureWidth;
    settings.def_vertical_size = kPictureHeight;
    settings.calc_quality = dice.between(0, 1);
    settings.cpu_opt = dice.one_of({TREL_CPU_AUTOMATIC, TREL_CPU_MMX, TREL_CPU_SSE2});

    Session session(settings);
    session.previews = false;
    std::deque<HostPreview> previews;  // each lasts until the end of the session
    ASSERT_EQ(session.init(), TREL_OK);
    for (int height = 1; height <= kLargestSide; ++height) {
        for (int width = 1; width <= kLargestSide; ++width) {
            const std::uint32_t fourcc =
                dice.one_of({TREL_FOURCC_BGRA, TREL_FOURCC_BGR4, TREL_FOURCC_BGR3, TREL_FOURCC_R32C, TREL_FOURCC_R24C});
            const int row_padding = dice.one_in(3) ? dice.between(1, 7) : 0;
            const FrameCall call{width, height, {fourcc, row_padding, dice.one_in(2)}};
            Options options;
            if (dice.one_in(3)) options[TREL_FRAME_PREVIEW] = &add_preview(previews, dice);
            if (dice.one_in(20)) options[TREL_FRAME_PREVIEW] = nullptr;
            const Frame frame =
                make_frame(Content::Texture, width, height, 0, 1, seed * 1000 + height * kLargestSide + width);
            EXPECT_EQ(put_frame(session, pack_frame(frame, call.format), options, dice.one_in(2)),
                      is_accepted(width, height) ? TREL_OK : TREL_FAILED)
                << describe(call);
            if (dice.one_in(60)) {
                EXPECT_EQ(session.flush(dice.one_in(2)), TREL_OK);
            }
        }
    }
    EXPECT_EQ(session.done(dice.one_in(4)), TREL_OK);
}

TEST(FrameSizes, FromOneSampleToBeyondTheirPictureConvertWithinTheirBuffers) {
    const int first = environment_number("TRELVIDEO_FRAME_SIZES_FIRST", 1);
    const int count = environment_number("TRELVIDEO_FRAME_SIZES_COUNT", 1);
    for (int seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        run_session(seed);
    }
}

}  // namespace
}  // namespace trelvideo::test
