#pragma once

#include <cstdint>

#include "kernels/lanes.h"

// What the converters share. They keep to the operations of kernels/lanes.h that plain MMX has, which leaves out its
// averages, minima, maxima, shuffles and unsigned products.

namespace trelvideo {

// All vector converters work on groups of 8 pixels of a line, two groups to a step.
inline constexpr int kGroupPixels = 8;
inline constexpr int kStepPixels = 2 * kGroupPixels;

// Lines go through the working buffers on the stack in strips of at most this many pixels.
inline constexpr int kStripPixels = 2048;

// Prefetches are this many bytes apart.
inline constexpr int kPrefetchDistance = 32;

inline Lanes64 even_bytes(Lanes64 bytes) {
    return bit_and(bytes, splat16<Lanes64>(0xFF));
}

inline Lanes64 odd_bytes(Lanes64 bytes) {
    return shift_right_unsigned16(bytes, 8);
}

// The reverse of even_bytes and odd_bytes, for lanes in 0..255.
inline Lanes64 merge_bytes(Lanes64 even, Lanes64 odd) {
    return bit_or(even, shift_left16(odd, 8));
}

// The product shifted right by 16 bits, toward minus infinity.
inline Lanes64 scale_high(Lanes64 lanes, std::int16_t factor) {
    return mul_high16(lanes, splat16<Lanes64>(factor));
}

inline Lanes64 add_constant(Lanes64 lanes, std::int16_t constant) {
    return add16(lanes, splat16<Lanes64>(constant));
}

// One 16-bit lane for each pixel pair of a group.
struct ChromaLanes {
    Lanes64 cb;
    Lanes64 cr;
};

// Bytes 0, 1 and 2 of four pixels, as 16-bit lanes.
struct PixelLanes {
    Lanes64 byte0;
    Lanes64 byte1;
    Lanes64 byte2;
};

// Lane i of the two halves is pixel pair i of a group, so chroma needs no horizontal addition.
struct SplitGroup {
    PixelLanes even;
    PixelLanes odd;
};

// Loads exactly the bytes of one group. The comments name bytes 0, 1 and 2 of a pixel B, G and R.
template <int PixelBytes>
SplitGroup split_group(const std::uint8_t* pixels);

template <>
inline SplitGroup split_group<4>(const std::uint8_t* pixels) {
    const auto gather = [](Lanes64 first, Lanes64 second) {
        const Lanes64 blue_green = unpack_low16(first, second);
        return PixelLanes{widen_low(blue_green), widen_high(blue_green), widen_low(unpack_high16(first, second))};
    };
    const Lanes64 q0 = load<Lanes64>(pixels);
    const Lanes64 q1 = load<Lanes64>(pixels + 8);
    const Lanes64 q2 = load<Lanes64>(pixels + 16);
    const Lanes64 q3 = load<Lanes64>(pixels + 24);
    return {gather(unpack_low8(q0, q1), unpack_low8(q2, q3)),     // B0 B2 G0 G2 R0 R2 x x, B4 B6 ...
            gather(unpack_high8(q0, q1), unpack_high8(q2, q3))};  // B1 B3 G1 G3 R1 R3 x x, B5 B7 ...
}

template <>
inline SplitGroup split_group<3>(const std::uint8_t* pixels) {
    struct Bytes24 {
        Lanes64 q0, q1, q2;
    };
    // Interleaves bytes 0 to 11 with bytes 12 to 23.
    const auto shuffle = [](const Bytes24& in) {
        return Bytes24{unpack_high8(unpack_low32(in.q0, in.q0), in.q1), unpack_low8(unpack_high32(in.q0, in.q0), in.q2),
                       unpack_high8(unpack_low32(in.q1, in.q1), in.q2)};
    };
    // B0 B2 B4 B6 G0 G2 G4 G6, R0 R2 R4 R6 B1 B3 B5 B7, G1 G3 G5 G7 R1 R3 R5 R7
    const Bytes24 sorted =
        shuffle(shuffle({load<Lanes64>(pixels), load<Lanes64>(pixels + 8), load<Lanes64>(pixels + 16)}));
    return {{widen_low(sorted.q0), widen_high(sorted.q0), widen_low(sorted.q1)},
            {widen_high(sorted.q1), widen_low(sorted.q2), widen_high(sorted.q2)}};
}

}  // namespace trelvideo
