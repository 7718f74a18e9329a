#pragma once

#include <vector>

#include "core/input_picture.h"
#include "core/mb_info.h"
#include "macroblock/coding_context.h"
#include "macroblock/motion/motion_search.h"

namespace trelvideo {

// A quick comparison of each frame's top field with that of the frame before, for the choice of picture types and for
// rate control.
struct Lookahead {
    explicit Lookahead(const CodingContext& context);

    const EncoderParams& params;
    PaddedPlane weighted_ref;              // the previous frame with the estimated fade applied
    std::vector<MotionVector> mb_vectors;  // in whole samples, per macroblock of a field
    MotionSearchContext motion_search;
};

// Sets the costs and the hint of `picture`, and may revise the hint of `previous`, which is null for a first frame.
void lookahead_analyse(Lookahead& lookahead, InputPicture& picture, InputPicture* previous);

}  // namespace trelvideo
