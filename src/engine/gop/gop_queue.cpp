/*
 * Turns frames in display order into pictures in coding order. The host's thread fills a pool
 * record and puts it; the picture thread then pulls frames into a group, deciding types as it
 * goes, until an anchor closes the group. From there one picture per call is placed, numbered and
 * timed, and the group is emptied after its last one. A frame's record returns to the pool when
 * its frame or second field is done. Both threads share this state under one lock, taken by the
 * functions outside the unnamed namespace; the helpers expect it to be held.
 */
#include "engine/gop/gop_queue.h"

#include <algorithm>
#include <array>
#include <optional>

namespace trelvideo {
namespace {

using Guard = std::lock_guard<std::mutex>;

// The middle one of three B pictures goes first and serves the other two as a reference.
constexpr std::array<int, 4> kPyramidOrder = {3, 1, 0, 2};

// Makes the next frame that is put an IDR picture. Nothing may be left in the queue.
void start_sequence(GopQueue& queue) {
    // Reads `accepted`, so it has to run before the new frame is counted: after ten frames the
    // position is set up with 10.
    queue.position = gop_position_before_idr(queue.params.settings, queue.accepted);
    queue.draining = false;
    queue.end_of_stream = false;
}

void open_group(GopQueue& queue) {
    queue.group.clear();
    queue.group_ready = false;
    queue.emit_index = 0;
}

// The counters are cleared first because start_sequence reads `accepted`. POC and frame_num are
// left alone, since the coming IDR picture zeroes them, and idr_pic_id runs on so that successive
// IDR pictures differ.
void gop_reset_counters(GopQueue& queue) {
    queue.accepted = queue.handed_out = 0;
    open_group(queue);
    start_sequence(queue);
}

// B pictures that will get no anchor make the last among them one.
void close_group_early(GopQueue& queue) {
    queue.group.back().type = PictureType::P;
    queue.group_ready = true;
}

// No picture will carry an item that waits no more, so the host may have it back.
void drop_host_user_data(GopQueue& queue) {
    if (queue.host_user_data) queue.host_user_data->state = TREL_ITEM_IDLE;
    queue.host_user_data = nullptr;
}

void adopt_host_user_data(GopQueue& queue, const InputPicture& frame) {
    if (!frame.host_user_data) return;
    // The same item put again is not given back; it becomes pending once more and due from the
    // later frame.
    if (queue.host_user_data != frame.host_user_data) drop_host_user_data(queue);
    queue.host_user_data = frame.host_user_data;
    queue.host_user_data_frame = frame.display_number;
    queue.host_user_data->state = TREL_ITEM_PENDING;
}

void take_frame(GopQueue& queue, InputPicture& frame, PictureType type, bool idr) {
    input_pool_mark_taken(frame);
    adopt_host_user_data(queue, frame);
    gop_position_advance(queue.params.settings, queue.position, frame.display_number, type);

    // POC steps by two per frame to leave a number for a second field: IDR 0, then 2, 4, 6.
    queue.poc = idr ? 0 : queue.poc + 2;
    queue.group.push_back({&frame, type, idr, queue.poc, queue.clocks.output_clock});
    queue.clocks.output_clock += frame.duration;
    queue.group_ready = !is_b_picture(type);
}

// Times a frame that is met for the first time, and returns the type that its first pass proposes.
PictureType meet_frame(GopQueue& queue, InputPicture& frame) {
    const MultipassStatsRecord* record = rc_first_pass_record(queue.rate_control, frame.display_number);
    // A frame left in the pool by add_to_group is met twice. Timing it again would advance the
    // presentation clock twice, so a time that is no longer negative is kept.
    if (frame.presentation_time < 0) time_frame(queue.clocks, queue.params, frame, record);
    if (!record) return PictureType::B;
    frame.type_hint = record->type_hint;
    return record->type;
}

// No picture predicts across an IDR picture, so that waits in the pool until the B pictures before it are out.
void add_to_group(GopQueue& queue, InputPicture& frame) {
    const EncoderSettings& settings = queue.params.settings;
    const PictureType candidate = meet_frame(queue, frame);
    const PictureType type = decide_picture_type(settings, queue.position, frame, candidate);
    const bool idr = is_idr_picture(settings, queue.position, type);
    // With two B pictures waiting, an IDR candidate makes them B P and is not marked as taken. The
    // position has not advanced either, so the frame is judged again once the group is empty.
    if (idr && !queue.group.empty()) {
        close_group_early(queue);
    } else {
        take_frame(queue, frame, type, idr);
    }
}

void fill_group(GopQueue& queue) {
    while (!queue.group_ready) {
        InputPicture* frame = input_pool_next(queue.pool);
        if (!frame) break;
        add_to_group(queue, *frame);
    }
    // A group may stay incomplete over several calls while more frames are awaited. The end of the
    // stream counts only once the pool has no frame to give, and is used up here.
    if (queue.group_ready || !queue.end_of_stream) return;
    queue.end_of_stream = false;
    if (!queue.group.empty()) close_group_early(queue);
}

// A picture of the ready group: a member, or one of its fields.
struct Slot {
    // Refers into the queue's group, so a slot must not be used after open_group has cleared it.
    const GroupMember& member;
    int field;  // 1 for a second field
    bool reference_b;

    int output_time() const { return member.output_time + field; }
};

int slot_count(const GopQueue& queue) {
    return static_cast<int>(queue.group.size()) << queue.params.sps.field_pictures;
}

// Maps a running index to a frame and field; with field pictures, index 3 is rank 1, second field.
// A group B0 B1 P2 goes out as P2 B0 B1. Pyramid order needs exactly four frames and gives 3 1 0
// 2, with frame 1 as the reference; shorter groups fall back to the plain order without reference
// B pictures.
Slot gop_slot_in_coding_order(const GopQueue& queue, int index) {
    const EncoderSettings& settings = queue.params.settings;
    const int per_frame = queue.params.sps.field_pictures ? 2 : 1;
    const int rank = index / per_frame;
    const int field = index % per_frame;
    if (settings.PyramidCoding && queue.group.size() == kPyramidOrder.size()) {
        return {queue.group[kPyramidOrder[rank]], field, rank == 1};
    }
    if (rank == 0) return {queue.group.back(), field, false};
    return {queue.group[rank - 1], field, settings.BFramesReference && !settings.PyramidCoding};
}

PictureType slot_type(const EncoderSettings& settings, const Slot& slot) {
    if (slot.reference_b) return PictureType::ReferenceB;
    const bool predicts_from_first_field = slot.field == 1 && settings.MaxIntraPeriod > 1;
    return slot.member.type == PictureType::I && predicts_from_first_field ? PictureType::P : slot.member.type;
}

// Narrows a picture that describes a whole frame to one of its fields.
void place_field(CodingPicture& picture, const EncoderParams& params, int field) {
    // The first field is the top one when TopFieldFirst is set; when it is 0, the second field is.
    const bool top = (field == 0) == (params.settings.TopFieldFirst != 0);
    picture.flags &= ~kPictureFrame;
    picture.flags |= (top ? kPictureTopField : kPictureBottomField) | (field == 0 ? kPictureFirstField : 0);
    picture.pic_struct = top ? kPicStructTopField : kPicStructBottomField;
    picture.duration = 1;
    picture.poc += field;
    picture.presentation_time += field;
    picture.display_ordinal += field;
    if (top) return;
    picture.src_luma += params.luma_geometry.stride;
    for (const std::uint8_t*& origin : picture.src_chroma) origin += params.chroma_geometry.stride;
}

void gop_place_picture(CodingPicture& picture, const EncoderParams& params, const Slot& slot) {
    InputPicture& frame = *slot.member.input;
    picture = {};
    picture.type = slot_type(params.settings, slot);
    picture.type_hint = frame.type_hint;
    picture.flags = kPictureFrame;
    if (picture.type != PictureType::B) picture.flags |= kPictureReference;
    // Just the first field is IDR, so the buffer is emptied and frame_num restarted once per
    // frame.
    if (slot.member.idr && slot.field == 0) picture.flags |= kPictureIdr;
    picture.poc = slot.member.poc;
    picture.display_ordinal = 2 * frame.display_number;
    picture.costs = frame.costs;
    picture.input = &frame;
    picture.src_luma = frame.luma.origin();
    picture.src_chroma = {frame.chroma[kCb].origin(), frame.chroma[kCr].origin()};
    picture.pic_struct = frame.pic_struct;
    picture.duration = frame.duration;
    picture.presentation_time = frame.presentation_time;
    if (params.sps.field_pictures) place_field(picture, params, slot.field);
}

void number_picture(GopQueue& queue, CodingPicture& picture) {
    if (picture.is_idr()) queue.frame_num = 0;
    picture.frame_num = queue.frame_num;
    picture.idr_pic_id = queue.idr_pic_id;
    picture.coding_ordinal = 2 * queue.handed_out + (picture.is_second_field() ? 1 : 0);

    if (picture.is_idr()) ++queue.idr_pic_id;
    // A first field stops here, so its second field shares its frame_num and the frame is counted
    // once. frame_num moves on only after a reference: IDR 0, P 1, B 2, B 2, P 2.
    if (picture.is_first_field()) return;
    if (picture.is_reference()) ++queue.frame_num;
    ++queue.handed_out;
}

CodingPicture& gop_next_in_coding_order(GopQueue& queue) {
    const Slot slot = gop_slot_in_coding_order(queue, queue.emit_index++);
    gop_place_picture(queue.current, queue.params, slot);
    number_picture(queue, queue.current);

    // The timing needs the output time of the following picture to limit this one's removal. After
    // the last slot that is unknown, as the next group is not formed yet.
    const bool last = queue.emit_index == slot_count(queue);
    std::optional<int> next_output_time;
    if (!last) next_output_time = gop_slot_in_coding_order(queue, queue.emit_index).output_time();
    time_coded_picture(queue.clocks, queue.current, slot.output_time(), next_output_time);

    // Comes last because `slot` still refers to a member of the group; the picture returned lives
    // in queue.current and survives.
    if (last) open_group(queue);
    return queue.current;
}

}  // namespace

GopQueue::GopQueue(const CodingContext& context, const RateControlFacade& facade)
    : params(context.params), rate_control(facade), pool(context), clocks(params) {
    group.reserve(params.settings.BFramesCount + 1);
    gop_reset_counters(*this);
}

bool gop_queue_put_frame(GopQueue& queue, const FrameSubmission& submission) {
    std::unique_lock guard(queue.lock);
    InputPicture* frame = input_pool_find_free(queue.pool);
    if (!frame) return false;

    guard.unlock();
    input_pool_fill(queue.pool, *frame, submission);
    guard.lock();

    // Must precede the count below, which start_sequence reads.
    if (queue.draining) start_sequence(queue);
    input_pool_put(queue.pool, *frame);
    ++queue.accepted;
    return true;
}

void gop_queue_begin_flush(GopQueue& queue) {
    const Guard guard(queue.lock);
    input_pool_end_lookahead(queue.pool);
    queue.draining = true;
}

void gop_queue_set_end_of_stream(GopQueue& queue) {
    const Guard guard(queue.lock);
    queue.end_of_stream = true;
}

void gop_queue_reset(GopQueue& queue) {
    const Guard guard(queue.lock);
    input_pool_reset(queue.pool);
    gop_reset_counters(queue);
    // Decoding time is not turned back, so the other two clocks are brought to it and new frames
    // continue from there.
    queue.clocks.present_clock = queue.clocks.output_clock = queue.clocks.decode_clock;
    drop_host_user_data(queue);
}

CodingPicture* gop_get_next_picture(GopQueue& queue) {
    const Guard guard(queue.lock);
    fill_group(queue);
    return queue.group_ready ? &gop_next_in_coding_order(queue) : nullptr;
}

int gop_picture_done(GopQueue& queue, const CodingPicture& picture, std::span<std::uint8_t> user_info) {
    const Guard guard(queue.lock);
    InputPicture& frame = *picture.input;
    const int size = std::min(frame.user_info_size, static_cast<int>(user_info.size()));
    std::copy_n(frame.user_info.begin(), size, user_info.begin());
    // A first field keeps the record, because the second field is coded from the same samples. The
    // user information is copied before the release.
    if (!picture.is_first_field()) input_pool_release(frame);
    return size;
}

DrainState gop_drain_state(const GopQueue& queue) {
    const Guard guard(queue.lock);
    // The difference is the number of frames not yet handed out; a field pair counts until its
    // second field goes out.
    return {queue.draining, queue.accepted - queue.handed_out};
}

void gop_pictures_to_come(const GopQueue& queue, std::vector<PictureToCome>& pictures) {
    const Guard guard(queue.lock);
    pictures.clear();
    // After the last picture the group is already open again, so the list comes back empty.
    if (!queue.group_ready) return;
    for (int index = queue.emit_index; index < slot_count(queue); ++index) {
        const Slot slot = gop_slot_in_coding_order(queue, index);
        const InputPicture& frame = *slot.member.input;
        pictures.push_back({&frame, frame.presentation_time + slot.field, 2 * frame.display_number + slot.field});
    }
}

const UserDataItem* gop_claim_host_user_data(GopQueue& queue, const CodingPicture& picture) {
    const Guard guard(queue.lock);
    UserDataItem* item = queue.host_user_data;
    if (!item || item->state < TREL_ITEM_PENDING) return nullptr;
    // Halving the ordinal gives the display number for frames and fields alike. An item due from
    // frame 5 is refused to a B picture of frame 4 (ordinal 8) but goes to a P picture of frame 6
    // (ordinal 12), even if that is coded first.
    if (picture.display_ordinal / 2 < queue.host_user_data_frame) return nullptr;
    item->state = TREL_ITEM_WRITTEN;
    return item;
}

void gop_host_user_data_delivered(GopQueue& queue) {
    const Guard guard(queue.lock);
    // If a newer item has replaced the written one meanwhile, it is still pending and must stay.
    if (!queue.host_user_data || queue.host_user_data->state != TREL_ITEM_WRITTEN) return;
    queue.host_user_data->state = TREL_ITEM_IDLE;
    queue.host_user_data = nullptr;
}

}  // namespace trelvideo
