#pragma once

#include <cstdint>
#include <vector>

#include "engine/encoder_statistics.h"
#include "engine/encoding_loop.h"
#include "engine/frame_submission.h"
#include "engine/gop/dpb.h"
#include "engine/gop/gop_queue.h"
#include "engine/picture/picture_coder.h"
#include "engine/rate/rate_control_facade.h"
#include "engine/video_callback.h"
#include "macroblock/coding_context.h"
#include "platform/synchronized.h"

namespace trelvideo {

// The picture pipeline of one stream, from the engine's init to its done. The host's thread calls the public
// operations, which give false on failure; the private ones run on the picture thread.
class EncodingSession {
public:
    // The arguments must outlive the session, and the parameters be derived.
    EncodingSession(const EncoderParams& params, IVideoCallback& callback, int user_info_size,
                    Synchronized<EncoderStatistics>& statistics);

    // Waits only until the input pool has a free record.
    bool put_frame(const FrameSubmission& submission);
    bool flush();
    // Ends the sequence, unless it has no picture since the last end or abort.
    bool end_of_stream();
    void abort();

private:
    bool queue_frame(const FrameSubmission& submission);

    EncodingLoop::Step code_next_picture();
    void code_picture(CodingPicture& picture, DpbEntry& recon);
    void update_statistics(const CodingPicture& picture, const DpbEntry& recon);
    bool deliver_picture(const CodingPicture& picture, const DpbEntry& recon);
    void describe_picture(const CodingPicture& picture);
    PreviewRecord build_preview_picture(const CodingPicture& picture, const DpbEntry& recon) const;
    bool output_access_unit();

    const EncoderParams& params_;
    IVideoCallback& callback_;
    Synchronized<EncoderStatistics>& statistics_;

    CodingContext context_;
    RateControlFacade rate_control_;
    GopQueue gop_queue_;
    Dpb dpb_;
    PictureCoder picture_coder_;

    CodedPictureRecord coded_picture_;
    bool sequence_open_ = false;  // a picture has been delivered since the last end of sequence or abort
    std::vector<PictureToCome> pictures_to_come_;
    std::vector<LaterPicture> later_pictures_;
    std::vector<std::uint8_t> user_info_;
    std::vector<std::uint8_t> grey_chroma_;  // stands in for both chroma planes in the previews of a monochrome stream
    std::int64_t start_time_;

    EncodingLoop loop_;  // last, so that its job has ended before anything that it uses goes away
};

}  // namespace trelvideo
