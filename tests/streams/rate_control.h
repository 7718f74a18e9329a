#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "support/clip.h"
#include "support/cpb_checker.h"
#include "support/reconstruction.h"
#include "support/settings.h"

// What the tests of one pass and of two passes share.
namespace trelvideo::test::rate {

inline constexpr int kWidth = 96;
inline constexpr int kHeight = 128;  // the look-ahead sees nothing of much smaller pictures
inline constexpr int kBitRate = 768000;

// Short buffering periods, and a buffer of a quarter of a second that starts 60 percent full. At kBitRate even an intra
// field of noise fits into the time of one field, so no content has an excuse for breaking the buffer.
inline trelVideoSettings settings_for(int mode, int bit_rate = kBitRate) {
    trelVideoSettings settings = bit_rate_settings(TREL_PROFILE_HIGH, kWidth, kHeight, mode, bit_rate);
    settings.max_bit_rate = std::min(settings.max_bit_rate, bit_rate / 4 * 5);
    use_b_pictures(settings, 2);
    settings.idr_interval = 12;
    settings.bit_rate_buffer_size = bit_rate / 8 / 4;
    settings.vbv_buffer_fullness = 40;
    return repaired(settings);
}

// Each scene is a content and its number of frames.
inline Clip scenes(std::initializer_list<std::pair<Content, int>> list, int width = kWidth, int height = kHeight) {
    Clip clip;
    for (const auto& [content, frames] : list) {
        for (Frame& frame : make_clip(content, width, height, frames)) clip.push_back(std::move(frame));
    }
    return clip;
}

// Fills the buffer, then drains it, then lets it recover.
inline Clip easy_then_hard() {
    return scenes({{Content::Flat, 18}, {Content::Interlace, 8}, {Content::Noise, 12}, {Content::Motion, 9}});
}

inline ::testing::AssertionResult conforms(const Encoded& encoded) {
    const ::testing::AssertionResult fits = fits_the_buffer(encoded);
    return fits ? decodes_to_reconstruction(encoded) : fits;
}

}  // namespace trelvideo::test::rate
