#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "core/coding_picture.h"
#include "engine/frame_submission.h"
#include "engine/gop/picture_timing.h"
#include "engine/gop/picture_types.h"
#include "engine/input/input_pool.h"
#include "engine/rate/rate_control_facade.h"
#include "macroblock/coding_context.h"

namespace trelvideo {

// A picture that the ready group hands out later than the last one.
struct PictureToCome {
    const InputPicture* input = nullptr;
    int presentation_time = 0;  // field periods
    int display_ordinal = 0;
};

// A frame whose type is decided.
struct GroupMember {
    InputPicture* input = nullptr;
    PictureType type = PictureType::B;
    bool idr = false;
    int poc = 0;
    int output_time = 0;
};

// Takes frames from the input pool in display order, collects B pictures until an I or P picture closes their group,
// and hands the group out in coding order. No operation waits for another thread's progress.
struct GopQueue {
    // Both arguments must outlive the queue.
    GopQueue(const CodingContext& context, const RateControlFacade& facade);

    const EncoderParams& params;
    const RateControlFacade& rate_control;

    // Guards everything below, the flags of the pool's records and the state word of the host's user-data item.
    mutable std::mutex lock;
    InputPicturePool pool;

    // Frames since the start or the last abort
    int accepted = 0;
    int handed_out = 0;

    bool draining = false;  // from the start of a flush to the next frame
    bool end_of_stream = false;

    std::vector<GroupMember> group;  // in display order; the last one is the anchor once the group is ready
    bool group_ready = false;
    int emit_index = 0;     // pictures of the ready group handed out so far
    CodingPicture current;  // the picture handed out last

    GopPosition position;
    StreamClocks clocks;
    int poc = 0;         // of the frame taken last
    int frame_num = 0;   // of the next picture
    int idr_pic_id = 0;  // of the next IDR picture

    UserDataItem* host_user_data = nullptr;  // waits for a picture with an SPS
    int host_user_data_frame = 0;            // the display number from which it is due
};

// For the host's thread

// Copies and analyses a frame that frame_is_convertible admits, without holding the lock meanwhile. False, with
// nothing changed, when no record is free. The first frame after a flush becomes an IDR picture.
bool gop_queue_put_frame(GopQueue& queue, const FrameSubmission& submission);

// Releases the frame that the look-ahead withholds; the queue counts as draining until the next frame is put.
void gop_queue_begin_flush(GopQueue& queue);

// Has the B pictures that are left without an anchor handed out too, the last of them as a P picture.
void gop_queue_set_end_of_stream(GopQueue& queue);

// Drops every frame and gives the host's user-data item back, idle. No picture may be in coding.
void gop_queue_reset(GopQueue& queue);

// For the picture thread

// The next picture in coding order, valid until the next call; null when there is nothing to code now.
CodingPicture* gop_get_next_picture(GopQueue& queue);

// Copies as much of the frame's user information as fits and returns that size. Unless the picture is a first field,
// its InputPicture goes back to the pool and must not be read any more.
int gop_picture_done(GopQueue& queue, const CodingPicture& picture, std::span<std::uint8_t> user_info);

DrainState gop_drain_state(const GopQueue& queue);

// The pictures that the group of the last picture still hands out, in coding order.
void gop_pictures_to_come(const GopQueue& queue, std::vector<PictureToCome>& pictures);

// For a picture that can carry it: the host's pending item, now marked as written, or null when none is due.
const UserDataItem* gop_claim_host_user_data(GopQueue& queue, const CodingPicture& picture);

// Gives a written item back to the host; does nothing while none is written.
void gop_host_user_data_delivered(GopQueue& queue);

}  // namespace trelvideo
