/*
 * Predicts motion vectors from the motion of neighbouring blocks, and derives from them the motion
 * that skipped and spatially direct macroblocks imply. Neighbours are located first, then their
 * motion is converted to the units of the current macroblock, and the predictions go into
 * `mvp_table` in the shared encoder state. The skip and direct functions read that table back, so
 * it must still hold the whole macroblock's predictions when they run.
 */
#include "macroblock/motion/mv_prediction.h"

#include <algorithm>
#include <cstdlib>

#include "macroblock/neighbours.h"

namespace trelvideo {
namespace {

// The neighbours of a partition, with D in the place of a missing C.
template <class T>
struct Around {
    T a;
    T b;
    T c;
};

Around<NeighbourRef> mb_neighbours(const MbEncoder& mb) {
    const MbNeighbours& neighbours = mb.neighbours;
    return {neighbours.nb_a, neighbours.nb_b, neighbours.nb_c.available() ? neighbours.nb_c : neighbours.nb_d};
}

// For the lower right 8x8 block, C is sought at (16, 7). If nothing is available there, D at (7,
// 7) takes its place.
Around<NeighbourRef> partition_neighbours(const MbEncoder& mb, const PartitionBlock& block) {
    if (block.size() == kSizeWhole) return mb_neighbours(mb);
    const int x = block.x();
    const int y = block.y();
    const NeighbourRef c = mb_neighbour_locate(mb, x + block.width(), y - 1);
    return {mb_neighbour_locate(mb, x - 1, y), mb_neighbour_locate(mb, x, y - 1),
            c.available() ? c : mb_neighbour_locate(mb, x - 1, y - 1)};
}

// A neighbour's motion in the frame or field units of the current macroblock (H.264 8.4.1.3.2).
Motion neighbour_motion(const MbEncoder& mb, const NeighbourRef& neighbour, int list) {
    if (!neighbour.available()) return {};
    const Motion& motion = neighbour.mb->motion[list][neighbour.quarter()];
    // A missing reference has to leave here unscaled: -1 / 2 is 0, which would pass for a real
    // reference.
    if (((neighbour.mb->flags ^ mb.mb_flags) & kMbField) == 0 || motion.ref < 0) return motion;
    // Frame reference 1 with a vertical component of 6 becomes field reference 2 with 3. The other
    // way, field references 2 and 3 both become frame reference 1.
    if (mb.field_mb) return {make_vector(motion.mv.x, motion.mv.y / 2), static_cast<std::int8_t>(motion.ref * 2)};
    return {make_vector(motion.mv.x, motion.mv.y * 2), static_cast<std::int8_t>(motion.ref / 2)};
}

Around<Motion> motion_around(const MbEncoder& mb, const Around<NeighbourRef>& neighbours, int list) {
    const Motion a = neighbour_motion(mb, neighbours.a, list);
    // Three equal entries make the median A's own vector, whatever its reference.
    if (!neighbours.b.available() && !neighbours.c.available()) return {a, a, a};
    return {a, neighbour_motion(mb, neighbours.b, list), neighbour_motion(mb, neighbours.c, list)};
}

int median(int a, int b, int c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The neighbour whose vector a 16x8 or 8x16 partition takes if their references agree.
const Motion& directional_neighbour(const Around<Motion>& around, const PartitionBlock& block) {
    if (block.w8 == 2) return block.y8 == 0 ? around.b : around.a;
    return block.x8 == 0 ? around.a : around.c;
}

bool admissible(const MbEncoder& mb, MotionVector mv) {
    return mb.me.search.window.holds(mv.x / 4, mv.y / 4, kInterpolationMargin);
}

// The least reference that a neighbour uses, if any.
int direct_reference(const Around<Motion>& around) {
    // As unsigned, -1 is the largest value, so references -1, 2 and 0 give 0, and three missing
    // ones convert back to -1.
    const auto missing_last = [](const Motion& motion) { return static_cast<unsigned>(motion.ref); };
    return static_cast<int>(std::min({missing_last(around.a), missing_last(around.b), missing_last(around.c)}));
}

// Whether the top field of the first picture of list 1, which is a later one, is the nearer of its two.
bool top_field_is_nearer(const MbEncoder& mb) {
    return mb.params.pps.pic_order_present_flag && mb.slice->header->delta_pic_order_cnt_bottom > 0;
}

// H.264 8.4.1.2.1 with direct_8x8_inference_flag.
const Motion& colocated_motion(const MbEncoder& mb, int quarter) {
    const DpbEntry& entry = mb.reference(1, 0);
    const std::vector<MbMotion>& records = mb.mbaff && mb.field_mb ? entry.frame_entry->motion : entry.motion;
    int address = mb.cur_mbinfo->address;
    if (mb.mbaff && ((records[address].flags ^ mb.mb_flags) & kMbField) != 0) {
        const int pair = address - mb.position.pair_bottom;
        // A field macroblock spans both frame macroblocks of the pair: its quarters 0 and 1 read
        // the upper one, 2 and 3 the lower. A frame macroblock reads the pair's macroblock of the
        // nearer field.
        address = pair + (mb.field_mb ? quarter / 2 : !top_field_is_nearer(mb));
        // A frame macroblock covers half the pair's height, so the bottom one maps quarters 1 and
        // 3 to 3, and the top one maps both to 1.
        if (!mb.field_mb) quarter = quarter % 2 + 2 * mb.position.pair_bottom;
    }
    const MbMotionField& motion = records[address].motion;
    return motion[motion[0][quarter].ref < 0 ? 1 : 0][quarter];
}

bool is_at_rest(const Motion& motion) {
    return motion.ref == 0 && std::abs(motion.mv.x) <= 1 && std::abs(motion.mv.y) <= 1;
}

}  // namespace

// Only a reference that a neighbour uses can be predicted by anything but the median.
void mv_pred_table(MbEncoder& mb, const PartitionBlock& block) {
    const Around<NeighbourRef> neighbours = partition_neighbours(mb, block);
    for (int list = 0; list < mb.list_count(); ++list) {
        const Around<Motion> around = motion_around(mb, neighbours, list);
        const auto& [a, b, c] = around;
        auto& table = mb.me.mvp_table[list];
        const MotionVector middle = make_vector(median(a.mv.x, b.mv.x, c.mv.x), median(a.mv.y, b.mv.y, c.mv.y));
        std::fill_n(table.begin(), mb.ref_count[list], middle);
        // A reference that exactly one neighbour uses takes that neighbour's vector. With
        // references 1, 0 and 0, entry 1 gets A's vector and entry 0 keeps the median.
        if (a.ref >= 0 && a.ref != b.ref && a.ref != c.ref) table[a.ref] = a.mv;
        if (b.ref >= 0 && b.ref != a.ref && b.ref != c.ref) table[b.ref] = b.mv;
        if (c.ref >= 0 && c.ref != a.ref && c.ref != b.ref) table[c.ref] = c.mv;
        if (block.size() != kSizeHalf) continue;
        // Written last, because the directional choice overrides both rules above.
        const Motion& preferred = directional_neighbour(around, block);
        if (preferred.ref >= 0) table[preferred.ref] = preferred.mv;
    }
}

bool p_skip_motion(const MbEncoder& mb, MbMotionField& motion) {
    constexpr Motion kUnmoved = {{}, 0};
    const auto pins = [&](const NeighbourRef& neighbour) {
        // The comparison follows the unit conversion, so a field neighbour's reference 1 counts as
        // 0 for a frame macroblock.
        return !neighbour.available() || neighbour_motion(mb, neighbour, 0) == kUnmoved;
    };
    const Motion skip =
        pins(mb.neighbours.nb_a) || pins(mb.neighbours.nb_b) ? kUnmoved : Motion{mb.me.mvp_table[0][0], 0};
    motion[0].fill(skip);
    motion[1].fill({});
    return admissible(mb, skip.mv);
}

bool b_direct_spatial_motion(const MbEncoder& mb, MbMotionField& motion) {
    const Around<NeighbourRef> neighbours = mb_neighbours(mb);
    const PerList<int> refs = {direct_reference(motion_around(mb, neighbours, 0)),
                               direct_reference(motion_around(mb, neighbours, 1))};
    if (refs[0] < 0 && refs[1] < 0) {
        for (auto& quarters : motion) quarters.fill({{}, 0});
        return true;
    }
    for (int quarter = 0; quarter < 4; ++quarter) {
        const bool at_rest = is_at_rest(colocated_motion(mb, quarter));
        for (int list = 0; list < 2; ++list) {
            const int ref = refs[list];
            // Colocated rest cancels the vector of reference 0 alone. A list without a reference
            // gets a zero vector and keeps -1.
            const bool moves = ref > 0 || (ref == 0 && !at_rest);
            const MotionVector mv = moves ? mb.me.mvp_table[list][ref] : MotionVector{};
            // Vectors zeroed above need no interpolation and skip this test. On failure `motion`
            // may be partly filled.
            if (moves && !admissible(mb, mv)) return false;
            motion[list][quarter] = {mv, static_cast<std::int8_t>(ref)};
        }
    }
    return true;
}

}  // namespace trelvideo
