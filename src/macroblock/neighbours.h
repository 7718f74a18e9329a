#pragma once

#include "macroblock/mb_encoder.h"

namespace trelvideo {

// Finds the neighbours of the macroblock just positioned, and starts its flags and its record's links.
void mb_neighbours_derive(MbEncoder& mb);

// The block that holds the luma location (x, y), counted from the macroblock's first sample, with x from -1 to 16 and
// y from -1 to 15 (H.264 6.4.12).
NeighbourRef mb_neighbour_locate(const MbEncoder& mb, int x, int y);

// The field flag that a decoder gives the current MBAFF pair when both its macroblocks are skipped (H.264 7.4.4).
bool mbaff_inferred_field_flag(const MbEncoder& mb);

inline BorderAvailability border_availability(const MbNeighbours& neighbours) {
    return {neighbours.nb_a.available(), neighbours.nb_b.available(), neighbours.nb_c.available(),
            neighbours.nb_d.available()};
}

}  // namespace trelvideo
