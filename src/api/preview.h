#pragma once

#include <cstdint>

#include "engine/video_callback.h"
#include "trelvideo/records.h"

namespace trelvideo {

bool is_preview_format(std::uint32_t fourcc);

// Writes the top left area that both have into those planes of the descriptor that exist.
void copy_preview_picture(const PreviewDescriptor& descriptor, const PreviewRecord& picture);

}  // namespace trelvideo
