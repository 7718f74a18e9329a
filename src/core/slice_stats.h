#pragma once

#include <algorithm>

#include "core/encoder_settings.h"

namespace trelvideo {

// What the macroblock writers count over one run of a slice; summed, over a picture.
struct SliceStats {
    int residual_bits = 0;
    int header_bits = 0;
    int intra_mbs = 0;
    int inter_coded_mbs = 0;    // with residual
    int inter_uncoded_mbs = 0;  // without; skipped ones included
    int min_qp = kMaxQp;
    int max_qp = 0;
    int qp_sum = 0;

    SliceStats& operator+=(const SliceStats& other) {
        residual_bits += other.residual_bits;
        header_bits += other.header_bits;
        intra_mbs += other.intra_mbs;
        inter_coded_mbs += other.inter_coded_mbs;
        inter_uncoded_mbs += other.inter_uncoded_mbs;
        min_qp = std::min(min_qp, other.min_qp);
        max_qp = std::max(max_qp, other.max_qp);
        qp_sum += other.qp_sum;
        return *this;
    }
};

}  // namespace trelvideo
