#pragma once

#include <cstdint>

#include "api/instance.h"

// The life of a session. Each step is true when it succeeds. The first needs an instance without a session, and the
// others one with a session.
namespace trelvideo {

// Fails for a null stream or one without a function that it needs. May throw std::bad_alloc, and then opens nothing.
bool open_session(trelVideoInstance& instance, OutputStream* stream, OptionReader options);

// Uses the descriptor's pixels, stride, size and FOURCC.
bool submit_frame(trelVideoInstance& instance, const FrameDescriptor& frame, OptionReader options);

bool flush_session(trelVideoInstance& instance, bool abort);

// Closes the session even when it fails.
bool finish_session(trelVideoInstance& instance, bool abort);

// The same between a trace and the summary for the user.
bool close_session(trelVideoInstance& instance, bool abort);

EncoderStatistics current_statistics(const trelVideoInstance& instance);

}  // namespace trelvideo
