#pragma once

#include <cstdint>

namespace trelvideo {

// A measure of each plane and of the three together.
struct PlaneMeasures {
    double y = 0;
    double cb = 0;
    double cr = 0;
    double all = 0;
};

// The running statistics of a session; they outlive it until the next one starts.
struct EncoderStatistics {
    double frame_rate = 0;
    std::uint32_t frames_in = 0;
    std::uint32_t frames_coded = 0;
    std::int64_t fields_coded = 0;  // the sum of the coded pictures' durations
    std::uint32_t elapsed_ms = 0;
    double kilobits = 0;
    double kbit_per_second = 0;

    // The last picture
    int cpb_before = 0;
    int cpb_after = 0;
    int cpb_removal_delay = 0;
    int min_qp = 0;
    int max_qp = 0;
    double average_qp = 0;

    // Only with "CalcQuality"
    PlaneMeasures psnr;  // of the last picture
    PlaneMeasures sse;
    PlaneMeasures overall_psnr;
};

}  // namespace trelvideo
