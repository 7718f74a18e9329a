#pragma once

#include "core/coding_picture.h"
#include "core/dpb_entry.h"
#include "core/picture_type.h"
#include "core/slice_header.h"

namespace trelvideo {

struct CabacContexts;
struct QuantTables;

// What macroblock coding reads of a slice. It stays in place and unchanged while the slice's rows are coded.
struct MbSlice {
    SliceType slice_type = SliceType::I;
    int qp = 0;
    bool forced = false;  // take the fewest bits without weighing any alternative
    int first_mb = 0;     // an address; under MBAFF that of a top macroblock
    const CodingPicture* picture = nullptr;
    DpbEntry* recon = nullptr;
    const QuantTables* quant_tables = nullptr;
    const SliceHeader* header = nullptr;

    // The states at the start of the slice data; only mb_encoder_begin_slice reads them.
    const CabacContexts* contexts = nullptr;
};

}  // namespace trelvideo
