#pragma once

#include <optional>

#include "core/encoder_settings.h"
#include "engine/video_callback.h"
#include "trelvideo/records.h"

namespace trelvideo {

// Fills the whole record for an access unit. With the host's user information the stamps follow its time.
void update_timestamps(TimingRecord& timing, const EncoderSettings& settings, const CodedPictureRecord& unit,
                       const std::optional<UserInfoBlock>& user_info);

}  // namespace trelvideo
