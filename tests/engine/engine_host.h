#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/avc_encoder.h"
#include "engine/params/changes.h"
#include "support/clip.h"
#include "support/packing.h"

// A host of the engine itself, for the settings and operations that no export reaches.
namespace trelvideo::test {

struct Recording {
    Bytes stream;
    Clip previews;
};

// Fails the current test unless ffmpeg decodes each stream, without complaint, to exactly its previews.
void expect_decoded_exactly(const std::vector<Recording>& recordings);

// Keeps what the engine delivers. The picture thread writes to it: look only after a flush.
class Recorder : public IVideoCallback {
public:
    int output_picture(const CodedPictureRecord& record) override;
    void preview_picture(const PreviewRecord& record) override;
    void coding_failed() override {}

    Recording result() const;

private:
    Bytes stream_;
    int frame_number_ = 0;  // of the unit delivered last
    std::map<int, Frame> previews_;
};

// High profile at fixed QP with two B pictures between anchors, every picture deblocked; then the changes.
EncoderSettings engine_settings(const EngineChanges& changes = {});

// Points into the frame, which must be I420.
FrameSubmission submission_of(const PackedFrame& frame);

// An engine with an open session.
struct EngineHost {
    // Fails the current test when the settings are refused.
    EngineHost(EncoderSettings settings, int width, int height);

    void put(const Frame& frame, UserDataItem* item = nullptr, const UserDataBlock* block = nullptr);
    // Puts the clip and flushes.
    Recording encode(const Clip& clip);
    EncoderStatistics statistics() const;

    Recorder recorder;
    std::unique_ptr<IAVCEncoder> engine = create_engine();
};

Recording encode_with_engine(const EngineChanges& changes, const Clip& clip);

}  // namespace trelvideo::test
