#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/reconstruction.h"
#include "support/session.h"
#include "support/settings.h"

// The video that the tests of the exports share.
namespace trelvideo::test {

inline constexpr int kWidth = 64;
inline constexpr int kHeight = 48;

// Picture types follow the pattern alone, whatever the content.
inline trelVideoSettings small_settings(int b_pictures = 0, BPictures structure = BPictures::Plain) {
    trelVideoSettings settings = fixed_qp_settings(TREL_PROFILE_HIGH, kWidth, kHeight);
    settings.scene_change_detection = 0;
    use_b_pictures(settings, b_pictures, structure);
    return settings;
}

inline Clip small_clip(int frames, Content content = Content::Motion) {
    return make_clip(content, kWidth, kHeight, frames);
}

// One session on `clip` in which the frames with the given numbers bring options.
inline Encoded encode_with_options(const trelVideoSettings& settings, const Clip& clip,
                                   std::map<std::size_t, Options> options) {
    Session session(settings);
    EXPECT_EQ(session.init(), TREL_OK);
    for (std::size_t i = 0; i < clip.size(); ++i) EXPECT_EQ(session.put(clip[i], options[i]), TREL_OK);
    EXPECT_EQ(session.done(), TREL_OK);
    return session.result();
}

}  // namespace trelvideo::test
