#include "colour/convert.h"

#include <gtest/gtest.h>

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

using Pixel = std::array<std::uint8_t, 4>;
using Block = std::array<Pixel, 4>;       // left and right of line a, then of line b
using BlockSamples = std::array<int, 6>;  // luma in that order, Cb, Cr

BlockSamples convert_block(const Block& block, ColourSourceCode source) {
    std::array<std::uint8_t, 6> out{};
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(&block);
    convert_colour({&out[0], &out[4], &out[5], pixels, 2, 1, 2, 2, 2 * sizeof(Pixel), true}, source, Planar420);
    return {out[0], out[1], out[2], out[3], out[4], out[5]};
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
    for (const auto& [bgr, full_range, studio_range] : kColours) {
        EXPECT_EQ(convert_block({bgr, bgr, bgr, bgr}, Bgra), uniform(full_range));
        EXPECT_EQ(convert_block({bgr, bgr, bgr, bgr}, R32c), uniform(studio_range));
    }
}

TEST_P(ConvertColour, GivesTheKnownValuesOfMixedBlocks) {
    constexpr Block kFourColours{{{10, 200, 30}, {250, 20, 90}, {60, 60, 200}, {128, 255, 0}}};
    EXPECT_EQ(convert_block(kFourColours, Bgra), (BlockSamples{126, 74, 103, 157, 126, 106}));
    EXPECT_EQ(convert_block(kFourColours, R32c), (BlockSamples{128, 67, 102, 164, 126, 102}));

    // The same pixel weighs differently on the two lines.
    EXPECT_EQ(convert_block({{{}, {3, 255, 255}, {}, {}}}, Bgra), (BlockSamples{16, 210, 16, 16, 100, 132}));
    EXPECT_EQ(convert_block({{{}, {}, {}, {3, 255, 255}}}, Bgra), (BlockSamples{16, 16, 16, 210, 100, 133}));

    // Averages of four round, and averages of two truncate.
    EXPECT_EQ(convert_block({{{1, 1, 5}, {2, 1, 6}, {2, 1, 7}, {2, 2, 8}}}, Vuya), (BlockSamples{5, 6, 7, 8, 1, 2}));
    EXPECT_EQ(convert_block({{{5, 1, 6, 255}, {}, {7, 2, 8, 254}, {}}}, Yuy2), (BlockSamples{5, 6, 7, 8, 1, 254}));
}

}  // namespace
}  // namespace trelvideo
