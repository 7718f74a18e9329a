/*
 * Builds what the engine tests share: legal parameters, painted I420 frames and a queue that hands
 * pictures over in coding order. Parameters from params_with feed a QueueFixture, put() queues a
 * frame and passes the pictures that are ready to the test's code callback, and flush() brings out
 * the rest. A copy of each picture stays in `pictures` for checks after the run.
 */
#include "engine/pipeline_fixture.h"

#include <gtest/gtest.h>

#include "engine/params/derived_params.h"
#include "engine/params/settings_correction.h"
#include "engine/result.h"

namespace trelvideo {

EncoderParams params_with(const SettingsChange& change, int width, int height) {
    EncoderParams params;
    params.size = {width, height};
    params.settings.Buffering = 0;
    change(params.settings);
    // The correction may alter what the test asked for, and its result isn't looked at; what
    // counts is that the check passes. The derivations below read the settings, so they have to
    // come after it.
    settings_correct(params.settings, params.size);
    EXPECT_EQ(settings_check(params.settings, params.size), kOk);
    compute_plane_geometry(params);
    derive_sequence_params(params);
    derive_picture_params(params);
    return params;
}

Painter flat_luma(int value) {
    return [value](int, int) { return value; };
}

Painter noise_luma(unsigned seed) {
    return [seed](int x, int y) {
        // The value depends on nothing but the position and the seed, so noise is the same in each
        // run. Unsigned products wrap, and the top seven bits of the hash give luma from 64 to
        // 191.
        std::uint32_t hash = (x * 73856093U) ^ (y * 19349663U) ^ (seed * 83492791U);
        hash = (hash ^ (hash >> 15)) * 0x2C1B3C6DU;
        hash = (hash ^ (hash >> 12)) * 0x297A2D39U;
        return 64 + static_cast<int>(hash >> 25);
    };
}

// The buffer is filled with the chroma value at full I420 size, w x h x 3 / 2, and then only the
// first w x h bytes are painted over.
PaintedFrame::PaintedFrame(int width, int height, const Painter& painter, int chroma)
    : width_(width), height_(height), pixels_(width * height * 3 / 2, static_cast<std::uint8_t>(chroma)) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels_[y * width + x] = static_cast<std::uint8_t>(painter(x, y));
    }
}

// The submission points into this frame's pixels, so the frame has to outlive its use.
FrameSubmission PaintedFrame::submission() const {
    FrameSubmission submission;
    submission.pixels = pixels_.data();
    submission.width = submission.stride = width_;
    submission.height = height_;
    submission.colour_source = ColourSourceCode::I420;
    return submission;
}

QueueFixture::QueueFixture(const EncoderParams& stream_params)
    : params(stream_params), context(params), rate_control(params), queue(context, rate_control) {}

void QueueFixture::put(const FrameSubmission& submission) {
    ASSERT_TRUE(gop_queue_put_frame(queue, submission));
    take_pictures();
}

void QueueFixture::put(const Painter& painter, int chroma) {
    put(PaintedFrame(params.size.Width, params.size.Height, painter, chroma).submission());
}

void QueueFixture::put_flat_frames(int count) {
    const PaintedFrame frame(params.size.Width, params.size.Height, flat_luma(128));
    for (int i = 0; i < count; ++i) put(frame.submission());
}

// Two rounds are needed: beginning the flush releases waiting frames, and marking the end of the
// stream releases pictures held back until then.
void QueueFixture::flush() {
    gop_queue_begin_flush(queue);
    take_pictures();
    gop_queue_set_end_of_stream(queue);
    take_pictures();
}

void QueueFixture::take_pictures() {
    while (CodingPicture* picture = gop_get_next_picture(queue)) {
        code(*picture);
        // Copied after the callback, so that what it wrote is kept, and before the picture goes
        // back to the queue.
        pictures.push_back(*picture);
        gop_picture_done(queue, *picture, {});
    }
}

}  // namespace trelvideo
