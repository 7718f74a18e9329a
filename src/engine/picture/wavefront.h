#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace trelvideo {

// How far a row of macroblocks has come. The row's job publishes; the job of the row below reads and waits. Seeing a
// count also makes visible all that was written for those columns.
struct alignas(64) RowProgress {
    std::atomic<int> finished_columns = 0;

    // The count for which the row below sleeps, or 0. It changes only under `mutex`.
    std::atomic<int> awaited_columns = 0;
    std::mutex mutex;
    std::condition_variable advanced;
};

// Returns when the macroblock (or pair) in `column` of a row of `width` may be coded under the row `upper`.
void row_wait_for_upper(RowProgress& upper, int column, int width);

// Announces that `column` is finished.
void row_publish_progress(RowProgress& row, int column);

}  // namespace trelvideo
