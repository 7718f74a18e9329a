/*
 * Implements the stream callbacks that the library calls, as free functions that cast the stream
 * pointer back to the test's own type. For coded bytes, a request hands out a buffer and the
 * confirmation appends what was used of it. For statistics, a single callback acts on the id it is
 * given, serving `stored` and gathering `written` until a close swaps them.
 */
#include "support/host_streams.h"

#include <algorithm>
#include <utility>

namespace trelvideo::test {
namespace {

// The cast holds only for a CollectingStream, whose constructor installs the functions that use
// it.
CollectingStream& enter(OutputStream* stream) {
    auto& self = *static_cast<CollectingStream*>(stream);
    if (self.on_call) self.on_call();
    return self;
}

std::uint8_t* give_room(OutputStream* stream, std::int32_t size) {
    CollectingStream& self = enter(stream);
    self.requested.push_back(size);
    // The test looks at what is held, not at the size asked for: with a capacity of 100 and 90
    // bytes held, a request for 50 is still granted.
    if (self.bytes.size() >= self.capacity) return nullptr;
    // Each granted request reuses the same buffer, so its bytes must be confirmed before the next
    // one.
    self.room.resize(size);
    return self.room.data();
}

void keep_bytes(OutputStream* stream, std::int32_t size) {
    CollectingStream& self = enter(stream);
    self.bytes.insert(self.bytes.end(), self.room.begin(), self.room.begin() + size);
}

std::int32_t tell_chunk_size(OutputStream* stream) {
    return enter(stream).chunk_size;
}

std::int32_t keep_record(OutputStream* stream, std::uint32_t, std::uint32_t id, void* data, std::int32_t size) {
    CollectingStream& self = enter(stream);
    const auto* first = static_cast<const std::uint8_t*>(data);
    self.records.push_back({id, Bytes(first, first + size), self.bytes.size()});
    return 0;
}

std::int32_t serve_meta_data(OutputStream* stream, std::uint32_t, std::uint32_t id, void* data, std::int32_t size) {
    auto& self = *static_cast<MetaDataStream*>(stream);
    auto* bytes = static_cast<std::uint8_t*>(data);
    self.calls.push_back(id);
    switch (id) {
        case TREL_META_OPEN_READ: return self.stored.empty() ? 1 : 0;
        case TREL_META_GET_SIZE: *static_cast<std::uint32_t*>(data) = self.stored.size(); break;
        // Reading starts at the first byte each time, so `size` must not exceed the stored size.
        case TREL_META_READ: std::copy_n(self.stored.begin(), size, bytes); break;
        case TREL_META_RESET: self.stored.clear(); break;
        case TREL_META_OPEN_WRITE: self.written.clear(); break;
        case TREL_META_WRITE: self.written.insert(self.written.end(), bytes, bytes + size); break;
        case TREL_META_CLOSE:
            // A close after reading leaves the statistics alone, because nothing was written.
            if (!self.written.empty()) self.stored = std::exchange(self.written, {});
            break;
        case TREL_META_DISCARD: self.stored.clear(); break;
        default: break;
    }
    return 0;
}

}  // namespace

CollectingStream::CollectingStream() : OutputStream{} {
    request = give_room;
    confirm = keep_bytes;
    usable_bytes = tell_chunk_size;
    auxinfo = keep_record;
}

// Emptying `bytes` also frees the capacity for new requests. The chunk size, the capacity and
// on_call stay as set.
void CollectingStream::clear() {
    bytes.clear();
    records.clear();
    requested.clear();
}

MetaDataStream::MetaDataStream() : OutputStream{} {
    auxinfo = serve_meta_data;
    done = [](OutputStream* stream, std::int32_t) { static_cast<MetaDataStream*>(stream)->calls.push_back(kDone); };
}

}  // namespace trelvideo::test
