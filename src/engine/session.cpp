/*
 * Turns the host's frames into delivered access units. put_frame queues a frame and starts the
 * loop, whose job, code_next_picture, takes one picture through reconstruction, coding, statistics
 * and delivery. The access unit writer and coded_picture_ are reused, so what one callback
 * receives is overwritten for the next. flush, end_of_stream and abort first wait for the loop,
 * because between them they touch the queue, the rate control and sequence_open_, which the job
 * uses too.
 */
#include "engine/session.h"

#include <algorithm>
#include <utility>

#include "engine/input/prepare_picture.h"
#include "engine/statistics.h"
#include "kernels/cpu.h"
#include "platform/clock.h"
#include "platform/processors.h"

namespace trelvideo {
namespace {

// A preview gives chroma half the luma stride, so the plane is sized by stride and not by width: a
// stride of 1920 and a height of 1088 need 960 * 544 = 522240 bytes. Empty when the stream has
// chroma of its own.
std::vector<std::uint8_t> grey_chroma_plane(const EncoderParams& params) {
    constexpr std::uint8_t kGrey = 128;
    if (params.sps.has_chroma()) return {};
    return std::vector<std::uint8_t>(params.luma_geometry.stride / 2 * (params.luma_geometry.height / 2), kGrey);
}

}  // namespace

// Members are built in the order of the class, so context_ and rate_control_ must stay declared
// ahead of gop_queue_ and picture_coder_, which are given them.
EncodingSession::EncodingSession(const EncoderParams& params, IVideoCallback& callback, int user_info_size,
                                 Synchronized<EncoderStatistics>& statistics)
    : params_(params),
      callback_(callback),
      statistics_(statistics),
      context_(params),
      rate_control_(params),
      gop_queue_(context_, rate_control_),
      dpb_(params),
      picture_coder_(context_, rate_control_, processor_count()),
      user_info_(user_info_size),
      grey_chroma_(grey_chroma_plane(params)),
      start_time_(clock_ms()),
      loop_([this] { return code_next_picture(); }, [this] { callback_.coding_failed(); }) {}

bool EncodingSession::put_frame(const FrameSubmission& submission) {
    if (loop_.failed() || !frame_is_convertible(params_, submission)) return false;

    // Counted first, as the loop may deliver the frame before this call returns.
    statistics_.update([](EncoderStatistics& statistics) { ++statistics.frames_in; });
    if (!queue_frame(submission)) {
        statistics_.update([](EncoderStatistics& statistics) { --statistics.frames_in; });
        return false;
    }
    loop_.start();
    return true;
}

// The pool holds a whole group and the look-ahead's frame, so while it is full the loop has a picture to code.
bool EncodingSession::queue_frame(const FrameSubmission& submission) {
    while (true) {
        // Read before the attempt, so that a frame released between the refusal and the wait still
        // shows as a change of the count.
        const std::uint64_t released = loop_.released_frames();
        if (gop_queue_put_frame(gop_queue_, submission)) return true;
        if (!loop_.wait_for_released_frame(released)) return false;
    }
}

// Rate control treats the pictures of a flush differently, so the flush begins only when the loop has coded all that it
// could without it; otherwise the timing of the threads would change the stream.
bool EncodingSession::flush() {
    loop_.wait();
    gop_queue_begin_flush(gop_queue_);
    loop_.run_here();
    // code_picture reads the drain state anew for each picture, so marking the end before the
    // first run could change how those pictures are coded.
    gop_queue_set_end_of_stream(gop_queue_);
    loop_.run_here();
    return !loop_.failed();
}

bool EncodingSession::end_of_stream() {
    loop_.wait();
    if (loop_.failed()) return false;
    if (!params_.settings.WriteEOS || params_.settings.StreamType < kStreamWithParameterSets) return true;
    // Clearing the flag makes a second call succeed without writing another end of sequence.
    if (!std::exchange(sequence_open_, false)) return true;

    write_end_of_sequence(picture_coder_.access_unit);
    rc_end_sequence(rate_control_, bitwriter_bit_count(picture_coder_.access_unit.au_writer));
    coded_picture_.end_of_sequence = true;
    // The record still describes the last picture, but nothing of its group is left to come.
    coded_picture_.later = {};
    // This unit is delivered outside code_next_picture, whose result would tell the loop of a
    // failure, so the loop is told here.
    if (!output_access_unit()) loop_.fail();
    return !loop_.failed();
}

void EncodingSession::abort() {
    loop_.wait();
    gop_queue_reset(gop_queue_);
    sequence_open_ = false;
}

// The order matters: the statistics read the source samples, so they come before deliver_picture
// gives the frame back to the pool. dpb_end_picture comes last, as the preview points into the
// reconstruction.
EncodingLoop::Step EncodingSession::code_next_picture() {
    CodingPicture* const picture = gop_get_next_picture(gop_queue_);
    if (!picture) return EncodingLoop::Step::NothingToCode;

    DpbEntry& recon = dpb_begin_picture(dpb_, picture->flags);
    dpb_prepare_picture(dpb_, recon, *picture);
    code_picture(*picture, recon);
    update_statistics(*picture, recon);
    if (!deliver_picture(*picture, recon)) return EncodingLoop::Step::Failed;
    dpb_end_picture(dpb_, recon);
    return EncodingLoop::Step::Coded;
}

void EncodingSession::code_picture(CodingPicture& picture, DpbEntry& recon) {
    const bool takes_host_item = can_carry_host_item(params_.settings, picture);
    const UserDataItem* host_item = takes_host_item ? gop_claim_host_user_data(gop_queue_, picture) : nullptr;
    encode_picture(picture_coder_, picture, recon, host_item, gop_drain_state(gop_queue_));
    // Tests the item and not takes_host_item, as the claim may find nothing. The item is reported
    // delivered only after encode_picture has used it.
    if (host_item) gop_host_user_data_delivered(gop_queue_);
}

void EncodingSession::update_statistics(const CodingPicture& picture, const DpbEntry& recon) {
    const bool measure_quality = params_.settings.CalcQuality;
    // Measured before the update, so that the statistics are not held during the pass over the
    // samples.
    const PlaneMeasures error = measure_quality ? picture_squared_error(params_, picture, recon) : PlaneMeasures{};
    const std::size_t bytes = bitwriter_bytes(picture_coder_.access_unit.au_writer).size();
    statistics_.update([&](EncoderStatistics& statistics) {
        // Has to precede the quality update, which divides by the frame count that this call
        // advances.
        count_coded_picture(statistics, params_, picture, bytes);
        statistics.elapsed_ms = static_cast<std::uint32_t>(clock_ms() - start_time_);
        if (measure_quality) update_quality_statistics(statistics, params_, error);
    });
}

// The frame goes back to the pool first, so that the host's thread can fill the record while the unit is delivered.
bool EncodingSession::deliver_picture(const CodingPicture& picture, const DpbEntry& recon) {
    describe_picture(picture);
    // Both this and describe_picture read picture.input, so they must run before gop_picture_done
    // lets the record be refilled. The user data is handed on from user_info_ for the same reason.
    const PreviewRecord preview = build_preview_picture(picture, recon);
    coded_picture_.user_info = std::span(user_info_).first(gop_picture_done(gop_queue_, picture, user_info_));
    // After a first field the frame is still needed for the second one.
    if (!picture.is_first_field()) loop_.note_released_frame();

    if (!output_access_unit()) return false;
    sequence_open_ = true;
    callback_.preview_picture(preview);
    return true;
}

void EncodingSession::describe_picture(const CodingPicture& picture) {
    const EncoderSettings& settings = params_.settings;
    // With a frame offset of 4 and PicTimeOffset 100, a presentation time of 6 is reported as 110
    // and time_offset as 104.
    const std::int64_t time_offset = std::int64_t{picture.input->time_offset} + settings.PicTimeOffset;
    const auto ordinal = [&](int fields) { return static_cast<int>(std::int64_t{fields} + settings.PicNumOffset); };
    CodedPictureRecord& record = coded_picture_;
    // end_of_stream leaves this set, and the record is reused.
    record.end_of_sequence = false;
    record.type = picture.type;
    record.hint = picture.input->type_hint;
    record.display_ordinal = ordinal(picture.display_ordinal);
    record.coding_ordinal = ordinal(picture.coding_ordinal);
    record.duration = picture.duration;
    record.presentation_time = time_offset + picture.presentation_time;
    record.decode_time = time_offset + picture.decode_time;
    record.time_offset = time_offset;
    record.pic_struct = picture.pic_struct;
    record.idr = picture.is_idr();
    record.has_sps = picture.sps_written;
    record.has_pps = picture.pps_written;

    // Those pictures stay in the pool until they are delivered themselves.
    gop_pictures_to_come(gop_queue_, pictures_to_come_);
    later_pictures_.clear();
    for (const PictureToCome& later : pictures_to_come_) {
        const InputPicture& frame = *later.input;
        const auto user_info_size = std::min<std::size_t>(frame.user_info_size, user_info_.size());
        const std::int64_t later_offset = std::int64_t{frame.time_offset} + settings.PicTimeOffset;
        later_pictures_.push_back({.presentation_time = later_offset + later.presentation_time,
                                   .time_offset = later_offset,
                                   .display_ordinal = ordinal(later.display_ordinal),
                                   .user_info = std::span(frame.user_info).first(user_info_size)});
    }
    // Set after the loop, since push_back may move the elements that the span points to.
    record.later = later_pictures_;
}

PreviewRecord EncodingSession::build_preview_picture(const CodingPicture& picture, const DpbEntry& recon) const {
    const DpbEntry& frame = *recon.frame_entry;
    // Both planes of a monochrome preview point to the same grey samples.
    const auto chroma = [&](int plane) { return params_.sps.has_chroma() ? frame.chroma[plane] : grey_chroma_.data(); };
    return {.descriptor = picture.input->preview_descriptor,
            .valid = !picture.is_first_field(),
            .luma = frame.luma,
            .chroma = {chroma(kCb), chroma(kCr)},
            .width = params_.size.Width,
            .height = params_.size.Height,
            .stride = params_.luma_geometry.stride};
}

bool EncodingSession::output_access_unit() {
    simd_state_reset();
    // This is a view, so the writer must keep its bytes until the callback returns.
    coded_picture_.data = bitwriter_bytes(picture_coder_.access_unit.au_writer);
    return callback_.output_picture(coded_picture_) == kDelivered;
}

}  // namespace trelvideo
