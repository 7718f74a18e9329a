#pragma once

#include "core/encoder_settings.h"
#include "core/parameter_sets.h"
#include "core/plane.h"

namespace trelvideo {

// The accepted settings and all that follows from them once per stream. Read-only while a session runs.
struct EncoderParams {
    EncoderSettings settings;
    PictureSize size;
    SequenceParams sps;
    PictureParams pps;
    PlaneGeometry luma_geometry;
    PlaneGeometry chroma_geometry;
    PlaneGeometry mb_geometry;  // the frame's macroblock grid

    // Macroblocks of one coded picture: half the frame's when fields are coded.
    int picture_mb_count() const { return mb_geometry.size >> sps.field_pictures; }
};

}  // namespace trelvideo
