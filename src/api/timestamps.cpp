#include "api/timestamps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "api/side_records.h"
#include "engine/gop/output_delay.h"

namespace trelvideo {
namespace {

constexpr int kFieldsPerFrame = 2;
constexpr std::uint64_t kSystemClockTick = TREL_STAMPS_PER_SECOND / 90000;  // the unit of a system stream's stamps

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

// Both fields of a frame carry the same time, so the parity puts the second in display order after the first.
std::uint64_t presentation_stamp_of(const EncoderSettings& settings, std::int64_t presentation_fields,
                                    int display_ordinal, const std::optional<UserInfoBlock>& user_info) {
    if (!user_info) return stamp_of(presentation_delay(settings) + presentation_fields, settings);
    return host_stamp(*user_info) + stamp_of(presentation_delay(settings) + (display_ordinal & 1), settings);
}

// How far the host's gaps and times move a picture from where the stream alone presents it.
std::int64_t displacement(const EncoderSettings& settings, std::int64_t presentation_fields, std::int64_t time_offset,
                          int display_ordinal, const std::optional<UserInfoBlock>& user_info) {
    const std::uint64_t in_stream =
        stamp_of(presentation_delay(settings) + presentation_fields - time_offset, settings);
    return static_cast<std::int64_t>(presentation_stamp_of(settings, presentation_fields, display_ordinal, user_info) -
                                     in_stream);
}

// An anchor is decoded before the B pictures of its group, so it may move no further than the least moved of them.
std::int64_t displacement_of_group(const EncoderSettings& settings, const CodedPictureRecord& unit,
                                   const std::optional<UserInfoBlock>& user_info) {
    std::int64_t least =
        displacement(settings, unit.presentation_time, unit.time_offset, unit.display_ordinal, user_info);
    for (const LaterPicture& later : unit.later) {
        least = std::min(least, displacement(settings, later.presentation_time, later.time_offset,
                                             later.display_ordinal, user_info_block(later.user_info)));
    }
    return least;
}

// The flag tells a multiplexer where decoding may start. The end of a sequence holds only its own NAL unit, whatever
// the picture before it brought.
bool holds_sequence_parameters(const CodedPictureRecord& unit) {
    return unit.has_sps && !unit.end_of_sequence;
}

}  // namespace

std::optional<UserInfoBlock> user_info_block(std::span<const std::uint8_t> bytes) {
    UserInfoBlock block;
    if (bytes.size() != sizeof block) return std::nullopt;
    std::memcpy(&block, bytes.data(), sizeof block);
    return block;
}

void update_timestamps(TimingRecord& timing, const EncoderSettings& settings, const CodedPictureRecord& unit,
                       const std::optional<DeliveredStamps>& previous) {
    timing = {};
    timing.size = static_cast<std::uint32_t>(unit.data.size());
    timing.coding_type = static_cast<std::uint16_t>(unit.end_of_sequence ? TREL_CODING_B : coding_type_of(unit.type));
    timing.flags = holds_sequence_parameters(unit) ? TREL_TIMING_HAS_SPS : 0;

    // The end of a sequence belongs to the picture before it and takes that picture's stamps as they were delivered.
    // Computed afresh from the picture's times, it would lose the step that the picture may have taken and go back.
    if (unit.end_of_sequence && previous) {
        timing.decoding_stamp = previous->decoding;
        timing.presentation_stamp = previous->presentation;
        return;
    }

    // The decoding stamp keeps its distance to the presentation stamp, unless pictures that its group decodes later
    // are moved less.
    const auto user_info = user_info_block(unit.user_info);
    timing.presentation_stamp =
        presentation_stamp_of(settings, unit.presentation_time, unit.display_ordinal, user_info);
    const std::uint64_t in_stream = stamp_of(presentation_delay(settings) + unit.presentation_time, settings);
    const std::int64_t own =
        displacement(settings, unit.presentation_time, unit.time_offset, unit.display_ordinal, user_info);
    // In wrapping arithmetic, as the host's times may be anything.
    const std::uint64_t held_back =
        static_cast<std::uint64_t>(own) - static_cast<std::uint64_t>(displacement_of_group(settings, unit, user_info));
    timing.decoding_stamp = stamp_of(unit.decode_time, settings) + (timing.presentation_stamp - in_stream) - held_back;

    // Where the host's time goes back, a picture can come out no later than the one decoded before it. It is decoded a
    // tick of the system clock after that one then, unless that would be after its presentation.
    if (!previous) return;
    const auto as_signed = [](std::uint64_t stamp) { return static_cast<std::int64_t>(stamp); };
    const std::uint64_t next = previous->decoding + kSystemClockTick;
    if (as_signed(timing.decoding_stamp) <= as_signed(previous->decoding) &&
        as_signed(next) <= as_signed(timing.presentation_stamp)) {
        timing.decoding_stamp = next;
    }
}

}  // namespace trelvideo
