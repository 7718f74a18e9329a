#pragma once

#include <string>
#include <vector>

#include "support/session.h"

namespace trelvideo::test {

// A short stream at fixed QP, whose bytes must be the same on every target.
struct Sample {
    Encoded encode() const;

    std::string name;
    trelVideoSettings settings;
    Content content = Content::Motion;
    std::uint32_t fourcc = TREL_FOURCC_I420;
};

// Between them they use every picture structure, entropy coder, kernel level and input format, and each tool that
// computes in floating point.
std::vector<Sample> samples();

}  // namespace trelvideo::test
