/*
 * Turns a count of field periods into a clock label. A 60000 / 1001 clock can take the drop-frame
 * path, which skips labels; otherwise the count is divided by the clock's rate. Both paths split
 * the result with time_of_day, whose hours wrap after 23.
 */
#include "bitstream/time_code.h"

#include <algorithm>
#include <numeric>

#include "bitstream/parameter_set_writer.h"
#include "core/arithmetic.h"
#include "kernels/cpu.h"

namespace trelvideo {
namespace {

constexpr std::int64_t kNtscTick = 1001;
constexpr std::int64_t kNtscTimeScale = 60000;

// A tick that was rounded up to an odd number of units still counts.
bool is_ntsc_clock(const VuiParams& vui) {
    const std::int64_t tick = vui.num_units_in_tick;
    // Clearing the low bit lets 2003 / 120000 reduce by 2 to 1001 / 60000. A tick of 1001 itself
    // is left alone, as 1000 would reduce the clock to 1 / 60.
    const std::int64_t divisor = std::gcd(std::int64_t{vui.time_scale}, tick > kNtscTick ? tick & ~1 : tick);
    return tick / divisor == kNtscTick && vui.time_scale / divisor == kNtscTimeScale;
}

TimeCode time_of_day(std::int64_t seconds, std::int64_t frames) {
    return {.hours = static_cast<int>(seconds / 3600 % 24),
            .minutes = static_cast<int>(seconds / 60 % 60),
            .seconds = static_cast<int>(seconds % 60),
            .n_frames = static_cast<int>(frames)};
}

// Each minute but every tenth leaves out the labels 0 and 1, which keeps 30 labels a second in step with the clock.
TimeCode drop_frame_time_code(std::int64_t frames) {
    constexpr int kLabelsPerSecond = 30;
    constexpr int kDroppedLabels = 2;
    constexpr int kShortMinute = 60 * kLabelsPerSecond - kDroppedLabels;
    constexpr int kTenMinutes = 10 * kShortMinute + kDroppedLabels;

    const int frame = static_cast<int>(frames % kTenMinutes);
    // Only the first minute of the ten has 1800 frames, hence the shift by 2: frame 1799 stays in
    // minute 0, while frame 1800 falls in minute 1 with label 2, which reads 00:01:00 frame 2.
    const int minute = std::max(frame - kDroppedLabels, 0) / kShortMinute;
    const int label = frame - minute * kShortMinute;
    const std::int64_t minutes = frames / kTenMinutes * 10 + minute;
    TimeCode code = time_of_day(60 * minutes + label / kLabelsPerSecond, label % kLabelsPerSecond);
    code.counting_type = CountingType::DropTwoEachMinute;
    code.cnt_dropped_flag = minute != 0 && label == kDroppedLabels;
    return code;
}

TimeCode non_drop_time_code(std::int64_t fields, const VuiParams& vui) {
    constexpr double kSlowestCountedRate = 0.99;  // fields a second; below it a second holds no frames to count
    simd_state_reset();
    const double rate = static_cast<double>(vui.time_scale) / vui.num_units_in_tick;
    if (rate <= kSlowestCountedRate) return time_of_day(truncate_to_int(static_cast<double>(fields) / rate + 0.5), 0);
    const std::int64_t tick = vui.num_units_in_tick;
    // Rounds to at least 1 for the rates that get here. At 50 fields a second, 125 fields give 2
    // seconds and 25 fields over, which is frame 12.
    const std::int64_t fields_per_second = (vui.time_scale + tick / 2) / tick;
    return time_of_day(fields / fields_per_second, fields % fields_per_second / 2);
}

}  // namespace

TimeCode time_code_at(std::int64_t fields, const VuiParams& vui, bool ntsc) {
    fields = std::max<std::int64_t>(fields, 0);
    TimeCode code = ntsc && is_ntsc_clock(vui) ? drop_frame_time_code(fields / 2) : non_drop_time_code(fields, vui);
    // The label counts whole frames, so the offset carries the odd field.
    if (fields % 2 != 0) code.time_offset = vui.num_units_in_tick * vui_time_base_factor(vui);
    return code;
}

}  // namespace trelvideo
