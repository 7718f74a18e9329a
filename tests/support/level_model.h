#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/sequence_parameters.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {

// H.264 Table A-1 in its own units: macroblocks a second and a frame, the decoded picture buffer in macroblocks,
// MaxBR in 1000 bits a second, MaxCPB in 1000 bits, and the vertical motion vector range in whole samples. Written
// from the standard, apart from the library's own tables.
struct LevelRow {
    int level;  // level times ten, with TREL_LEVEL_1B for level 1b
    int max_mbps;
    int max_fs;
    int max_dpb_mbs;
    int max_br;
    int max_cpb;
    int max_vmv;
};

// In the standard's order, which is the order of the levels.
std::span<const LevelRow> table_a1();
// Null for a level that Table A-1 does not have.
const LevelRow* table_a1_row(int level);

// A frame rate as a time base gives it: time_scale / num_units_in_tick frames a second.
struct FrameRate {
    std::uint64_t time_scale = 0;
    std::uint64_t num_units_in_tick = 1;
};

// The frame rate of a stream's timing information, whose tick is a field, or `otherwise` when it has none.
FrameRate frame_rate_of(const SequenceFacts& facts, FrameRate otherwise);

bool same_rate(FrameRate a, FrameRate b);
double frames_per_second(FrameRate rate);

// Which limits of a level a picture of frames of width x height macroblocks at `rate` keeps (H.264 A.3.1 and
// A.3.2): MaxFS, both sides at most Sqrt(8 x MaxFS), and MaxMBPS with at most 172 frames a second (fR), each
// compared exactly in whole numbers.
struct LevelFit {
    bool frame_size = false;
    bool sides = false;
    bool mb_rate = false;

    bool all() const { return frame_size && sides && mb_rate; }
};

LevelFit level_fit(const LevelRow& row, int width_mbs, int frame_height_mbs, FrameRate rate);

// How a stream that settings passed by the check are coded into departs from the level that its sequence parameter
// set names, or from the time base of the settings.
struct StreamLevelFaults {
    bool unreadable = false;  // no sequence parameter set, or one that ends early
    bool frame_size = false;
    bool sides = false;
    bool mb_rate = false;
    bool other_rate = false;  // another time base than the settings', or more than the frame-rate rule's tolerance
                              // away from their frame_rate
    std::string detail;

    bool any() const { return unreadable || frame_size || sides || mb_rate || other_rate; }
};

// Held against the stream's own time base, or where it carries none the settings'. At the automatic level a picture
// beyond every level is labelled level 5.1, which does not count; its rate, like every level's, is at most 172 frames
// a second.
StreamLevelFaults stream_level_faults(const trelVideoSettings& passed, std::span<const std::uint8_t> stream);

}  // namespace trelvideo::test
