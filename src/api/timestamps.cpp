#include "api/timestamps.h"

#include <algorithm>
#include <cstdint>

#include "api/side_records.h"
#include "engine/gop/output_delay.h"

namespace trelvideo {
namespace {

constexpr int kFieldsPerFrame = 2;

// Times come from the host and can be anything, so the product is left to wrap.
std::uint64_t scaled(std::int64_t value, std::int64_t numerator, int denominator) {
    const std::uint64_t product = static_cast<std::uint64_t>(value) * static_cast<std::uint64_t>(numerator);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(product) / denominator);
}

std::uint64_t stamp_of(std::int64_t field_periods, const EncoderSettings& settings) {
    const std::int64_t tick = std::int64_t{settings.NumUnitsInTick} * TREL_STAMPS_PER_SECOND / settings.TimeScale;
    return scaled(field_periods, tick, kFieldsPerFrame);
}

// In field periods: at least a frame, and enough for no picture to be presented before it is decoded.
int presentation_delay(const EncoderSettings& settings) {
    return std::max(kFieldsPerFrame, output_delay(settings));
}

std::uint64_t host_stamp(const UserInfoBlock& user_info) {
    if (user_info.time_unit == TREL_TIME_27MHZ) return user_info.time;
    return scaled(static_cast<std::int64_t>(user_info.time), 27, 10);
}

void compute_timestamps(TimingRecord& timing, const EncoderSettings& settings, std::int64_t decode_fields,
                        std::int64_t presentation_fields) {
    timing.decoding_stamp = stamp_of(decode_fields, settings);
    timing.presentation_stamp = stamp_of(presentation_delay(settings) + presentation_fields, settings);
}

}  // namespace

void update_timestamps(TimingRecord& timing, const EncoderSettings& settings, const CodedPictureRecord& unit,
                       const std::optional<UserInfoBlock>& user_info) {
    timing = {};
    timing.size = static_cast<std::uint32_t>(unit.data.size());
    timing.coding_type = static_cast<std::uint16_t>(unit.end_of_sequence ? TREL_CODING_B : coding_type_of(unit.type));
    timing.flags = unit.has_sps ? TREL_TIMING_HAS_SPS : 0;
    compute_timestamps(timing, settings, unit.decode_time, unit.presentation_time);
    if (!user_info) return;

    // Both fields of a frame carry the same time, so the parity puts the second after the first.
    const std::int64_t delay = presentation_delay(settings) + (unit.presentation_time & 1);
    const std::uint64_t shift = host_stamp(*user_info) + stamp_of(delay, settings) - timing.presentation_stamp;
    timing.decoding_stamp += shift;
    timing.presentation_stamp += shift;
}

}  // namespace trelvideo
