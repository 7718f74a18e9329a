/*
 * Checks the preview converters for four packed formats against plain models that compute one
 * pixel at a time. check_against_model lets a model fill a copy of the random destination and
 * compares both buffers whole, so a stray write fails as surely as a wrong colour. Two further
 * tests cover sizes that leave nothing to convert, and colours whose results are written out and
 * so do not depend on the models.
 */
#include "colour/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "colour/guarded_plane.h"
#include "core/arithmetic.h"
#include "support/x87_state.h"

namespace trelvideo {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

struct Sample {
    std::uint8_t y;
    std::uint8_t cb;
    std::uint8_t cr;
};

// Works in steps of 1/32 and rounds down at each shift, so the order of operations is part of the
// expected result. For y = 235, 128 * 219 * 19079 >> 16 is 8160, plus 16 for rounding is 8176, and
// >> 5 gives 255.
Pixel model_bgra(Sample sample, int) {
    const auto scaled = [](int value, int factor) { return (128 * value * factor) >> 16; };
    const int luma = scaled(sample.y - 16, 19079) + 16;
    const int u = sample.cb - 128;
    const int v = sample.cr - 128;
    // Doubling after the shift differs from doubling the factor: u = 112 gives 2 * 3614 = 7228
    // here, but scaled(u, 33050) would be 7229.
    return {clip_sample((luma + 2 * scaled(u, 16525)) >> 5),
            clip_sample((luma + ((scaled(v, -26639) - scaled(u, 12836)) >> 1)) >> 5),
            clip_sample((luma + scaled(v, 26150)) >> 5), 255};
}

// A pixel carries its own luma and half of a chroma pair, Cb at even x and Cr at odd x. The last
// two bytes are not compared, as pixel_bytes is 2.
Pixel model_yuy2(Sample sample, int x) {
    return {std::clamp<std::uint8_t>(sample.y, 16, 235),
            std::clamp<std::uint8_t>(x % 2 ? sample.cr : sample.cb, 16, 240)};
}

Pixel model_uyvy(Sample sample, int x) {
    const Pixel yuy2 = model_yuy2(sample, x);
    return {yuy2[1], yuy2[0]};
}

struct Format {
    const char* name;
    decltype(&preview_to_bgra) convert;
    int pixel_bytes;
    Pixel (*model)(Sample sample, int x);
};

constexpr Format kFormats[] = {
    {"YUY2", preview_to_yuy2, 2, model_yuy2},
    {"UYVY", preview_to_uyvy, 2, model_uyvy},
    {"BGR3", preview_to_bgr3, 3, model_bgra},
    {"BGRA", preview_to_bgra, 4, model_bgra},
};

void check_against_model(const Format& format, int width, int height, int direction) {
    SCOPED_TRACE(testing::Message() << format.name << ", " << width << "x" << height << ", direction " << direction);
    const Stride stride = width + 3;
    const GuardedPlane luma(width, height, stride, 0);
    const GuardedPlane cb((width + 1) / 2, height / 2, stride / 2, 0);
    const GuardedPlane cr((width + 1) / 2, height / 2, stride / 2, 0);
    const Stride dst_stride = direction * (width * format.pixel_bytes + 5);
    GuardedPlane actual(width * format.pixel_bytes, height, dst_stride, 67);
    // Copied before either side writes, so that the guards and the five bytes between rows must
    // come out unchanged.
    GuardedPlane expected = actual;

    // An odd last row has no chroma row and must stay untouched: height 5 yields four rows, height
    // 1 none.
    for (int y = 0; y < height / 2 * 2; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel pixel = format.model({luma.row(y)[x], cb.row(y / 2)[x / 2], cr.row(y / 2)[x / 2]}, x);
            std::copy_n(pixel.begin(), format.pixel_bytes, expected.row(y) + x * format.pixel_bytes);
        }
    }
    format.convert(actual.row(0), dst_stride, {luma.row(0), {cb.row(0), cr.row(0)}, stride}, width, height);
    ASSERT_EQ(x87_tag_word(), kX87RegistersEmpty);
    ASSERT_EQ(actual.bytes(), expected.bytes());
}

TEST(Preview, WritesExactlyWhatTheModelWrites) {
    for (const Format& format : kFormats) {
        for (int width : test_widths()) {
            for (int height : {1, 2, 5, 6}) {
                for (int direction : {1, -1}) {
                    ASSERT_NO_FATAL_FAILURE(check_against_model(format, width, height, direction));
                }
            }
        }
    }
}

TEST(Preview, TouchesNothingWithoutAPositiveSize) {
    for (const Format& format : kFormats) {
        for (const auto& [width, height] : {std::array{0, 8}, {-32, 8}, {32, 0}, {32, -8}}) {
            // With null pointers, any access to a sample or pixel would crash.
            format.convert(nullptr, 0, {}, width, height);
            EXPECT_EQ(x87_tag_word(), kX87RegistersEmpty);
        }
    }
}

TEST(Preview, GivesTheKnownColours) {
    struct Colour {
        Sample sample;
        Pixel bgra;
    };
    constexpr Colour kColours[] = {
        {{16, 128, 128}, {0, 0, 0, 255}},        {{235, 128, 128}, {255, 255, 255, 255}},
        {{126, 128, 128}, {128, 128, 128, 255}}, {{128, 128, 128}, {130, 130, 130, 255}},
        {{81, 90, 240}, {0, 0, 254, 255}},       {{145, 54, 34}, {1, 255, 0, 255}},
        {{41, 240, 110}, {255, 0, 0, 255}},      {{0, 0, 0}, {0, 136, 0, 255}},
        {{255, 255, 255}, {255, 125, 255, 255}},
    };
    for (const auto& [sample, bgra] : kColours) {
        Pixel pixel{};
        // Strides of zero lay both rows on the same samples and the same pixel; a single row would
        // not be converted.
        preview_to_bgra(pixel.data(), 0, {&sample.y, {&sample.cb, &sample.cr}, 0}, 1, 2);
        EXPECT_EQ(pixel, bgra);
    }

    // The packed formats limit luma to 16..235 and chroma to 16..240.
    constexpr std::array<std::uint8_t, 2> kLuma{5, 250};
    constexpr std::uint8_t kCbSample = 0;
    constexpr std::uint8_t kCrSample = 255;
    const PreviewSource pair{kLuma.data(), {&kCbSample, &kCrSample}, 0};
    Pixel yuy2{};
    preview_to_yuy2(yuy2.data(), 0, pair, 2, 2);
    EXPECT_EQ(yuy2, (Pixel{16, 16, 235, 240}));
    Pixel uyvy{};
    preview_to_uyvy(uyvy.data(), 0, pair, 2, 2);
    EXPECT_EQ(uyvy, (Pixel{16, 16, 240, 235}));
}

}  // namespace
}  // namespace trelvideo
