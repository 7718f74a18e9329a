#pragma once

#include <cstdint>

namespace trelvideo {

// The sizes that frame_num and pic_order_cnt_lsb may have, in bits.
inline constexpr int kMinCounterBits = 4;
inline constexpr int kMaxCounterBits = 16;

// The smallest such size that tells `count` values apart, or the largest when none does.
constexpr int counter_bits_for(std::int64_t count) {
    int bits = kMinCounterBits;
    while (bits < kMaxCounterBits && (1 << bits) < count) ++bits;
    return bits;
}

// Keeps frame_num from wrapping between IDR pictures, which come every `idr_period` I pictures or, with 0, never again.
constexpr int min_frame_num_bits(int intra_period, int idr_period) {
    return idr_period > 0 ? counter_bits_for(std::int64_t{intra_period} * idr_period) : kMaxCounterBits;
}

// The order count steps by two a frame, and must reach from one anchor to the next within half its range.
constexpr int min_poc_bits(int anchor_distance) {
    return counter_bits_for(std::int64_t{4} * anchor_distance);
}

}  // namespace trelvideo
