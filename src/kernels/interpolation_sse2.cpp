/*
 * Instantiates the shared lane kernels for Lanes128 and adds a chroma kernel for width 4, which
 * handles two rows per register and so needs an even height.
 */
#include "kernels/interpolation_lanes.h"

namespace trelvideo {
namespace {

// Two rows to a register.
[[gnu::flatten]] void mc_chroma4_sse2(std::uint8_t* dst, const std::uint8_t* src, int height, Stride stride,
                                      int x_fraction, int y_fraction) {
    const interpolation_lanes::ChromaWeights<Lanes128> weights(x_fraction, y_fraction);
    const auto across = [&](const std::uint8_t* at, Stride step) {
        return weights.across(widen_low(load_rows<Lanes128, 4, 2>(at, step)),
                              widen_low(load_rows<Lanes128, 4, 2>(at + 1, step)));
    };
    // A step of 0 loads row 0 twice, which puts it in the high half, where the loop expects the
    // last row done.
    Lanes128 lower = across(src, 0);
    for (int y = 0; y < height; y += 2) {
        const Lanes128 previous = std::exchange(lower, across(src + (y + 1) * stride, stride));
        // For y = 0, `lower` now holds rows 1 and 2, and the upper operand joins row 0 from
        // `previous` with row 1.
        const Lanes128 rows = weights.down(low_halves(high_halves(previous, previous), lower), lower);
        store_rows<4, Lanes128, 2>(dst + y * kMbChromaSize, kMbChromaSize, pack_unsigned16(rows, rows));
    }
}

}  // namespace

void init_interpolation_kernels_sse2(KernelTable& table) {
    interpolation_lanes::fill_table<Lanes128>(table);
    table.mc_chroma[kChromaWidth4] = mc_chroma4_sse2;
}

}  // namespace trelvideo
