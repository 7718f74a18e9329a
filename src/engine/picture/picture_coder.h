#pragma once

#include <deque>
#include <vector>

#include "engine/picture/access_unit.h"
#include "engine/picture/adaptive_quantisation.h"
#include "engine/picture/slice_context.h"
#include "engine/rate/rate_control_facade.h"
#include "macroblock/coding_context.h"
#include "macroblock/quant_tables.h"
#include "platform/thread_pool.h"

namespace trelvideo {

// Turns one picture at a time into an access unit. Only the picture thread calls, and no job is left on the coding
// pool when a call returns.
struct PictureCoder {
    // The context and the facade must outlive the coder.
    PictureCoder(const CodingContext& context, RateControlFacade& facade, int processors);

    const EncoderParams& params;
    RateControlFacade& rate_control;

    QuantTables quant_tables;
    AqMaps aq_maps;
    std::vector<MbInfo> mb_info;  // by address; every picture uses it again
    PicturePass pass;
    AccessUnit access_unit;

    // The last picture did not fit at any QP, and the B picture after it starts in forced mode.
    bool forced_mode = false;

    ThreadPool coding_pool;
    JobGroup jobs;
    std::deque<SliceContext> slices;
};

// Codes the picture into `access_unit` and reconstructs it in `recon`, at higher QPs until rate control admits its
// size. `host_item` is the host's user-data item to write, or null. Throws std::bad_alloc.
void encode_picture(PictureCoder& coder, CodingPicture& picture, DpbEntry& recon, const UserDataItem* host_item,
                    const DrainState& drain);

}  // namespace trelvideo
