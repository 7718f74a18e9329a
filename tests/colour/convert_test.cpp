#include "colour/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "colour/colour_model.h"
#include "colour/guarded_plane.h"
#include "kernels/kernel_table.h"
#include "support/x87_state.h"

namespace trelvideo {
namespace {

using enum ColourSourceCode;
using enum ColourOutputLayout;

constexpr int kCpuOptPlain = 1;
constexpr int kCpuOptSse = 4;

// By source code and layout: 'c' converts, 'e' succeeds without writing, '-' is refused. The last row and column are
// out of range.
constexpr std::array<std::string_view, 13> kEntries{"cc----", "cc----", "ccc---", "ccc---", "ccc---",
                                                    "-cc---", "eeeec-", "eeeec-", "-cc---", "-cc---",
                                                    "-cc---", "-cc---", "------"};

struct Entry {
    ColourSourceCode source;
    ColourOutputLayout layout;
};

std::ostream& operator<<(std::ostream& out, Entry entry) {
    return out << "source " << static_cast<int>(entry.source) << ", layout " << static_cast<int>(entry.layout);
}

std::vector<Entry> entries_marked(char mark) {
    std::vector<Entry> entries;
    for (std::uint32_t source = 0; source < kEntries.size(); ++source) {
        for (std::uint32_t layout = 0; layout < kEntries[source].size(); ++layout) {
            if (kEntries[source][layout] == mark) {
                entries.push_back({ColourSourceCode{source}, ColourOutputLayout{layout}});
            }
        }
    }
    return entries;
}

// Three unaligned planes, each large enough for 4:4:4, in which any stray write shows.
class Destination {
public:
    Destination(int width, int height)
        : width_(width), height_(height), stride_(width + 5), planes_(width, 3 * height, stride_, kGuard) {}

    ColourConvertRequest request(const std::uint8_t* src, Stride src_stride, bool progressive) {
        return {
            planes_.row(0), planes_.row(height_), planes_.row(2 * height_), src, stride_, stride_ / 2, width_, height_,
            src_stride,     progressive};
    }

    const std::vector<std::uint8_t>& bytes() const { return planes_.bytes(); }

private:
    static constexpr int kGuard = 37;

    int width_;
    int height_;
    Stride stride_;
    GuardedPlane planes_;
};

struct Frame {
    int width;
    int height;
    int padding;
    bool bottom_up;
    bool progressive;
};

std::vector<Frame> test_frames() {
    std::vector<Frame> frames;
    for (int width : test_widths()) {
        for (int height : {1, 2, 3, 4, 6, 7, 9}) {
            for (bool progressive : {true, false}) {
                const int variant = static_cast<int>(frames.size() % 5);
                frames.push_back({width, height, variant < 3 ? 0 : 7, variant % 2 == 1, progressive});
            }
        }
    }
    return frames;
}

void check_against_model(Entry entry, const Frame& frame) {
    SCOPED_TRACE(testing::Message() << entry << ", " << frame.width << "x" << frame.height << ", padding "
                                    << frame.padding << ", bottom-up " << frame.bottom_up << ", progressive "
                                    << frame.progressive);
    const int row_bytes = frame.width * source_pixel_bytes(entry.source);
    const Stride stride = (row_bytes + frame.padding) * (frame.bottom_up ? -1 : 1);
    const bool chroma_follows = source_pixel_bytes(entry.source) == 1 && entry.layout == Planar420;
    const GuardedPlane source(row_bytes, frame.height + (chroma_follows ? frame.height / 2 + 1 : 0), stride, 0);
    Destination actual(frame.width, frame.height);
    Destination expected = actual;

    const ConvertedSize written =
        model_convert(expected.request(source.row(0), stride, frame.progressive), entry.source, entry.layout);
    ASSERT_TRUE(convert_colour(actual.request(source.row(0), stride, frame.progressive), entry.source, entry.layout));
    ASSERT_EQ(x87_tag_word(), kX87RegistersEmpty);
    ASSERT_EQ(actual.bytes(), expected.bytes());
    ASSERT_EQ(converted_size(entry.source, entry.layout, frame.width, frame.height, frame.progressive), written);
}

class ConvertColour : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        select_cpu_kernels(GetParam());
        ASSERT_EQ(cpu_has(kCpuSse), GetParam() == kCpuOptSse);
    }

    void TearDown() override { select_cpu_kernels(0); }
};

INSTANTIATE_TEST_SUITE_P(, ConvertColour, testing::Values(kCpuOptPlain, kCpuOptSse),
                         [](const auto& level) { return level.param == kCpuOptSse ? "Sse" : "Mmx"; });

TEST_P(ConvertColour, WritesExactlyWhatTheModelWrites) {
    for (Entry entry : entries_marked('c')) {
        for (const Frame& frame : test_frames()) ASSERT_NO_FATAL_FAILURE(check_against_model(entry, frame));
    }
}

TEST_P(ConvertColour, TouchesNothingWithoutAPositiveSize) {
    for (Entry entry : entries_marked('c')) {
        for (const auto& [width, height] : {std::array{0, 8}, {-32, 8}, {32, 0}, {32, -8}}) {
            EXPECT_TRUE(convert_colour({.width = width, .height = height}, entry.source, entry.layout)) << entry;
            EXPECT_EQ(converted_size(entry.source, entry.layout, width, height, true), ConvertedSize{}) << entry;
        }
    }
}

TEST(ColourTable, MissingAndEmptyEntriesTouchNothing) {
    for (char mark : {'-', 'e'}) {
        for (Entry entry : entries_marked(mark)) {
            EXPECT_EQ(convert_colour({.width = 16, .height = 16}, entry.source, entry.layout), mark == 'e') << entry;
            EXPECT_EQ(converted_size(entry.source, entry.layout, 16, 16, true), ConvertedSize{}) << entry;
        }
    }
}

using Pixel = std::array<std::uint8_t, 4>;  // the first bytes of a pixel, as many as its format has
using Block = std::array<Pixel, 4>;         // left and right of line a, then of line b
using BlockSamples = std::array<int, 6>;    // luma in that order, Cb, Cr

// The scans of the RGB members, and the pixel sizes that share each coefficient set.
constexpr bool kScans[] = {true, false};
constexpr ColourSourceCode kFullRange[] = {Bgra, Bgr3};
constexpr ColourSourceCode kStudioRange[] = {R32c, R24c};

// Converts a frame of one chroma block. A field member takes it from lines 0 and 2 of a frame of four lines, whose
// lines 1 and 3 repeat them and so must give the same samples.
BlockSamples convert_block(const Block& block, ColourSourceCode source, bool progressive) {
    const int pixel_bytes = source_pixel_bytes(source);
    const int lines = progressive ? 2 : 4;
    std::array<std::uint8_t, 4 * 2 * sizeof(Pixel)> frame{};
    for (int line = 0; line < lines; ++line) {
        const int block_line = progressive ? line : line / 2;
        for (int x = 0; x < 2; ++x) {
            std::copy_n(block[2 * block_line + x].begin(), pixel_bytes, &frame[(2 * line + x) * pixel_bytes]);
        }
    }
    std::array<std::uint8_t, 4 * 2 + 2 * 2> out{};  // four luma rows of two samples, then two rows of Cb and of Cr
    std::uint8_t* const cb = &out[8];
    std::uint8_t* const cr = &out[10];
    const ColourConvertRequest request{out.data(), cb, cr, frame.data(), 2, 1, 2, lines, 2 * pixel_bytes, progressive};
    EXPECT_TRUE(convert_colour(request, source, Planar420));
    if (progressive) return {out[0], out[1], out[2], out[3], cb[0], cr[0]};

    const BlockSamples second_field{out[2], out[3], out[6], out[7], cb[1], cr[1]};
    const BlockSamples first_field{out[0], out[1], out[4], out[5], cb[0], cr[0]};
    EXPECT_EQ(second_field, first_field) << "the second field";
    return first_field;
}

TEST_P(ConvertColour, GivesTheKnownValuesOfUniformColours) {
    struct Colour {
        Pixel bgr;
        std::array<int, 3> full_range;
        std::array<int, 3> studio_range;
    };
    constexpr Colour kColours[] = {
        {{0, 0, 0}, {16, 128, 128}, {0, 128, 128}},          {{255, 255, 255}, {235, 128, 128}, {255, 128, 128}},
        {{0, 0, 255}, {81, 90, 240}, {76, 84, 255}},         {{0, 255, 0}, {145, 54, 34}, {150, 42, 19}},
        {{255, 0, 0}, {41, 240, 110}, {29, 255, 107}},       {{128, 128, 128}, {126, 128, 128}, {128, 128, 128}},
        {{0, 255, 255}, {210, 16, 146}, {226, 0, 149}},      {{255, 255, 0}, {170, 166, 16}, {179, 172, 0}},
        {{255, 0, 255}, {106, 202, 222}, {105, 214, 237}},   {{16, 16, 16}, {30, 128, 128}, {16, 128, 128}},
        {{235, 235, 235}, {218, 128, 128}, {235, 128, 128}},
    };
    const auto uniform = [](std::array<int, 3> s) { return BlockSamples{s[0], s[0], s[0], s[0], s[1], s[2]}; };
    for (bool progressive : kScans) {
        for (const auto& [bgr, full_range, studio_range] : kColours) {
            const Block block{bgr, bgr, bgr, bgr};
            for (ColourSourceCode source : kFullRange) {
                EXPECT_EQ(convert_block(block, source, progressive), uniform(full_range)) << Entry{source, Planar420};
            }
            for (ColourSourceCode source : kStudioRange) {
                EXPECT_EQ(convert_block(block, source, progressive), uniform(studio_range)) << Entry{source, Planar420};
            }
        }
    }
}

TEST_P(ConvertColour, GivesTheKnownValuesOfMixedBlocks) {
    struct Case {
        Block block;
        BlockSamples full_range;
        BlockSamples studio_range;
    };
    constexpr Case kCases[] = {
        {{{{10, 200, 30}, {250, 20, 90}, {60, 60, 200}, {128, 255, 0}}},
         {126, 74, 103, 157, 126, 106},
         {128, 67, 102, 164, 126, 102}},
        // The same pixel weighs differently on the two lines.
        {{{{}, {3, 255, 255}, {}, {}}}, {16, 210, 16, 16, 100, 132}, {0, 226, 0, 0, 96, 133}},
        {{{{}, {}, {}, {3, 255, 255}}}, {16, 16, 16, 210, 100, 133}, {0, 0, 0, 226, 96, 133}},
        {{{{}, {3, 128, 1}, {}, {}}}, {16, 81, 16, 16, 119, 116}, {0, 76, 0, 0, 117, 114}},
        {{{{}, {}, {}, {3, 128, 1}}}, {16, 16, 16, 81, 119, 116}, {0, 0, 0, 76, 118, 114}},
    };
    for (bool progressive : kScans) {
        for (const auto& [block, full_range, studio_range] : kCases) {
            for (ColourSourceCode source : kFullRange) {
                EXPECT_EQ(convert_block(block, source, progressive), full_range) << Entry{source, Planar420};
            }
            for (ColourSourceCode source : kStudioRange) {
                EXPECT_EQ(convert_block(block, source, progressive), studio_range) << Entry{source, Planar420};
            }
        }

        // Averages of four round, and averages of two truncate. A YUY2 pixel is Y and U, or Y and V.
        EXPECT_EQ(convert_block({{{1, 1, 5}, {2, 1, 6}, {2, 1, 7}, {2, 2, 8}}}, Vuya, progressive),
                  (BlockSamples{5, 6, 7, 8, 1, 2}));
        EXPECT_EQ(convert_block({{{5, 1}, {6, 255}, {7, 2}, {8, 254}}}, Yuy2, progressive),
                  (BlockSamples{5, 6, 7, 8, 1, 254}));
    }
}

// Where a case puts the top row of its frame.
enum class Placement {
    Low,                  // at 64 KiB
    Middle,               // at half the address space
    EndingOnTheLastByte,  // so that the frame's last byte is the last address
    EndingBeyond,         // a byte higher
    StartingAtZero,       // so that the frame's first byte, below the top row, is address 0
    StartingBelowZero,    // a byte lower
};

// A host's frame, and its bytes as the rule counts them, worked out by hand: |stride| x height from the top row, or
// below it and for one row above it when the stride is negative, and behind a planar frame's rows its two chroma planes
// of height / 2 rows of |stride| / 2 bytes.
struct Extent {
    const char* name;
    ColourSourceCode source;
    int width;
    int height;
    std::int32_t stride;
    std::uint64_t below_top;  // 0 and from_top 0: refused wherever it lies
    std::uint64_t from_top;
    Placement placement;
};

constexpr std::uint64_t kLastAddress = UINTPTR_MAX;
constexpr std::uint64_t kLargestOffset = PTRDIFF_MAX;

std::uint64_t top_row_address(const Extent& frame) {
    switch (frame.placement) {
        case Placement::Low: return std::uint64_t{1} << 16;
        case Placement::Middle: return kLastAddress / 2 + 1;
        case Placement::EndingOnTheLastByte: return kLastAddress - (frame.from_top - 1);
        case Placement::EndingBeyond: return kLastAddress - (frame.from_top - 1) + 1;
        case Placement::StartingAtZero: return frame.below_top;
        case Placement::StartingBelowZero: return frame.below_top - 1;
    }
    return 0;
}

// Every byte of the frame has an address of this build, and each lies a Stride from every other.
bool lies_in_the_address_space(const Extent& frame, std::uint64_t top) {
    if (frame.from_top == 0) return false;
    return frame.below_top <= top && frame.from_top - 1 <= kLastAddress - top &&
           frame.below_top + frame.from_top <= kLargestOffset;
}

constexpr std::uint64_t k2To31 = std::uint64_t{1} << 31;

constexpr Extent kExtents[] = {
    // Refused wherever they lie.
    {"no width", Yuy2, 0, 4, 16, 0, 0, Placement::Low},
    {"no height", Yuy2, 8, 0, 16, 0, 0, Placement::Low},
    {"negative height", Bgr3, 8, -1, 24, 0, 0, Placement::Low},
    {"a row shorter than its line", Yuy2, 9, 4, 17, 0, 0, Placement::Low},
    {"a row shorter than its line, bottom-up", Bgra, 4, 4, -15, 0, 0, Placement::Middle},
    {"a planar frame bottom-up", I420, 8, 4, -8, 0, 0, Placement::Middle},
    {"the stride INT32_MIN", Bgra, 8, 4, INT32_MIN, 0, 0, Placement::Middle},
    {"no such format", ColourSourceCode{12}, 8, 4, 64, 0, 0, Placement::Low},

    // Small frames about the ends of the address space. A planar frame's chroma lies behind its rows.
    {"packed, low", Yuy2, 9, 4, 18, 0, 72, Placement::Low},
    {"packed, on the last byte", Packed24, 5, 3, 16, 0, 48, Placement::EndingOnTheLastByte},
    {"packed, beyond", Packed24, 5, 3, 16, 0, 48, Placement::EndingBeyond},
    {"planar, on the last byte", Yv12, 7, 5, 9, 0, 45 + 2 * 2 * 4, Placement::EndingOnTheLastByte},
    {"planar, beyond", I420, 7, 5, 9, 0, 45 + 2 * 2 * 4, Placement::EndingBeyond},
    {"planar, one row", I420, 8, 1, 8, 0, 8, Placement::EndingOnTheLastByte},
    {"bottom-up, from address 0", Bgra, 3, 4, -12, 36, 12, Placement::StartingAtZero},
    {"bottom-up, below address 0", Bgra, 3, 4, -12, 36, 12, Placement::StartingBelowZero},
    {"bottom-up, on the last byte", R24c, 3, 4, -9, 27, 9, Placement::EndingOnTheLastByte},
    {"bottom-up, beyond", R32c, 2, 4, -9, 27, 9, Placement::EndingBeyond},
    {"bottom-up, the largest stride", Vuya, 1, 2, INT32_MIN + 1, k2To31 - 1, k2To31 - 1, Placement::Middle},

    // Frames about 2^31 and 2^32 bytes, which a 32-bit build can address in part or not at all.
    {"2^31 less a row", Uyvy, 8, 32767, 65536, 0, k2To31 - 65536, Placement::Low},
    {"2^31", Uyvy, 8, 32768, 65536, 0, k2To31, Placement::Low},
    {"2^32", Yvyu, 8, 65536, 65536, 0, k2To31 * 2, Placement::Low},
    {"planar, under 2^31", I420, 8, 21844, 65536, 0, 21844ull * 65536 + 2 * 10922ull * 32768, Placement::Low},
    {"planar, 2^31 with its chroma", Yv12, 8, 21846, 65536, 0, 21846ull * 65536 + 2 * 10923ull * 32768, Placement::Low},
    {"bottom-up, 2^31 below", Bgr3, 8, 32769, -65536, k2To31, 65536, Placement::Middle},
    {"the largest frame", Packed32, 1, INT32_MAX, INT32_MAX, 0, 4611686014132420609ull, Placement::Low},
    {"the largest planar frame", I420, 1, INT32_MAX, INT32_MAX, 0,
     4611686014132420609ull + 2 * 1073741823ull * 1073741823ull, Placement::Low},
};

// Only the addresses are compared, so the frames are never there.
TEST(FrameExtent, IsReadOnlyWhereItLiesInTheAddressSpace) {
    for (const Extent& frame : kExtents) {
        const std::uint64_t top = top_row_address(frame);
        const auto* const pixels = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(top));
        EXPECT_EQ(reads_within_extent(frame.source, pixels, frame.width, frame.height, frame.stride),
                  lies_in_the_address_space(frame, top))
            << frame.name << " at " << top;
    }
}

}  // namespace
}  // namespace trelvideo
