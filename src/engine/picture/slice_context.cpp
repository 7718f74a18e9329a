/*
 * Sets up what one slice keeps from picture to picture: its geometry in macroblocks, and a fixed
 * set of row workers that the rows take in turn.
 */
#include "engine/picture/slice_context.h"

#include <algorithm>

namespace trelvideo {

int row_worker_count(const EncoderSettings& settings, int processors, int row_count) {
    // With 8 processors and NumThreads 0 this wants 22 workers. A slice of 17 rows gets 17,
    // because dispatch_slice_rows starts one row for each worker at once, and none of those may
    // lie past the slice's end.
    const int wanted = settings.NumThreads > 0 ? settings.NumThreads : 3 * processors - 2;
    return std::min(wanted, row_count);
}

RowWorker::RowWorker(SliceContext& owner, const CodingContext& context)
    : encoder(context), slice(owner), coeff_stream(owner.mbs_per_row * kMaxMbCoefficients) {}

SliceContext::SliceContext(const CodingContext& context, const PicturePass& picture_pass, ThreadPool& pool,
                           SliceArea area)
    : params(context.params),
      pass(picture_pass),
      coding_pool(pool),
      mbs_per_column(params.sps.mb_adaptive_frame_field_flag ? 2 : 1),
      mbs_per_row(mbs_per_column * params.mb_geometry.width),
      row_count(area.row_count),
      first_mb(area.first_row * mbs_per_row),
      mb_count(row_count * mbs_per_row),
      entropy(params, mb_count),
      mb_bits(mb_count),
      progress(row_count) {
    const int workers = row_worker_count(params.settings, static_cast<int>(pool.workers.size()), row_count);
    for (int i = 0; i < workers; ++i) row_workers.emplace_back(*this, context);
}

}  // namespace trelvideo
