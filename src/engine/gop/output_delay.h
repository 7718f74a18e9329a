#pragma once

#include "core/encoder_settings.h"

namespace trelvideo {

// Field periods by which output lags decoding so that no reordered picture is due before it is decoded. Some target
// devices cap the value that the stream signals; this is the value before that cap.
constexpr int output_delay(const EncoderSettings& settings) {
    int delay = settings.BFramesCount > 0 ? 2 : 0;
    if (settings.PyramidCoding) delay = (settings.BFramesCount + 2) / 2 * 2;

    switch (settings.PulldownMode) {
        case kPulldown23:
        case kPulldown32: return (3 * delay + 1) / 2;
        case kPulldownFrames23:
        case kPulldownFrames32:
        case kPulldownByHost: return 3 * delay;
        default: return delay;
    }
}

}  // namespace trelvideo
