#pragma once

#include <cstdint>

#include "engine/video_callback.h"
#include "trelvideo/records.h"

namespace trelvideo {

// The warning that refuses the descriptor, whose %s takes its FOURCC, or null when its planes can take the picture.
// A packed preview is refused when the rows that copy_preview_picture writes do not lie within its extent: height rows
// of |stride| bytes from planes[0], its top row, which lie below it in memory for a negative stride.
const char* preview_refusal(const PreviewDescriptor& descriptor, const PreviewRecord& picture);

// Writes the top left area that both have into those planes of the descriptor that exist. The descriptor must not be
// refused.
void copy_preview_picture(const PreviewDescriptor& descriptor, const PreviewRecord& picture);

}  // namespace trelvideo
