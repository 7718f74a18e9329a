#pragma once

#include <cstdint>
#include <vector>

#include "support/frame.h"

namespace trelvideo::test {

enum class Content {
    Motion,     // a slow pan by fractions of a sample, with objects that move their own ways and leave the picture
    Texture,    // fine detail and hard edges beside smooth areas, drifting
    Fade,       // Motion, fading towards black over the clip
    Cut,        // Motion, with another scene from the middle frame (count / 2) on
    Interlace,  // fast objects before a still background, each field at its own instant, top field first
    Noise,      // every sample random
    Flat,       // one colour
    FullSwing,  // moving blocks of 0 and 255 in every plane
};

// Frames in display order.
using Clip = std::vector<Frame>;

// Frame `index` of a clip of `count`. Only integers are used, so every platform makes the same samples.
Frame make_frame(Content content, int width, int height, int index, int count, std::uint32_t seed = 1);

Clip make_clip(Content content, int width, int height, int count, std::uint32_t seed = 1);

}  // namespace trelvideo::test
