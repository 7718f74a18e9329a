/*
 * Runs clips through the engine and holds the result against an independent decoder. The recorder
 * appends each coded picture to one stream and files its preview under the frame number, so that
 * previews delivered in coding order come out in display order. expect_decoded_exactly then has
 * ffmpeg decode the streams and compares the frames with the previews. EngineHost ties an engine
 * with an open session to a recorder whose content grows with each clip.
 */
#include "engine/engine_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/ffmpeg.h"

namespace trelvideo::test {
namespace {

void copy_plane(Plane& plane, const std::uint8_t* origin, Stride stride) {
    for (int y = 0; y < plane.height; ++y) std::copy_n(origin + y * stride, plane.width, &plane.at(0, y));
}

void expect_same_frames(const Clip& previews, const Decoded& decoded) {
    // A failed ASSERT leaves only this function, so the caller still compares the remaining
    // streams.
    ASSERT_EQ(decoded.complaints, "");
    ASSERT_EQ(decoded.frames.size(), previews.size());
    for (std::size_t i = 0; i < previews.size(); ++i) {
        ASSERT_EQ(first_difference(previews[i], decoded.frames[i]), "") << "frame " << i;
    }
}

}  // namespace

void expect_decoded_exactly(const std::vector<Recording>& recordings) {
    std::vector<Bytes> streams;
    for (const Recording& recording : recordings) streams.push_back(recording.stream);
    const std::vector<Decoded> decoded = try_decode_together(streams);
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "stream " << i);
        expect_same_frames(recordings[i].previews, decoded[i]);
    }
}

int Recorder::output_picture(const CodedPictureRecord& record) {
    stream_.insert(stream_.end(), record.data.begin(), record.data.end());
    // Ordinals count fields, two to a frame: 6 and 7 both give frame 3. The preview is filed under
    // this number, so a picture must be output before its preview.
    frame_number_ = record.display_ordinal / 2;
    return kDelivered;
}

void Recorder::preview_picture(const PreviewRecord& record) {
    if (!record.valid) return;
    Frame& frame = previews_[frame_number_] = Frame(record.width, record.height);
    copy_plane(frame.planes[0], record.luma, record.stride);
    for (const int plane : {kCb, kCr}) copy_plane(frame.planes[1 + plane], record.chroma[plane], record.stride / 2);
}

Recording Recorder::result() const {
    Recording recording{stream_, {}};
    for (const auto& [number, frame] : previews_) recording.previews.push_back(frame);
    return recording;
}

EncoderSettings engine_settings(const EngineChanges& changes) {
    EncoderSettings settings;
    settings.Profile = kProfileHigh;
    settings.Level = 41;
    settings.TransformType = kTransformBoth;
    settings.RCMode = kFixedQp;
    settings.BFramesCount = 2;
    settings.Buffering = 0;
    settings.CalcQuality = 1;
    return changed(settings, changes);
}

FrameSubmission submission_of(const PackedFrame& frame) {
    FrameSubmission submission;
    submission.pixels = frame.pixels();
    submission.width = frame.width;
    submission.height = frame.height;
    submission.stride = frame.stride;
    submission.colour_source = ColourSourceCode::I420;
    return submission;
}

EngineHost::EngineHost(EncoderSettings settings, int width, int height) {
    PictureSize size{width, height};
    // The settings were taken by value because this call corrects them in place.
    EXPECT_EQ(engine->set_settings(&settings, &size), kOk);
    EXPECT_EQ(engine->init(&recorder, 0), kOk);
}

void EngineHost::put(const Frame& frame, UserDataItem* item, const UserDataBlock* block) {
    const PackedFrame packed = pack_frame(frame);
    // The submission points into the packed frame, which lives only until this function returns,
    // whereas a user data item stays in use until the engine marks it idle.
    FrameSubmission submission = submission_of(packed);
    submission.user_data_item = item;
    submission.user_data_block = block;
    EXPECT_EQ(engine->put_frame(&submission), kOk);
}

Recording EngineHost::encode(const Clip& clip) {
    for (const Frame& frame : clip) put(frame);
    EXPECT_EQ(engine->flush(), kOk);
    // Nothing clears the recorder, so a second call returns the pictures of the first clip as
    // well.
    return recorder.result();
}

EncoderStatistics EngineHost::statistics() const {
    EncoderStatistics statistics;
    EXPECT_EQ(engine->get_statistics(&statistics), kOk);
    return statistics;
}

Recording encode_with_engine(const EngineChanges& changes, const Clip& clip) {
    // The size comes from the first frame, so the clip must not be empty.
    return EngineHost(engine_settings(changes), clip[0].width(), clip[0].height()).encode(clip);
}

}  // namespace trelvideo::test
