#pragma once

#include <cstdint>
#include <vector>

#include "core/input_picture.h"
#include "core/mb_info.h"
#include "core/picture_type.h"
#include "core/plane.h"

namespace trelvideo {

// A frame store of the decoded picture buffer, seen as a frame or as one of its fields. The origins of a bottom
// field lie one row down; a field's rows are two strides apart.
struct DpbEntry {
    PictureType type = PictureType::I;
    PictureFlags flags = 0;  // those of the picture held, and the buffer's own marks
    int poc = 0;
    int frame_num = 0;  // counted from the last IDR picture, never wrapped

    std::vector<MbMotion> motion;           // per macroblock address of the picture held
    const DpbEntry* frame_entry = nullptr;  // the store seen as a frame: where an MBAFF picture's motion lies

    // The reconstruction
    std::uint8_t* luma = nullptr;
    ChromaPair<std::uint8_t*> chroma{};

    // Room for copies with the current picture's weights applied
    std::uint8_t* weighted_luma = nullptr;
    ChromaPair<std::uint8_t*> weighted_chroma{};

    // What the motion search compares with: the plain or the weighted planes. Final predictions use the plain ones.
    const std::uint8_t* ref_luma = nullptr;
    ChromaPair<const std::uint8_t*> ref_chroma{};

    PlaneStatistics luma_statistics;
    ChromaPair<PlaneStatistics> chroma_statistics;
};

}  // namespace trelvideo
