#pragma once

#include "engine/gop/dpb.h"

namespace trelvideo {

// Fills all reference lists and counts of the picture. List 0 holds the earlier pictures, nearest first; list 1 the
// later ones, nearest first, and then the earlier ones. Each is the start of the list that a decoder derives (H.264
// 8.2.4.2), except that P slices must state their order when B pictures serve as references.
void dpb_build_slice_lists(Dpb& dpb, CodingPicture& picture);

}  // namespace trelvideo
