#pragma once

#include <cstdint>

#include "bitstream/bit_writer.h"
#include "bitstream/cavlc/cavlc_tables.h"

// The CAVLC syntax is walked once, over a sink: a BitWriter takes the codes, a CavlcCounter only their lengths.
namespace trelvideo {

struct CavlcCounter {
    int bit_count = 0;
};

inline void put_bits(CavlcCounter& counter, int count, std::uint32_t) {
    counter.bit_count += count;
}

template <class Sink>
void put_vlc(Sink& sink, Vlc code) {
    put_bits(sink, code.length, code.value);
}

// ue(v) as one field, which holds every value below 65535.
template <class Sink>
void put_ue(Sink& sink, int value) {
    put_bits(sink, ue_length(value), static_cast<std::uint32_t>(value) + 1);
}

template <class Sink>
void put_se(Sink& sink, int value) {
    put_ue(sink, se_code_number(value));
}

}  // namespace trelvideo
