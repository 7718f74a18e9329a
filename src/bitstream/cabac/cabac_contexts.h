#pragma once

#include <array>
#include <cstdint>

#include "core/picture_type.h"

namespace trelvideo {

// A context's state as 2 * (preCtxState & 63) + (preCtxState >> 6), so that bit 0 is valMPS (H.264 9.3.1.1). It is a
// type of its own because a store to a plain byte would make the compiler reload whatever else the coder holds.
enum class CabacState : std::uint8_t {};

inline constexpr int kCabacStateCount = 128;
inline constexpr int kCabacContextCount = 460;  // those of 4:2:0 coding

// The context states of a slice, by ctxIdx. Copying it saves the adaptive state of the entropy coder.
struct CabacContexts {
    std::array<CabacState, kCabacContextCount> states{};

    CabacState& operator[](int ctx_idx) { return states[ctx_idx]; }
    bool operator==(const CabacContexts&) const = default;
};

// The slope and offset that give a context its first state.
struct CabacInitialiser {
    std::int8_t m;
    std::int8_t n;
};

CabacState cabac_ctx_init_one(CabacInitialiser initialiser, int slice_qp);

// Gives all contexts their first states; P and B slices those of cabac_init_idc 0.
void cabac_ctx_init(CabacContexts& contexts, SliceType slice_type, int slice_qp);

}  // namespace trelvideo
