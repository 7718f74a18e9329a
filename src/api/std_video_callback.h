#pragma once

#include "engine/video_callback.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo {

// Delivers what the engine has coded to the host of an instance with an open session.
class CStdVideoCallback final : public IVideoCallback {
public:
    explicit CStdVideoCallback(trelVideoInstance& instance) : instance_(instance) {}

    // Writes the unit between its side-information records. A refusal marks the instance aborted.
    int output_picture(const CodedPictureRecord& record) override;
    void preview_picture(const PreviewRecord& record) override;
    // Marks the instance aborted.
    void coding_failed() override;

private:
    trelVideoInstance& instance_;
};

}  // namespace trelvideo
