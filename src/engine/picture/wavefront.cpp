#include "engine/picture/wavefront.h"

#include <algorithm>

namespace trelvideo {
namespace {

// A waiting row lets the row above get this far ahead, or it would have to wait again at once.
constexpr int kLeadAfterWaiting = 4;

// A macroblock reads the records, vectors and unfiltered samples of its upper and upper-right neighbours, and
// deblocking it changes samples that the upper-right neighbour's left edge has to filter first.
int columns_allowed_below(int finished_above, int width) {
    return finished_above == width ? width : finished_above - 1;
}

}  // namespace

// Both sides store their count before they load the other's, so at least one sees the other and no row is forgotten.
int row_wait_for_upper(RowProgress& upper, int column, int width) {
    if (const int allowed = columns_allowed_below(upper.finished_columns, width); allowed > column) return allowed;

    const std::lock_guard lock(upper.mutex);
    upper.awaited_columns = std::min(column + kLeadAfterWaiting, width);
    if (upper.finished_columns < upper.awaited_columns) return kRowWaits;
    upper.awaited_columns = 0;
    return columns_allowed_below(upper.finished_columns, width);
}

bool row_publish_progress(RowProgress& row, int column) {
    int finished = column + 1;
    row.finished_columns = finished;
    if (row.awaited_columns != finished) return false;

    const std::lock_guard lock(row.mutex);
    return row.awaited_columns.compare_exchange_strong(finished, 0);
}

}  // namespace trelvideo
