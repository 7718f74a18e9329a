#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/encoder_settings.h"
#include "engine/video_callback.h"
#include "trelvideo/records.h"

namespace trelvideo {

// The host's block, when the frame came with one of its size.
std::optional<UserInfoBlock> user_info_block(std::span<const std::uint8_t> bytes);

// The stamps of a unit as it was delivered, at 27 MHz.
struct DeliveredStamps {
    std::uint64_t decoding = 0;
    std::uint64_t presentation = 0;
};

// Fills the whole record for an access unit, given the stamps of the unit delivered before it in the session. With the
// host's user information the stamps follow its time. A picture is decoded after the unit before it wherever that
// leaves it time to be presented, and the end of a sequence takes the stamps of the picture that it ends but flags no
// sequence parameter set.
void update_timestamps(TimingRecord& timing, const EncoderSettings& settings, const CodedPictureRecord& unit,
                       const std::optional<DeliveredStamps>& previous);

}  // namespace trelvideo
