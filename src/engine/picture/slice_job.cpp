#include "engine/picture/slice_job.h"

#include <algorithm>
#include <span>

#include "bitstream/slice_header_writer.h"
#include "engine/picture/row_job.h"
#include "engine/picture/slice_header_fields.h"
#include "kernels/cpu.h"

namespace trelvideo {
namespace {

// Inline deblocking needs the slice above, which is still being coded, unless the filter stays inside slices. And a
// macroblock without mb_qp_delta inherits the running QP (H.264 7.4.5), which is known only after entropy coding, so
// a slice whose QP varies is deblocked afterwards too.
bool can_deblock_inline(const SliceContext& slice) {
    const bool only_slice = slice.mb_count == slice.params.picture_mb_count();
    if (!only_slice && slice.params.settings.DeblockMode == kDeblockAcrossSlices) return false;
    const std::span qps(slice.pass.qp_map + slice.first_mb, slice.mb_count);
    return std::ranges::all_of(qps, [&](int qp) { return qp == slice.pass.qp; });
}

void slice_writer_setup(SliceContext& slice) {
    const PicturePass& pass = slice.pass;
    fill_slice_header_fields(slice.header, slice.params, *pass.picture, slice.first_mb, pass.qp);
    write_slice_header(slice.entropy.writer, slice.header, pass.nal_unit_type, pass.nal_ref_idc);
    slice_entropy_begin(slice.entropy, slice.header.slice_type, pass.qp);
}

void bind_row_workers(SliceContext& slice) {
    const PicturePass& pass = slice.pass;
    slice.deblock_inline = pass.deblock && can_deblock_inline(slice);
    slice.mb_slice = {.slice_type = slice.header.slice_type,
                      .qp = pass.qp,
                      .forced = pass.forced,
                      .first_mb = slice.first_mb,
                      .picture = pass.picture,
                      .recon = pass.recon,
                      .quant_tables = pass.quant_tables,
                      .header = &slice.header,
                      .contexts = &slice.entropy.contexts};
    for (RowWorker& worker : slice.row_workers) mb_encoder_begin_slice(worker.encoder, slice.mb_slice);
    for (RowProgress& row : slice.progress) row.finished_columns = 0;
}

// The slice's thread codes queued rows itself, because every other thread of the pool may be a waiting slice too. A row
// that is queued after it has gone to sleep comes from a thread that runs this slice's rows, and that prefers them.
void wait_for_row(SliceContext& slice, const RowWorker& worker) {
    thread_pool_help_until(slice.coding_pool, &slice, worker.done);
}

RefStructure ref_structure_of(const MbInfo& mb, bool mbaff) {
    if (!(mb.flags & kMbField)) return kFrameRefs;
    return mbaff && mb.address % 2 != 0 ? kBottomFieldRefs : kFieldRefs;
}

void entropy_code_row(SliceContext& slice, const RowWorker& worker) {
    const CodingPicture& picture = *slice.pass.picture;
    const bool mbaff = slice.params.sps.mb_adaptive_frame_field_flag;
    const int last_address = slice.first_mb + slice.mb_count - 1;
    slice.entropy.syntax.coef = worker.coeff_stream.data();
    for (MbInfo& mb : std::span(picture.mb_info + row_first_mb(slice, worker.row), slice.mbs_per_row)) {
        const PerList<int>& ref_count = picture.ref_count[ref_structure_of(mb, mbaff)];
        slice.mb_bits[mb.address - slice.first_mb] =
            entropy_put_mb(slice.entropy, mb, ref_count, mb.address == last_address);
    }
}

// A worker takes its next row as soon as its last one has been entropy coded, which happens strictly in row order.
void dispatch_slice_rows(SliceContext& slice) {
    const int workers = static_cast<int>(slice.row_workers.size());
    for (int row = 0; row < workers; ++row) start_row(slice, row);
    for (int row = 0; row < slice.row_count; ++row) {
        const RowWorker& worker = worker_of_row(slice, row);
        wait_for_row(slice, worker);
        entropy_code_row(slice, worker);
        if (row + workers < slice.row_count) start_row(slice, row + workers);
    }
}

// H.264 A.3.1 and E.2.1.
int mb_bit_limit(const SequenceParams& sps) {
    return (sps.raw_mb_bits() + 128) / std::max(sps.vui.max_bits_per_mb_denom, 1);
}

int qp_step_for_oversized_mb(int bits, int limit) {
    if (bits > 9 * limit / 8) return 8;
    return bits > 33 * limit / 32 ? 3 : 1;
}

// Returns whether any QP could be raised. Under MBAFF the larger macroblock of a pair decides.
bool raise_qp_of_oversized_mbs(SliceContext& slice) {
    const int limit = mb_bit_limit(slice.params.sps);
    bool raised = false;
    for (int i = 0; i < slice.mb_count; i += slice.mbs_per_column) {
        const int bits = std::max(slice.mb_bits[i], slice.mb_bits[i + slice.mbs_per_column - 1]);
        if (bits <= limit) continue;
        std::int8_t& qp = qp_map_entry(slice, i / slice.mbs_per_row, i % slice.mbs_per_row / slice.mbs_per_column);
        raised |= qp < kMaxQp;
        qp = static_cast<std::int8_t>(std::min(qp + qp_step_for_oversized_mb(bits, limit), kMaxQp));
    }
    return raised;
}

}  // namespace

void slice_job(SliceContext& slice) {
    do {
        slice_writer_setup(slice);
        bind_row_workers(slice);
        dispatch_slice_rows(slice);
    } while (raise_qp_of_oversized_mbs(slice));
    slice_entropy_end(slice.entropy);
    simd_state_reset();
}

}  // namespace trelvideo
