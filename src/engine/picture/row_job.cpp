#include "engine/picture/row_job.h"

#include <optional>

#include "kernels/cpu.h"
#include "macroblock/mb_coding.h"
#include "platform/thread_priority.h"

namespace trelvideo {
namespace {

void code_macroblock(RowWorker& worker, int address, bool field_mb) {
    MbInfo& mb = mb_code(worker.encoder, address, field_mb);
    if (!worker.slice.deblock_inline) return;

    const DeblockParams& params = worker.slice.pass.deblock_params;
    deblock_mb_strengths(mb, params);
    deblock_filter_luma(params, mb);
    deblock_filter_chroma(params, mb);
}

void mb_code_frame(RowWorker& worker, int address) {
    code_macroblock(worker, address, worker.slice.header.field_pic_flag);
}

// Returns whether the pair became a field pair.
bool mb_code_mbaff(RowWorker& worker, int top_address, bool previous_was_field) {
    const bool field = mb_pair_field_decision(worker.encoder, top_address, previous_was_field);
    code_macroblock(worker, top_address, field);
    code_macroblock(worker, top_address + 1, field);
    return field;
}

}  // namespace

void mb_row_job(RowWorker& worker) {
    SliceContext& slice = worker.slice;
    const int row = worker.row;
    const int width = slice.params.mb_geometry.width;
    RowProgress* const upper = row > 0 ? &slice.progress[row - 1] : nullptr;

    // The topmost unfinished row holds up all others.
    std::optional<RaisedPriority> priority;
    bool field_pair = true;
    for (int column = 0; column < width; ++column) {
        if (!priority && (!upper || upper->finished_columns == width)) priority.emplace();
        if (upper) row_wait_for_upper(*upper, column, width);

        mb_set_qp(worker.encoder, qp_map_entry(slice, row, column));
        const int address = row_first_mb(slice, row) + column * slice.mbs_per_column;
        if (slice.params.sps.mb_adaptive_frame_field_flag) {
            field_pair = mb_code_mbaff(worker, address, field_pair);
        } else {
            mb_code_frame(worker, address);
        }
        row_publish_progress(slice.progress[row], column);
    }
    simd_state_reset();
}

}  // namespace trelvideo
