#include "bitstream/cabac/cabac_engine.h"

namespace trelvideo {

void cabac_put_terminate(CabacEngine& engine, bool bin) {
    constexpr unsigned kTerminalRange = 2;
    ++engine.bin_count;
    if (!bin) {
        cabac_renormalise(engine, engine.range - kTerminalRange);
        return;
    }
    // EncodeFlush comes to this: every bit of codILow is output, the last one as 1.
    engine.low = (engine.low + engine.range - kTerminalRange) | 1;
    cabac_shift_low(engine, CabacEngine::kMaxShift);
    cabac_shift_low(engine, CabacEngine::kRangeBits - CabacEngine::kMaxShift);
}

void cabac_flush_align(CabacEngine& engine) {
    cabac_shift_low(engine, -engine.queued & 7);
    cabac_store_queued(engine, engine.queued / 8);
}

}  // namespace trelvideo
