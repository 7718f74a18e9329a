#pragma once

#include <span>
#include <vector>

#include "engine/rate/buffer_model.h"
#include "engine/rate/multipass_stats.h"
#include "engine/rate/qscale.h"

namespace trelvideo {

// What the second pass intends for one picture.
struct PlanEntry {
    MultipassStatsRecord stats;
    double first_qscale = 0;
    double qscale = 0;
    double est_bits = 0;     // at qscale
    double unit_bits = 0;    // at scale 1
    double complexity = 0;   // the same, smoothed over the pictures that follow
    double boost = 1;        // of an I picture on which static pictures build
    double bits_before = 0;  // planned for all earlier pictures
};

// What a plan has to meet.
struct PlanTarget {
    double bits_per_tick = 0;
    int frame_mbs = 0;
    BufferModel buffer;  // before the first picture
};

// One entry for each record: the finest scales at which the stream keeps its average rate and its buffer. The records
// are in coding order, and there is at least one.
std::vector<PlanEntry> rc_two_pass_plan(std::span<const MultipassStatsRecord> records, const PlanTarget& target,
                                        TypeQscales& qscales);

// Gives the entry a scale within the bounds of its type, and the bits to expect at it.
void rc_plan_set_qscale(PlanEntry& entry, const TypeQscales& qscales, double qscale);

// Corrects the first of the remaining entries so that the pictures ahead neither drain the buffer nor need filler.
// Returns the bits to expect from it, filler included.
double rc_plan_buffer_check(std::span<PlanEntry> remaining, const BufferModel& buffer, const TypeQscales& qscales);

}  // namespace trelvideo
