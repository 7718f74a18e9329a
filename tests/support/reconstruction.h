#pragma once

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "support/session.h"

namespace trelvideo::test {

// Whether ffmpeg decodes the stream, without complaint, to exactly the previews. A failure names the first frame, plane
// and macroblock that differ. A stream without parameter sets gets those of trelVideoGetParSets, and without
// calc_quality only the reference pictures are compared, since the others were not deblocked.
::testing::AssertionResult decodes_to_reconstruction(const Encoded& encoded);

// The same for each of many streams, and much faster than one by one.
std::vector<::testing::AssertionResult> each_decodes_to_reconstruction(std::span<const Encoded> batch);

}  // namespace trelvideo::test
