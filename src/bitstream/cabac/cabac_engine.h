#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "bitstream/cabac/cabac_contexts.h"
#include "bitstream/cabac/cabac_state_tables.h"

namespace trelvideo {

// The arithmetic encoder of H.264 9.3.4. It produces the standard's bytes, but not bit by bit: the bits that leave
// codILow queue up above it in the same register and are stored half a register at a time. A later carry is added to
// the bytes already stored, so no count of outstanding bits is needed. It never checks for room.
struct CabacEngine {
    static constexpr int kRangeBits = 9;
    static constexpr unsigned kInitialRange = 510;
    static constexpr int kChunkBytes = sizeof(std::size_t) / 2;
    static constexpr int kChunkBits = 8 * kChunkBytes;
    static constexpr int kMaxShift = 7;  // with this many bits more in a nearly full queue, `low` still holds the carry

    std::size_t low = 0;             // from the top: a carry, `queued` bits, and kRangeBits that line up with `range`
    unsigned range = kInitialRange;  // codIRange, 256 to 510 between bins
    int queued = 0;                  // below kChunkBits between bins
    int bin_count = 0;               // bins since the slice began
    std::uint8_t* start = nullptr;   // where the slice data begins
    std::uint8_t* pos = nullptr;     // where the next byte is stored
};

// Starts the arithmetic code afresh at `pos` (H.264 9.3.4.1); the counts go on.
inline void cabac_engine_reset(CabacEngine& engine) {
    engine.low = 0;
    engine.range = CabacEngine::kInitialRange;
    engine.queued = 0;
}

// The bits produced since the slice began.
inline int cabac_bit_count(const CabacEngine& engine) {
    return static_cast<int>(engine.pos - engine.start) * 8 + engine.queued;
}

// Stores the first `bytes` bytes of the queue. The code is a number below 1, so a carry never runs past `start`.
inline void cabac_store_queued(CabacEngine& engine, int bytes) {
    engine.queued -= 8 * bytes;
    const int kept_bits = engine.queued + CabacEngine::kRangeBits;
    const std::size_t chunk = engine.low >> kept_bits;
    engine.low -= chunk << kept_bits;

    std::uint8_t* const pos = engine.pos;
    engine.pos += bytes;
    for (int i = 0; i < bytes; ++i) pos[i] = static_cast<std::uint8_t>(chunk >> 8 * (bytes - 1 - i));
    if (chunk >> 8 * bytes) {
        for (std::uint8_t* byte = pos - 1; ++*byte == 0;) --byte;
    }
}

// Moves `count` bits, at most kMaxShift, into the queue and adds `addend` at the new scale.
inline void cabac_shift_low(CabacEngine& engine, int count, unsigned addend = 0) {
    engine.low = (engine.low << count) + addend;
    engine.queued += count;
    if (engine.queued >= CabacEngine::kChunkBits) [[unlikely]] {
        cabac_store_queued(engine, CabacEngine::kChunkBytes);
    }
}

// RenormE of H.264 9.3.4.3 for a new range. Setting bit 0 tells the compiler that there is a bit to find.
inline void cabac_renormalise(CabacEngine& engine, unsigned range) {
    const int shift = std::countl_zero(range | 1) - (32 - CabacEngine::kRangeBits);
    engine.range = range << shift;
    cabac_shift_low(engine, shift);
}

// EncodeDecision of H.264 9.3.4.2. Which symbol comes is by its nature hard to predict, so a mask chooses, not a
// branch.
inline void cabac_put_decision(CabacEngine& engine, CabacState& state, bool bin) {
    const auto index = static_cast<unsigned>(state);
    const unsigned lps_range = RangeLPS[index][(engine.range >> 6) & 3];
    const unsigned mps_range = engine.range - lps_range;
    const unsigned lps_mask = 0U - ((index ^ unsigned{bin}) & 1);
    state = cabac_next_state(state, bin);
    engine.low += mps_range & lps_mask;
    ++engine.bin_count;
    cabac_renormalise(engine, mps_range ^ ((mps_range ^ lps_range) & lps_mask));
}

// EncodeBypass of H.264 9.3.4.4 for the `count` bits of `bins`, most significant first.
inline void cabac_put_bypass(CabacEngine& engine, int count, unsigned bins) {
    engine.bin_count += count;
    while (count > CabacEngine::kMaxShift) {
        count -= CabacEngine::kMaxShift;
        cabac_shift_low(engine, CabacEngine::kMaxShift, (bins >> count) * engine.range);
        bins &= (1U << count) - 1;
    }
    cabac_shift_low(engine, count, bins * engine.range);
}

// EncodeTerminate of H.264 9.3.4.5. A bin 1 flushes the code, whose last bit is then the rbsp_stop_one_bit or precedes
// the I_PCM alignment; cabac_flush_align must follow.
void cabac_put_terminate(CabacEngine& engine, bool bin);

// Completes the last byte of a flushed code with zero bits and stores everything.
void cabac_flush_align(CabacEngine& engine);

}  // namespace trelvideo
