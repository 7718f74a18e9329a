#pragma once

#include <bit>

#include "bitstream/cabac/cabac_contexts.h"
#include "bitstream/cabac/cabac_engine.h"
#include "bitstream/cabac/cabac_state_tables.h"

// The CABAC syntax is walked once, over a sink: a CabacEngine codes the bins, a CabacCounter adds up their cost. Both
// move the context states alike.
namespace trelvideo {

struct CabacCounter {
    static constexpr int kBit = 1 << 16;

    int cost = 0;  // in units of 1 / kBit bit
};

inline void cabac_put_decision(CabacCounter& counter, CabacState& state, bool bin) {
    counter.cost += CabacBitCost[bin][static_cast<unsigned>(state)];
    state = cabac_next_state(state, bin);
}

inline void cabac_put_bypass(CabacCounter& counter, int count, unsigned) {
    counter.cost += count * CabacCounter::kBit;
}

// It is priced as a decision in a fixed state that strongly expects a 0.
inline void cabac_put_terminate(CabacCounter& counter, bool bin) {
    constexpr int kState = 4;
    counter.cost += CabacBitCost[bin][kState];
}

// `value` bins 1 and a bin 0: the first in the context `ctx_idx`, all others in the next one.
template <class Sink>
void cabac_put_unary(Sink& sink, CabacContexts& contexts, int ctx_idx, int value) {
    cabac_put_decision(sink, contexts[ctx_idx], value > 0);
    for (int i = 1; i <= value; ++i) cabac_put_decision(sink, contexts[ctx_idx + 1], i < value);
}

// The Exp-Golomb suffix of H.264 9.3.2.3, in bypass bins.
template <class Sink>
void cabac_put_exp_golomb(Sink& sink, int value, int order) {
    const unsigned code = static_cast<unsigned>(value) + (1U << order);
    const int suffix_bits = static_cast<int>(std::bit_width(code)) - 1;
    const int prefix_bits = suffix_bits - order + 1;
    cabac_put_bypass(sink, prefix_bits, (1U << prefix_bits) - 2);
    cabac_put_bypass(sink, suffix_bits, code - (1U << suffix_bits));
}

}  // namespace trelvideo
