#pragma once

#include <cstdint>
#include <span>

#include "colour/convert.h"
#include "core/picture_type.h"
#include "trelvideo/records.h"

namespace trelvideo {

// One frame on its way into the engine. The pixels, the user information and the user-data block are copied before
// put_frame returns; the host keeps the item and the preview descriptor valid until it has got them back.
struct FrameSubmission {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    ColourSourceCode colour_source{};
    std::span<const std::uint8_t> user_info;
    bool chapter_flag = false;
    int chapter_distance = -1;  // frames to the next chapter mark; -1 when none follows
    int pic_struct = kPicStructFrame;
    int time_offset = 0;  // field periods
    PreviewDescriptor* preview_descriptor = nullptr;
    UserDataItem* user_data_item = nullptr;
    const UserDataBlock* user_data_block = nullptr;
};

}  // namespace trelvideo
