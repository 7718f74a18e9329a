#pragma once

#include "core/encoder_settings.h"
#include "core/input_picture.h"

namespace trelvideo {

// Where the stream stands between its I, P and IDR pictures.
struct GopPosition {
    int i_count = 0;      // I pictures since the last IDR picture, that one included
    int last_i = 0;       // display number of the last I picture
    int last_anchor = 0;  // of the last I or P picture
};

// The position from which the frame `display_number` becomes an IDR picture.
GopPosition gop_position_before_idr(const EncoderSettings& settings, int display_number);

// I, P or B for the next frame in display order. `candidate` is its type in the first pass, or B for no preference.
PictureType decide_picture_type(const EncoderSettings& settings, const GopPosition& position, const InputPicture& frame,
                                PictureType candidate);

bool is_idr_picture(const EncoderSettings& settings, const GopPosition& position, PictureType type);

// Moves past a frame of the given type.
void gop_position_advance(const EncoderSettings& settings, GopPosition& position, int display_number, PictureType type);

}  // namespace trelvideo
