#pragma once

#include <atomic>
#include <mutex>

namespace trelvideo {

// How far a row of macroblocks has come. The row's job publishes, and the job of the row below reads; seeing a count
// also makes visible all that was written for those columns.
//
// A row that has caught up with the row above waits without a thread: its job ends, and the row above starts another
// once it is well ahead again. The thread meanwhile codes some other row, so one slow row does not idle all the rest.
struct alignas(64) RowProgress {
    std::atomic<int> finished_columns = 0;

    std::mutex mutex;
    std::atomic<int> awaited_columns = 0;  // the count that the row below waits for, or 0; changes only under `mutex`
};

inline constexpr int kRowWaits = 0;

// How many columns, of macroblocks or pairs, a row of `width` may have by now under the row `upper`. When that would
// not include `column` the answer is kRowWaits, and the row belongs to whoever row_publish_progress tells to resume it.
int row_wait_for_upper(RowProgress& upper, int column, int width);

// Announces that `column` is finished. True when the caller must resume the waiting row below.
bool row_publish_progress(RowProgress& row, int column);

}  // namespace trelvideo
