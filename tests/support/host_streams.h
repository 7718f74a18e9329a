#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "support/frame.h"
#include "trelvideo/trelvideo.h"

// The library's threads write to these streams: look at one only after a flush or the end of its session.
namespace trelvideo::test {

// One call of auxinfo.
struct SideRecord {
    // Throws when the size is not that of a Record.
    template <class Record>
    Record as() const {
        if (data.size() != sizeof(Record)) throw std::runtime_error("a side record has the wrong size");
        Record record;
        std::memcpy(&record, data.data(), sizeof record);
        return record;
    }

    std::uint32_t id = 0;
    Bytes data;
    std::size_t position = 0;  // the coded bytes that came before it
};

// Keeps the coded bytes and the side records.
struct CollectingStream : OutputStream {
    CollectingStream();

    // Forgets what it has collected.
    void clear();

    int chunk_size = 4096;                                           // the answer of usable_bytes
    std::size_t capacity = std::numeric_limits<std::size_t>::max();  // a request is refused once this much is held
    std::function<void()> on_call;                                   // when set, runs first in each of its functions

    Bytes bytes;
    std::vector<SideRecord> records;
    std::vector<int> requested;  // the size of each request, refused or not
    Bytes room;                  // what the last request was given
};

// Keeps the statistics of a first pass for the second.
struct MetaDataStream : OutputStream {
    static constexpr std::uint32_t kDone = 0;  // stands for a call of done in `calls`

    MetaDataStream();

    Bytes stored;                      // what a second pass reads
    Bytes written;                     // since the last TREL_META_OPEN_WRITE; stored at TREL_META_CLOSE
    std::vector<std::uint32_t> calls;  // the ids in order
};

}  // namespace trelvideo::test
