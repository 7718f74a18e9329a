#pragma once

#include <array>
#include <cstdint>

#include "platform/aligned_memory.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo {

// Two passes through the host's meta-data stream. The engine's settings point into these buffers.
struct Multipass {
    static constexpr std::size_t kRecordBufferSize = 1024;

    OutputStream* meta_stream = nullptr;
    bool reset_due = false;                    // the session being opened starts a new pass on that stream
    const char* announcement = nullptr;        // what to report once it has
    AlignedBuffer<std::uint8_t> stats_data{};  // all of the first pass's statistics, for the second
    // The engine writes these two for each picture.
    std::array<std::uint8_t, kRecordBufferSize> meta_record{};
    std::uint32_t meta_record_size = 0;
};

// These two choose the pass of the next session in the instance's settings. `mode` is the multipass part of the option
// word. The first gives false when the stream lacks a function, or the host's statistics do not fit in memory.
bool use_meta_stream(trelVideoInstance& instance, OutputStream& meta_stream, std::uint32_t mode);
void use_statistics_file(trelVideoInstance& instance);

// Once the engine's session has begun: only then may the host drop the statistics that it holds.
void open_multipass(trelVideoInstance& instance);

// Hands the statistics of the picture just coded to the meta-data stream, if there is one.
void send_meta_record(Multipass& multipass);

// After the engine's session has ended. A second pass uses its statistics up.
void close_multipass(trelVideoInstance& instance);

}  // namespace trelvideo
