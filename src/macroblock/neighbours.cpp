#include "macroblock/neighbours.h"

namespace trelvideo {
namespace {

// Goes by addresses alone, since the records of other slices are being written.
MbFlags availability_flags(const MbEncoder& mb) {
    const int width = mb.params.mb_geometry.width;
    const int earlier = (mb.cur_mbinfo->address - mb.slice->first_mb) >> mb.mbaff;  // macroblocks or pairs of the slice
    const int column = mb.position.luma_x / kMbSize;
    MbFlags flags = 0;
    if (column > 0 && earlier >= 1) flags |= kMbLeftAvailable;
    if (earlier >= width) flags |= kMbTopAvailable;
    if (column < width - 1 && earlier >= width - 1) flags |= kMbTopRightAvailable;
    if (column > 0 && earlier >= width + 1) flags |= kMbTopLeftAvailable;
    return flags;
}

// The macroblock, or under MBAFF the top of the pair, in this row or the one above that holds column `x`. Null when it
// is not available.
const MbInfo* adjacent_mb(const MbEncoder& mb, int x, bool above) {
    const MbInfo* own = mb.cur_mbinfo - mb.position.pair_bottom;
    const int step = mb.mbaff ? 2 : 1;
    const int row_offset = above ? step * mb.params.mb_geometry.width : 0;
    const auto if_available = [&](MbFlags flag, int offset) { return mb.mb_flags & flag ? own + offset : nullptr; };
    if (x < 0) return if_available(above ? kMbTopLeftAvailable : kMbLeftAvailable, -row_offset - step);
    if (x >= kMbSize) return above ? if_available(kMbTopRightAvailable, step - row_offset) : nullptr;
    return above ? if_available(kMbTopAvailable, -row_offset) : own;
}

NeighbourRef block_at(const MbInfo* record, int x, int y) {
    return {record, static_cast<std::uint8_t>((x >> 2) & 3), static_cast<std::uint8_t>((y >> 2) & 3)};
}

// H.264 Table 6-4 comes to this: turn the location into a frame line of its pair, and find that line in the neighbour.
NeighbourRef locate_in_pairs(const MbEncoder& mb, int x, int y) {
    const int bottom = mb.position.pair_bottom;
    const int line = mb.field_mb ? 2 * y + bottom : y + kMbSize * bottom;
    const MbInfo* pair = adjacent_mb(mb, x, line < 0);
    if (pair == nullptr) return {};
    if (pair->flags & kMbField) return block_at(pair + (line & 1), x, line >> 1);
    return block_at(pair + ((line >> 4) & 1), x, line);
}

}  // namespace

void mb_neighbours_derive(MbEncoder& mb) {
    MbInfo& record = *mb.cur_mbinfo;
    mb.mb_flags = (mb.field_mb ? kMbField : 0) | availability_flags(mb);
    record.flags = mb.mb_flags;

    mb.neighbours = {mb_neighbour_locate(mb, -1, 0), mb_neighbour_locate(mb, 0, -1),
                     mb_neighbour_locate(mb, kMbSize, -1), mb_neighbour_locate(mb, -1, -1)};
    record.left_mb = mb.neighbours.nb_a.mb;
    record.top_mb = mb.neighbours.nb_b.mb;
}

NeighbourRef mb_neighbour_locate(const MbEncoder& mb, int x, int y) {
    return mb.mbaff ? locate_in_pairs(mb, x, y) : block_at(adjacent_mb(mb, x, y < 0), x, y);
}

bool mbaff_inferred_field_flag(const MbEncoder& mb) {
    const MbInfo* pair = adjacent_mb(mb, -1, false);
    if (pair == nullptr) pair = adjacent_mb(mb, 0, true);
    return pair != nullptr && (pair->flags & kMbField) != 0;
}

}  // namespace trelvideo
