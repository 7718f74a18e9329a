#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "trelvideo/records.h"

namespace trelvideo {

// The first function that the library calls on an output stream, or on a meta-data stream, and that the host has left
// null; null when there is none.
const char* missing_output_function(const OutputStream& stream);
const char* missing_meta_function(const OutputStream& stream);

// Copies `data` in pieces of the size that the stream likes. False when it refuses one; the pieces before it stay.
bool write_to_output_stream(OutputStream& stream, std::span<const std::uint8_t> data);

inline int send_auxinfo(OutputStream& stream, std::uint32_t id, void* data = nullptr, std::size_t size = 0) {
    return stream.auxinfo(&stream, 0, id, data, static_cast<std::int32_t>(size));
}

template <class Record>
void send_record(OutputStream& stream, std::uint32_t id, Record record) {
    send_auxinfo(stream, id, &record, sizeof record);
}

}  // namespace trelvideo
