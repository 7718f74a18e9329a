/*
 * Rounds bit rates and buffer sizes to HRD units and weighs one against the other, with 64-bit
 * products so that large rates do not overflow.
 */
#include "engine/params/hrd_units.h"

#include <algorithm>

#include "bitstream/bit_writer.h"
#include "core/arithmetic.h"

namespace trelvideo {
namespace {

constexpr int kMinBufferedFrames = 4;

int hrd_scale(int value, int base) {
    constexpr int kValueBits = 32;
    return hrd_scale_exponent(value, kValueBits, base);
}

// With base 6 and scale 4 the unit is 1024, so 1,000,000 gives count 976 and value 999,424.
// Anything below one unit rises to a full unit.
HrdQuantity to_hrd_units(int value, int base, int wanted_scale) {
    const int scale = wanted_scale != 0 && is_hrd_scale(wanted_scale) ? wanted_scale : hrd_scale(value, base);
    const int unit = 1 << (base + scale);
    return {scale, unit, std::max(value / unit, 1)};
}

}  // namespace

HrdQuantity hrd_bit_rate(int bits_per_second, int wanted_scale) {
    return to_hrd_units(bits_per_second, kBitRateBase, wanted_scale);
}

HrdQuantity hrd_cpb_size(int bits, int wanted_scale) {
    return to_hrd_units(bits, kCpbSizeBase, wanted_scale);
}

// 4,000,000 bits a second at time scale 25 and tick 1 make 160,000 bits a frame, hence 640,000.
// The result can exceed an int.
std::int64_t min_cpb_size(int bits_per_second, int time_scale, int num_units_in_tick) {
    const int frame_bits = saturate_to_int(std::int64_t{bits_per_second} * num_units_in_tick / time_scale);
    return std::int64_t{kMinBufferedFrames} * frame_bits;
}

int max_rate_for_cpb(int bits, int time_scale, int num_units_in_tick) {
    return saturate_to_int(std::int64_t{bits / kMinBufferedFrames} * time_scale / num_units_in_tick);
}

// For 640,000 the tolerance is 20,000: 620,001 passes, 620,000 falls short. The first test matters
// below 32, where the tolerance is 0 and an exact fit would count as short.
bool falls_short(int bits, std::int64_t min_size) {
    constexpr int kToleratedFraction = 32;
    return bits < min_size && min_size - bits >= min_size / kToleratedFraction;
}

}  // namespace trelvideo
