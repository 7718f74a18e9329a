#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/small_video.h"
#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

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
    preview.descriptor.flags |= TREL_PREVIEW_READY;  // left from a picture that the host has not taken
    const MessageLog log;
    preview_one_frame(preview.descriptor);
    EXPECT_THAT(log.lines(Printer::Warning), ElementsAre("No encoder preview possible for VUYA colorspace"));
    EXPECT_EQ(preview.descriptor.planes[0], nullptr);
    EXPECT_EQ(preview.descriptor.flags, kHostsOwnFlag);

    preview.descriptor.fourcc = TREL_FOURCC_BGRA;  // a host that tries again without noticing
    preview_one_frame(preview.descriptor);
    EXPECT_THAT(preview.frame.planes[0].samples, Each(kUnwritten));
}

constexpr std::uint32_t kPackedFourccs[] = {TREL_FOURCC_YUY2, TREL_FOURCC_YUYV, TREL_FOURCC_UYVY,
                                            TREL_FOURCC_BGR3, TREL_FOURCC_BGR4, TREL_FOURCC_BGRA};
constexpr const char* kOutsideItsExtent =
    "No encoder preview possible for %s outside its extent of |stride| x height bytes";

std::string warning(const char* format, std::uint32_t fourcc) {
    std::string text = format;
    text.replace(text.find("%s"), 2, fourcc_name(fourcc));
    return text;
}

// A packed preview in a buffer of exactly its extent, |stride| x height bytes, with planes[0] at its top row, so that
// the address sanitizer sees any write outside it.
struct PackedPreview {
    PackedPreview(std::uint32_t fourcc, int width, int height, std::int32_t stride)
        : room(std::abs(std::int64_t{stride})),
          extent(static_cast<std::size_t>(room) * height),
          bytes(std::make_unique<std::uint8_t[]>(extent)),
          descriptor{width, height, fourcc, kHostsOwnFlag, {}, nullptr, stride} {
        std::fill_n(bytes.get(), extent, kUnwritten);
        descriptor.planes[0] = top_row();
    }

    std::uint8_t* top_row() const { return bytes.get() + (descriptor.stride < 0 ? extent - room : 0); }

    // The picture row that lies at this offset from the start of the extent.
    int row_at(std::size_t offset) const {
        const auto row = static_cast<int>(offset / room);
        return descriptor.stride < 0 ? descriptor.height - 1 - row : row;
    }

    std::int64_t room;
    std::size_t extent;
    std::unique_ptr<std::uint8_t[]> bytes;  // never null, even for an extent of 0 bytes
    PreviewDescriptor descriptor;
};

// The top left of `picture`, rounded up to even sizes, so that it holds the chroma of an odd last row and column.
Frame top_left(const Frame& picture, int width, int height) {
    Frame area((width + 1) / 2 * 2, (height + 1) / 2 * 2);
    for (int number = 0; number < 3; ++number) {
        Plane& plane = area.planes[number];
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) plane.at(x, y) = picture.planes[number].at(x, y);
        }
    }
    return area;
}

// Describes the first byte of the extent that is not `area` packed into its top rows, within the rounding of RGB, or
// not as it was elsewhere; empty when there is none.
std::string first_wrong_byte(const PackedPreview& preview, const Frame& area, int rows, int row_bytes) {
    constexpr int kRoundingError = 3;
    const PackedFrame packed = pack_frame(area, {preview.descriptor.fourcc});
    for (std::size_t offset = 0; offset < preview.extent; ++offset) {
        const int y = preview.row_at(offset);
        const auto column = static_cast<int>(offset % preview.room);
        const int found = preview.bytes[offset];
        const bool written = y < rows && column < row_bytes;
        const int wanted = written ? packed.bytes[static_cast<std::size_t>(y) * packed.stride + column] : kUnwritten;
        if (written ? std::abs(found - wanted) > kRoundingError : found != wanted) {
            std::ostringstream message;
            message << "row " << y << ", byte " << column << " is " << found << ", not " << wanted;
            return message.str();
        }
    }
    return "";
}

// Strides by the row that is written, of the width that both the picture and the preview have.
struct StrideCase {
    const char* name;
    std::int32_t (*stride)(std::int32_t row);
    bool written;
};

constexpr StrideCase kStrideCases[] = {
    {"a row less a byte", [](std::int32_t row) { return row - 1; }, false},
    {"half a row", [](std::int32_t row) { return row / 2; }, false},
    {"1", [](std::int32_t) { return 1; }, false},
    {"0", [](std::int32_t) { return 0; }, false},
    {"upward, a row less a byte", [](std::int32_t row) { return 1 - row; }, false},
    {"a row", [](std::int32_t row) { return row; }, true},
    {"a row and a byte", [](std::int32_t row) { return row + 1; }, true},
    {"upward, a row", [](std::int32_t row) { return -row; }, true},
};

struct PreviewSize {
    int width;
    int height;
};

struct ExtentCase {
    PackedPreview preview;
    const StrideCase& stride;
    PreviewSize written;  // the top left that both the picture and the preview have
    int row_bytes;        // of each row written
};

// Each packed format with each preview size and stride, and the warnings of those that are refused, in that order.
std::deque<ExtentCase> extent_cases(PreviewSize picture, std::initializer_list<PreviewSize> sizes,
                                    std::vector<std::string>& warnings) {
    std::deque<ExtentCase> cases;
    for (const std::uint32_t fourcc : kPackedFourccs) {
        for (const PreviewSize& size : sizes) {
            const PreviewSize written{std::min(size.width, picture.width), std::min(size.height, picture.height)};
            const int row = row_bytes(fourcc, written.width);
            for (const StrideCase& stride : kStrideCases) {
                cases.push_back(
                    {PackedPreview(fourcc, size.width, size.height, stride.stride(row)), stride, written, row});
                if (stride.written) continue;
                cases.back().preview.descriptor.flags |= TREL_PREVIEW_READY;  // a picture that the host has not taken
                warnings.push_back(warning(kOutsideItsExtent, fourcc));
            }
        }
    }
    return cases;
}

// Refused with a null plane, flags not ready and its extent untouched, or else the top left of the picture.
void check_preview(const ExtentCase& check, const Frame& picture) {
    const auto& [preview, stride, written, row] = check;
    const PreviewDescriptor& descriptor = preview.descriptor;
    SCOPED_TRACE(testing::Message() << fourcc_name(descriptor.fourcc) << " " << descriptor.width << "x"
                                    << descriptor.height << ", stride " << stride.name << " (" << descriptor.stride
                                    << " for rows of " << row << ")");
    if (stride.written) {
        EXPECT_EQ(descriptor.planes[0], preview.top_row());
        EXPECT_EQ(descriptor.flags, kHostsOwnFlag | TREL_PREVIEW_READY);
        const Frame area = top_left(picture, written.width, written.height);
        EXPECT_EQ(first_wrong_byte(preview, area, written.height, row), "");
    } else {
        EXPECT_EQ(descriptor.planes[0], nullptr);
        EXPECT_EQ(descriptor.flags, kHostsOwnFlag);
        EXPECT_THAT(Bytes(preview.bytes.get(), preview.bytes.get() + preview.extent), Each(kUnwritten));
    }
}

// Codes a Baseline picture of this size once for each case, a frame each, and checks the previews and the warnings.
void check_extents(PreviewSize picture, std::initializer_list<PreviewSize> sizes) {
    SCOPED_TRACE(testing::Message() << "picture " << picture.width << "x" << picture.height);
    std::vector<std::string> warnings;
    const std::deque<ExtentCase> cases = extent_cases(picture, sizes, warnings);
    Session session(fixed_qp_settings(TREL_PROFILE_BASELINE, picture.width, picture.height));
    session.previews = false;
    const Clip clip = make_clip(Content::Motion, picture.width, picture.height, static_cast<int>(cases.size()));
    const MessageLog log;
    ASSERT_EQ(session.init(), TREL_OK);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(session.put(clip[i], {{TREL_FRAME_PREVIEW, &cases[i].preview.descriptor}}), TREL_OK);
    }
    ASSERT_EQ(session.done(), TREL_OK);
    EXPECT_THAT(log.lines(Printer::Warning), ElementsAreArray(warnings));

    const std::vector<Frame> decoded = decode(session.stream.bytes);
    ASSERT_EQ(decoded.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) check_preview(cases[i], decoded[i]);
}

TEST(Preview, IsWrittenOnlyWithinItsExtent) {
    // Previews wider or taller than the picture write rows of its size. Those are tried on a picture of even size,
    // whose last column and row have chroma of their own in the decoded picture.
    check_extents({33, 19}, {{5, 3}, {1, 1}, {2, 1}, {3, 2}, {17, 5}, {32, 18}});
    check_extents({32, 18}, {{40, 20}, {31, 7}});
}

TEST(Preview, WhoseExtentLeavesTheAddressSpaceIsRefused) {
    constexpr int kPreviewWidth = 4;
    constexpr int kRow = kPreviewWidth * 4;
    constexpr std::uintptr_t kLastAddress = std::numeric_limits<std::uintptr_t>::max();
    const struct {
        std::uintptr_t top_row;
        std::int32_t stride;
    } cases[] = {{kRow, -kRow}, {kLastAddress - 3 * kRow + 2, kRow}};  // the first byte below 0, the last past the end
    for (const auto& [top_row, stride] : cases) {
        SCOPED_TRACE(testing::Message() << "top row at " << top_row << ", stride " << stride);
        PreviewDescriptor descriptor{kPreviewWidth, 3,     TREL_FOURCC_BGRA, kHostsOwnFlag | TREL_PREVIEW_READY, {},
                                     nullptr,       stride};
        descriptor.planes[0] = reinterpret_cast<std::uint8_t*>(top_row);
        const MessageLog log;
        preview_one_frame(descriptor);
        EXPECT_THAT(log.lines(Printer::Warning), ElementsAre(warning(kOutsideItsExtent, TREL_FOURCC_BGRA)));
        EXPECT_EQ(descriptor.planes[0], nullptr);
        EXPECT_EQ(descriptor.flags, kHostsOwnFlag);
    }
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
