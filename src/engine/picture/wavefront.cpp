#include "engine/picture/wavefront.h"

#include <algorithm>

namespace trelvideo {
namespace {

// A waiting row lets the row above gain this many spare columns, or it would have to wait again at once.
constexpr int kLeadAfterWaiting = 2;

// A macroblock reads the records, vectors and unfiltered samples of its upper and upper-right neighbours, and
// deblocking it changes samples that the upper-right neighbour's left edge has to filter first.
int columns_needed_above(int column, int width) {
    return std::min(column + 2, width);
}

}  // namespace

// Both sides store their count before they load the other's, so at least one sees the other and no row is forgotten.
bool row_wait_for_upper(RowProgress& upper, int column, int width) {
    if (upper.finished_columns >= columns_needed_above(column, width)) return false;

    const std::lock_guard lock(upper.mutex);
    upper.awaited_columns = columns_needed_above(column + kLeadAfterWaiting, width);
    if (upper.finished_columns < upper.awaited_columns) return true;
    upper.awaited_columns = 0;
    return false;
}

bool row_publish_progress(RowProgress& row, int column) {
    int finished = column + 1;
    row.finished_columns = finished;
    if (row.awaited_columns != finished) return false;

    const std::lock_guard lock(row.mutex);
    return row.awaited_columns.compare_exchange_strong(finished, 0);
}

}  // namespace trelvideo
