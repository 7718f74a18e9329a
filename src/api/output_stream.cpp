/*
 * Checks a host's stream for the functions that the library calls, and copies data into it piece
 * by piece: room is requested, filled, then confirmed.
 */
#include "api/output_stream.h"

#include <algorithm>

namespace trelvideo {

const char* missing_output_function(const OutputStream& stream) {
    if (!stream.request) return "request";
    if (!stream.confirm) return "confirm";
    if (!stream.usable_bytes) return "usable_bytes";
    if (!stream.auxinfo) return "auxinfo";
    return nullptr;
}

const char* missing_meta_function(const OutputStream& stream) {
    if (!stream.auxinfo) return "auxinfo";
    if (!stream.done) return "done";
    return nullptr;
}

bool write_to_output_stream(OutputStream& stream, std::span<const std::uint8_t> data) {
    const std::int32_t piece_size = stream.usable_bytes(&stream);
    // A size of 0 would keep the loop from ending, and a negative one would turn into a huge
    // count.
    if (piece_size <= 0) return false;
    while (!data.empty()) {
        std::uint8_t* room = stream.request(&stream, piece_size);
        if (!room) return false;
        // With pieces of 1024, 2500 bytes go as 1024, 1024 and 452. Each request is for a full
        // piece; confirm tells how much was used.
        const std::size_t count = std::min(data.size(), static_cast<std::size_t>(piece_size));
        std::copy_n(data.data(), count, room);
        stream.confirm(&stream, static_cast<std::int32_t>(count));
        data = data.subspan(count);
    }
    return true;
}

}  // namespace trelvideo
