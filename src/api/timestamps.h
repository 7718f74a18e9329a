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

// Fills the whole record for an access unit. With the host's user information the stamps follow its time. A picture
// is decoded after the one before it, given its decoding stamp, wherever that leaves it time to be presented.
void update_timestamps(TimingRecord& timing, const EncoderSettings& settings, const CodedPictureRecord& unit,
                       std::optional<std::uint64_t> previous_decoding_stamp);

}  // namespace trelvideo
