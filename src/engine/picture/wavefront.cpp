#include "engine/picture/wavefront.h"

#include <algorithm>
#include <thread>

namespace trelvideo {
namespace {

// A row that has to sleep lets the row above gain this many spare columns, or it would sleep again at once.
constexpr int kLeadAfterSleep = 2;

// The row above is usually a fraction of a macroblock short, far less than a sleep and a wake-up take.
constexpr int kYieldsBeforeSleep = 200;

// A macroblock reads the records, vectors and unfiltered samples of its upper and upper-right neighbours, and
// deblocking it changes samples that the upper-right neighbour's left edge has to filter first.
int columns_needed_above(int column, int width) {
    return std::min(column + 2, width);
}

void sleep_until(RowProgress& upper, int columns) {
    std::unique_lock lock(upper.mutex);
    upper.awaited_columns = columns;
    upper.advanced.wait(lock, [&] { return upper.finished_columns >= columns; });
    upper.awaited_columns = 0;
}

}  // namespace

void row_wait_for_upper(RowProgress& upper, int column, int width) {
    const int needed = columns_needed_above(column, width);
    for (int attempt = 0; attempt < kYieldsBeforeSleep; ++attempt) {
        if (upper.finished_columns >= needed) return;
        std::this_thread::yield();
    }
    sleep_until(upper, columns_needed_above(column + kLeadAfterSleep, width));
}

// Both sides store their count before they load the other's, so at least one sees the other and no wake-up is lost.
void row_publish_progress(RowProgress& row, int column) {
    row.finished_columns = column + 1;
    if (row.awaited_columns != column + 1) return;
    const std::lock_guard lock(row.mutex);
    row.advanced.notify_one();
}

}  // namespace trelvideo
