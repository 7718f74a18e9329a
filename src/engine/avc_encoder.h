#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/encoder_settings.h"
#include "engine/encoder_statistics.h"
#include "engine/frame_submission.h"
#include "engine/params/config_file.h"
#include "engine/result.h"
#include "engine/video_callback.h"

namespace trelvideo {

// The engine behind an encoder instance. One thread at a time calls it; only get_statistics may also be called from
// within the callback. Results are those of engine/result.h, and no operation throws.
class IAVCEncoder {
public:
    // Drops and closes a session that is still open.
    virtual ~IAVCEncoder() = default;

    virtual int get_status() = 0;

    virtual int load_settings_file(const char* file_name, EncoderSettings* settings, PictureSize* size,
                                   FileSettings* files) = 0;
    virtual int parse_settings_strings(const char* const* strings, EncoderSettings* settings, PictureSize* size,
                                       FileSettings* files) = 0;
    virtual int save_settings_file(const char* file_name, const EncoderSettings* settings, const PictureSize* size,
                                   const FileSettings* files) = 0;

    virtual int get_default_settings(EncoderSettings* settings, PictureSize* size) = 0;
    // Corrects the caller's records and, when they can be made legal, adopts them. Not while a session is open.
    virtual int set_settings(EncoderSettings* settings, PictureSize* size) = 0;
    virtual int get_settings(EncoderSettings* settings, PictureSize* size) = 0;
    // Corrects the caller's records and tells whether they are legal now.
    virtual int check_settings(EncoderSettings* settings, PictureSize* size) = 0;

    // Opens a session; on failure nothing of it remains. The callback must outlive the session.
    virtual int init(IVideoCallback* callback, int user_info_size) = 0;
    // Closes the session, dropping what is still queued.
    virtual int done() = 0;

    // These three fail once a picture could not be coded or delivered; nothing more is coded in that session.
    virtual int end_of_stream() = 0;
    virtual int flush() = 0;
    // Also refuses, without counting it and without harm to the session, a frame that cannot be converted.
    virtual int put_frame(const FrameSubmission* submission) = 0;
    // Drops the queued frames; no callback runs afterwards.
    virtual int abort() = 0;

    // The SPS and the PPS with start codes, at most TREL_PARAMETER_SETS_MAX_SIZE bytes.
    virtual int get_parameter_sets(std::uint8_t* buffer, std::uint32_t* size) = 0;
    virtual int get_statistics(EncoderStatistics* statistics) = 0;
    virtual int reserved(int, int) = 0;
    // 1 for a null file.
    virtual int write_statistics_report(std::FILE* file) = 0;
};

// Null when there is no memory.
std::unique_ptr<IAVCEncoder> create_engine();

}  // namespace trelvideo
