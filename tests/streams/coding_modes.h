#pragma once

#include <array>
#include <ostream>

#include "support/settings.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {

// A picture structure with an entropy coder. Each has its own neighbour rules and syntax, so every tool is tried
// under all six.
struct CodingMode {
    const char* name;
    int interlace_mode;
    int entropy_coding_mode;

    // High profile at fixed QP, with two B pictures between anchors.
    trelVideoSettings settings(int width, int height, int qp = 26) const {
        trelVideoSettings result = fixed_qp_settings(TREL_PROFILE_HIGH, width, height, qp);
        result.interlace_mode = interlace_mode;
        result.entropy_coding_mode = entropy_coding_mode;
        use_b_pictures(result, 2);
        return result;
    }

    friend void PrintTo(const CodingMode& mode, std::ostream* out) { *out << mode.name; }
};

inline constexpr std::array<CodingMode, 6> kCodingModes = {{
    {"FramesCavlc", TREL_INTERLACE_PROGRESSIVE, TREL_ENTROPY_CAVLC},
    {"FramesCabac", TREL_INTERLACE_PROGRESSIVE, TREL_ENTROPY_CABAC},
    {"FieldsCavlc", TREL_INTERLACE_FIELDS, TREL_ENTROPY_CAVLC},
    {"FieldsCabac", TREL_INTERLACE_FIELDS, TREL_ENTROPY_CABAC},
    {"MbaffCavlc", TREL_INTERLACE_MBAFF, TREL_ENTROPY_CAVLC},
    {"MbaffCabac", TREL_INTERLACE_MBAFF, TREL_ENTROPY_CABAC},
}};

}  // namespace trelvideo::test
