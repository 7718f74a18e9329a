#include "support/cpb_checker.h"

#include <algorithm>
#include <compare>
#include <utility>

#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

constexpr std::int64_t kClockRate = 90000;

// ---- Reading the stream

// A picture timing message makes a picture, and takes the buffering period that came before it.
std::vector<CpbPicture> timed_pictures(const HeaderTrace& trace) {
    std::vector<CpbPicture> pictures;
    CpbPicture next;
    for (auto element = trace.elements.begin(); element != trace.elements.end(); ++element) {
        if (element->name == "initial_cpb_removal_delay[0]" && !next.period) {
            next.period = {element[0].value, element[1].value};
        } else if (element->name == "cpb_removal_delay") {
            next.cpb_removal_delay = element->value;
            pictures.push_back(std::exchange(next, {}));
        }
    }
    return pictures;
}

std::vector<std::int64_t> picture_bits(const std::vector<AccessUnit>& units) {
    std::vector<std::int64_t> bits;
    for (const AccessUnit& unit : units) {
        if (unit.is_picture() || bits.empty()) bits.push_back(0);
        bits.back() += 8 * std::ssize(unit.bytes);
    }
    return bits;
}

// ---- Time

// A time, as the number of bits that the channel could have delivered by then. The fraction of a bit counts in units
// of 1 / (90000 x time_scale), in which every time of the model is exact and no product leaves 64 bits.
struct Moment {
    Moment after(std::int64_t more_bits) const { return {bits + more_bits, fraction}; }
    auto operator<=>(const Moment&) const = default;

    std::int64_t bits = 0;
    std::int64_t fraction = 0;
};

// The sum of a number of 90 kHz ticks, which may be negative, and a number of clock ticks.
Moment moment_at(const CpbSchedule& schedule, std::int64_t ticks_90khz, std::int64_t clock_ticks) {
    const std::int64_t scale = schedule.time_scale;
    const std::int64_t by_90khz = ticks_90khz * schedule.bit_rate;
    const std::int64_t per_tick = schedule.num_units_in_tick * schedule.bit_rate;
    const std::int64_t by_clock = per_tick % scale * clock_ticks;

    // One bit is borrowed, so that the fraction is positive.
    const std::int64_t one_bit = kClockRate * scale;
    const std::int64_t bits = by_90khz / kClockRate + per_tick / scale * clock_ticks + by_clock / scale - 1;
    const std::int64_t fraction = by_90khz % kClockRate * scale + by_clock % scale * kClockRate + one_bit;
    return {bits + fraction / one_bit, fraction % one_bit};
}

// A picture's way through the buffer.
struct Passage {
    std::int64_t clock_ticks = 0;  // from the removal of the first picture to its own
    Moment initial_arrival;
    Moment final_arrival;
};

Moment before_removal(const CpbSchedule& schedule, const Passage& passage, std::int64_t ticks_90khz = 0) {
    return moment_at(schedule, schedule.pictures.front().period->delay - ticks_90khz, passage.clock_ticks);
}

// H.264 C.1.1 and C.1.2.
std::vector<Passage> pass_through_buffer(const CpbSchedule& schedule) {
    std::vector<Passage> passages;
    BufferingPeriod period;
    std::int64_t period_start = 0;
    Passage passage;
    for (const CpbPicture& picture : schedule.pictures) {
        passage.clock_ticks = passages.empty() ? 0 : period_start + picture.cpb_removal_delay;
        if (picture.period) {
            period = *picture.period;
            period_start = passage.clock_ticks;
        }
        const Moment earliest = before_removal(schedule, passage, period.delay + (picture.period ? 0 : period.offset));
        passage.initial_arrival = schedule.cbr ? passage.final_arrival : std::max(passage.final_arrival, earliest);
        passage.final_arrival = passage.initial_arrival.after(picture.bits);
        passages.push_back(passage);
    }
    return passages;
}

// ---- The rules

// H.264 D.2.1 and C.3: a later period's delay is, to a tick, the time from the arrival of the picture before to the
// removal; at a variable rate it may be less.
bool has_sound_delays(const CpbSchedule& schedule, const std::vector<Passage>& passages, std::size_t index) {
    const Passage& passage = passages[index];
    if (index > 0 && passage.clock_ticks <= passages[index - 1].clock_ticks) return false;
    if (!schedule.pictures[index].period) return true;

    const std::int64_t delay = schedule.pictures[index].period->delay;
    if (delay <= 0 || delay * schedule.bit_rate > kClockRate * schedule.cpb_size) return false;
    if (index == 0) return true;
    const Moment channel_free = passages[index - 1].final_arrival;
    return channel_free < before_removal(schedule, passage, delay - 1) &&
           (!schedule.cbr || channel_free > before_removal(schedule, passage, delay + 1));
}

// The buffer is fullest just before a removal: has the first bit that finds no room begun to arrive by then?
bool overflows(const CpbSchedule& schedule, const std::vector<Passage>& passages, std::size_t index) {
    const Moment removal = before_removal(schedule, passages[index]);
    std::int64_t room = schedule.cpb_size;
    for (; index < passages.size(); room -= schedule.pictures[index++].bits) {
        if (schedule.pictures[index].bits > room) return passages[index].initial_arrival.after(room) < removal;
    }
    return false;
}

}  // namespace

std::optional<CpbSchedule> read_cpb_schedule(const Encoded& encoded) {
    const HeaderTrace trace = trace_headers(encoded.stream);
    if (!trace.find("bit_rate_scale") || !trace.find("time_scale")) return std::nullopt;

    const auto value = [&](std::string_view name) { return trace.find(name).value(); };
    CpbSchedule schedule{.bit_rate = (value("bit_rate_value_minus1[0]") + 1) << (6 + value("bit_rate_scale")),
                         .cpb_size = (value("cpb_size_value_minus1[0]") + 1) << (4 + value("cpb_size_scale")),
                         .cbr = value("cbr_flag[0]") != 0,
                         .num_units_in_tick = value("num_units_in_tick"),
                         .time_scale = value("time_scale"),
                         .pictures = timed_pictures(trace)};

    const std::vector<std::int64_t> bits = picture_bits(encoded.units);
    EXPECT_EQ(schedule.pictures.size(), bits.size()) << "each picture needs one picture timing message";
    schedule.pictures.resize(bits.size());
    for (std::size_t index = 0; index < bits.size(); ++index) schedule.pictures[index].bits = bits[index];
    return schedule;
}

AssertionResult fits_the_buffer(const CpbSchedule& schedule) {
    if (schedule.pictures.empty() || !schedule.pictures.front().period) {
        return AssertionFailure() << "picture 0: bad delay";
    }
    const std::vector<Passage> passages = pass_through_buffer(schedule);
    for (std::size_t index = 0; index < passages.size(); ++index) {
        const auto fault = [index](const char* kind) {
            return AssertionFailure() << "picture " << index << ": " << kind;
        };
        if (!has_sound_delays(schedule, passages, index)) return fault("bad delay");
        if (passages[index].final_arrival > before_removal(schedule, passages[index])) return fault("underflow");
        if (overflows(schedule, passages, index)) return fault("overflow");
    }
    return AssertionSuccess();
}

AssertionResult fits_the_buffer(const Encoded& encoded) {
    const std::optional<CpbSchedule> schedule = read_cpb_schedule(encoded);
    if (!schedule) return AssertionFailure() << "the stream signals no buffer";
    return fits_the_buffer(*schedule);
}

}  // namespace trelvideo::test
