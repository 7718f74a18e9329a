/*
 * Codes a slice's macroblock rows as jobs that follow one another in a staggered front. A row
 * codes as many columns as the row above permits, and when it has to wait its job ends instead of
 * blocking a thread. The row above submits it again once it has published enough progress.
 * start_row prepares a row and submits it if it can begin at once.
 */
#include "engine/picture/row_job.h"

#include <algorithm>

#include "kernels/cpu.h"
#include "macroblock/mb_coding.h"
#include "platform/thread_priority.h"

namespace trelvideo {
namespace {

// Where the slice deblocks inline, the macroblock is filtered as soon as it is coded, strengths
// first because the filters use them.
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
    // Both macroblocks of a pair share one decision, and it becomes the previous decision for the
    // next pair in the row.
    const bool field = mb_pair_field_decision(worker.encoder, top_address, previous_was_field);
    code_macroblock(worker, top_address, field);
    code_macroblock(worker, top_address + 1, field);
    return field;
}

void code_column(RowWorker& worker, int column) {
    const SliceContext& slice = worker.slice;
    // With two macroblocks to a column, column 5 starts 10 addresses after the row's first.
    const int address = row_first_mb(slice, worker.row) + column * slice.mbs_per_column;
    mb_set_qp(worker.encoder, qp_map_entry(slice, worker.row, column));
    if (slice.params.sps.mb_adaptive_frame_field_flag) {
        worker.field_pair = mb_code_mbaff(worker, address, worker.field_pair);
    } else {
        mb_code_frame(worker, address);
    }
}

int columns_free_to_code(SliceContext& slice, int row, int column) {
    const int width = slice.params.mb_geometry.width;
    // The first row of a slice waits for no other, so all its columns are free.
    return row == 0 ? width : row_wait_for_upper(slice.progress[row - 1], column, width);
}

void mb_row_job(RowWorker& worker);

void submit_row_job(SliceContext& slice, int row) {
    thread_pool_submit(slice.coding_pool, make_job<mb_row_job>(worker_of_row(slice, row), &slice));
}

// Goes on from the row's first unfinished column. False when the row has to wait; another thread may then have it.
bool code_columns(RowWorker& worker) {
    SliceContext& slice = worker.slice;
    const int row = worker.row;
    const int width = slice.params.mb_geometry.width;
    PriorityBoost priority;
    // Starts from the published progress, so a resumed job continues where the previous one
    // stopped.
    for (int column = slice.progress[row].finished_columns; column < width;) {
        const int end = columns_free_to_code(slice, row, column);
        if (end == kRowWaits) return false;
        if (end == width) priority.raise();  // the topmost unfinished row holds up all others
        for (; column < end; ++column) {
            code_column(worker, column);
            // Progress is published after the column is coded, and a true result means that the
            // row below was waiting and has to be submitted here.
            if (row_publish_progress(slice.progress[row], column)) submit_row_job(slice, row + 1);
        }
    }
    return true;
}

void mb_row_job(RowWorker& worker) {
    // Set when the whole row is finished and not when it pauses. The worker is not touched again
    // afterwards.
    if (code_columns(worker)) worker.done.set();
    simd_state_reset();
}

}  // namespace

void start_row(SliceContext& slice, int row) {
    RowWorker& worker = worker_of_row(slice, row);
    // Row 0 has no row above and is given its own worker instead.
    RowWorker& upper = worker_of_row(slice, std::max(row - 1, 0));
    worker.row = row;
    worker.field_pair = true;
    worker.done.reset();
    mb_encoder_begin_row(worker.encoder, upper.encoder, worker.coeff_stream.data());
    // This comes last, as another thread may run the row from here on. If the row has to wait, the
    // row above submits it later.
    if (columns_free_to_code(slice, row, 0) != kRowWaits) submit_row_job(slice, row);
}

}  // namespace trelvideo
