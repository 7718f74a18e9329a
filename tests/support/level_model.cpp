/*
 * Holds a coded stream against the level limits of H.264 Annex A and against the settings it was
 * made with. stream_level_faults reads the first sequence parameter set, derives the frame rate
 * from it, looks up the level's row and turns the verdicts of level_fit into faults. Rates stay
 * fractions of integers and are compared by cross-multiplying in 128 bits. Floating point serves
 * only the tolerance on frame_rate and the text.
 */
#include "support/level_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <sstream>

#include "trelvideo/trelvideo.h"

namespace trelvideo::test {
namespace {

constexpr auto kTableA1 = std::to_array<LevelRow>({
    {10, 1485, 99, 396, 64, 175, 63},
    {TREL_LEVEL_1B, 1485, 99, 396, 128, 350, 63},
    {11, 3000, 396, 900, 192, 500, 127},
    {12, 6000, 396, 2376, 384, 1000, 127},
    {13, 11880, 396, 2376, 768, 2000, 127},
    {20, 11880, 396, 2376, 2000, 2000, 127},
    {21, 19800, 792, 4752, 4000, 4000, 255},
    {22, 20250, 1620, 8100, 4000, 4000, 255},
    {30, 40500, 1620, 8100, 10000, 10000, 255},
    {31, 108000, 3600, 18000, 14000, 14000, 511},
    {32, 216000, 5120, 20480, 20000, 20000, 511},
    {40, 245760, 8192, 32768, 20000, 25000, 511},
    {41, 245760, 8192, 32768, 50000, 62500, 511},
    {42, 522240, 8704, 34816, 50000, 62500, 511},
    {50, 589824, 22080, 110400, 135000, 135000, 511},
    {51, 983040, 36864, 184320, 240000, 240000, 511},
});

// The exact product of two 64-bit numbers, as its high and low words, so that products of frame sizes, time scales
// and ticks compare exactly on every build, 32-bit ones included.
struct Product {
    std::uint64_t high;
    std::uint64_t low;

    // The default comparison follows the order of declaration, so `high` must stay before `low`.
    auto operator<=>(const Product&) const = default;
};

// Long multiplication with 32-bit halves as digits; no partial product leaves 64 bits.
Product product(std::uint64_t a, std::uint64_t b) {
    constexpr int kHalf = 32;
    constexpr std::uint64_t kLowHalf = 0xFFFFFFFF;
    const std::uint64_t low_low = (a & kLowHalf) * (b & kLowHalf);
    const std::uint64_t high_low = (a >> kHalf) * (b & kLowHalf);
    const std::uint64_t low_high = (a & kLowHalf) * (b >> kHalf);
    // Three terms below 2^32 cannot overflow, and the upper half of the sum is the carry into the
    // high word. When both factors are 2^64 - 1, the sum is exactly 2^32, so the carry is 1, the
    // low word 1 and the high word 2^64 - 2.
    const std::uint64_t middle = (low_low >> kHalf) + (high_low & kLowHalf) + (low_high & kLowHalf);
    return {(a >> kHalf) * (b >> kHalf) + (high_low >> kHalf) + (low_high >> kHalf) + (middle >> kHalf),
            (middle << kHalf) | (low_low & kLowHalf)};
}

constexpr int kSideFactor = 8;             // a side of at most Sqrt(8 x MaxFS) macroblocks
constexpr int kMostFramesPerSecond = 172;  // fR of A.3.1, for every level

// Squaring avoids a rounded root. For a MaxFS of 99 the bound is 792: a side of 28 (784) passes
// and one of 29 (841) does not.
bool side_within(int side_mbs, int max_fs) {
    return std::int64_t{side_mbs} * side_mbs <= std::int64_t{kSideFactor} * max_fs;
}

bool within_most_frames(FrameRate rate) {
    return product(rate.time_scale, 1) <= product(kMostFramesPerSecond, rate.num_units_in_tick);
}

}  // namespace

std::span<const LevelRow> table_a1() {
    return kTableA1;
}

// Null for a level that the table lacks.
const LevelRow* table_a1_row(int level) {
    for (const LevelRow& row : kTableA1) {
        if (row.level == level) return &row;
    }
    return nullptr;
}

// A clock tick in H.264 lasts one field, so a frame takes two: a time scale of 50 with 1 unit in a
// tick becomes 50/2, or 25 frames a second. If either number is absent, `otherwise` holds.
FrameRate frame_rate_of(const SequenceFacts& facts, FrameRate otherwise) {
    if (!facts.time_scale || !facts.num_units_in_tick) return otherwise;
    return {*facts.time_scale, std::uint64_t{2} * *facts.num_units_in_tick};
}

// Fractions need not be reduced: 50/2 equals 25/1 because 50 x 1 = 25 x 2.
bool same_rate(FrameRate a, FrameRate b) {
    return product(a.time_scale, b.num_units_in_tick) == product(b.time_scale, a.num_units_in_tick);
}

double frames_per_second(FrameRate rate) {
    return static_cast<double>(rate.time_scale) / static_cast<double>(rate.num_units_in_tick);
}

LevelFit level_fit(const LevelRow& row, int width_mbs, int frame_height_mbs, FrameRate rate) {
    const std::int64_t mbs = std::int64_t{width_mbs} * frame_height_mbs;
    LevelFit fit;
    fit.frame_size = mbs <= row.max_fs;
    fit.sides = side_within(width_mbs, row.max_fs) && side_within(frame_height_mbs, row.max_fs);
    // At level 30, a frame of 45x30 macroblocks has 1350 of them, and 30 frames a second reach the
    // limit of 40500 exactly, which still fits. The flag also covers the cap on frames a second,
    // so a tiny picture can fail it too.
    fit.mb_rate =
        product(static_cast<std::uint64_t>(mbs), rate.time_scale) <= product(row.max_mbps, rate.num_units_in_tick) &&
        within_most_frames(rate);
    return fit;
}

StreamLevelFaults stream_level_faults(const trelVideoSettings& passed, std::span<const std::uint8_t> stream) {
    constexpr int kHighestLevel = 51;
    // The difference that the library's frame-rate rule tolerates between frame_rate and the time base.
    constexpr double kFrameRateTolerance = 0.01;
    StreamLevelFaults faults;
    const std::optional<SequenceFacts> facts = first_sequence_parameters(stream);
    if (!facts) {
        faults.unreadable = true;
        faults.detail = "no readable sequence parameter set";
        return faults;
    }
    // A negative time scale would become a huge unsigned number, and a zero tick would divide by
    // zero, hence the lower bounds.
    const FrameRate given{static_cast<std::uint64_t>(std::max(passed.time_scale, 0)),
                          static_cast<std::uint64_t>(std::max(passed.num_units_in_tick, 1))};
    // Without timing information in the stream the settings' rate holds.
    const FrameRate coded = frame_rate_of(*facts, given);
    const bool automatic = passed.level_id == TREL_LEVEL_AUTOMATIC;
    // The time base must match exactly, while frame_rate may be slightly off: 29.97 passes for
    // 30000/1001. When the stream has no timing, only the second test can fail.
    faults.other_rate =
        !same_rate(coded, given) || std::abs(frames_per_second(coded) - passed.frame_rate) >= kFrameRateTolerance;
    const LevelRow* row = table_a1_row(facts->level);
    const std::int64_t mbs = std::int64_t{facts->width_mbs} * facts->frame_height_mbs;
    std::ostringstream text;
    // With the default six digits, 1036800 would print as 1.0368e+06.
    text.precision(10);
    text << "level " << facts->level << ", " << facts->width_mbs << 'x' << facts->frame_height_mbs << " macroblocks at "
         << coded.time_scale << '/' << coded.num_units_in_tick << " frames a second ("
         << static_cast<double>(mbs) * frames_per_second(coded) << " macroblocks a second)";
    // The text is set whether or not there is a fault, so only the flags tell.
    faults.detail = text.str();
    // An automatic choice has no level above this one in the table to move to, so size, sides and
    // macroblock rate are not held against it. Only the cap on frames a second remains, reported
    // as mb_rate.
    if (automatic && facts->level == kHighestLevel) {
        faults.mb_rate = !within_most_frames(coded);
        return faults;
    }
    // A level without a row is reported as a frame_size fault, and the other limits are not
    // tested.
    if (row == nullptr) {
        faults.frame_size = true;
        return faults;
    }
    const LevelFit fit = level_fit(*row, facts->width_mbs, facts->frame_height_mbs, coded);
    faults.frame_size = !fit.frame_size;
    faults.sides = !fit.sides;
    faults.mb_rate = !fit.mb_rate;
    return faults;
}

}  // namespace trelvideo::test
