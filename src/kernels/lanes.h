/*
 * Wraps the MMX, integer SSE and SSE2 intrinsics under common names, so that a kernel written once
 * compiles for either register width. Where there is a lane argument, its type picks the
 * instruction; functions such as load and splat16 have none, so their callers name the type. The
 * later helpers, from row loading to the transposes, are built from these wrappers and keep no
 * state. None of them executes emms, so x87 code that follows 64-bit kernels in MMX registers
 * needs one in between.
 */
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/plane.h"

// One vocabulary for the 64-bit registers of integer SSE and the 128-bit registers of SSE2, so that a kernel can be a
// template over its lane type `V`. A number in a name is the width of a lane in bits; lanes are signed unless the name
// says otherwise. Avoid the compiler's own operators on these types: in a 32-bit build they leave the MMX registers.

namespace trelvideo {

// __m64 and __m128i without their aliasing attribute, which a template argument cannot carry.
using Lanes64 [[gnu::vector_size(8)]] = std::remove_reference_t<decltype(std::declval<__m64&>()[0])>;
using Lanes128 [[gnu::vector_size(16)]] = long long;

template <class V>
inline constexpr int kLaneBytes = sizeof(V);
// The number of 16-bit lanes, 4 or 8, and so the number of samples that load_widened reads.
template <class V>
inline constexpr int kLaneWords = sizeof(V) / 2;
// Goes by size alone, so the 16-byte LanePair counts as wide too. The general from32 and splat32
// would hand it an __m128i, which is why it needs its own specialisations.
template <class V>
inline constexpr bool kIsWide = sizeof(V) == sizeof(Lanes128);

// clang-format off
inline Lanes64  bit_and(Lanes64 a, Lanes64 b)                    { return _mm_and_si64(a, b); }
inline Lanes128 bit_and(Lanes128 a, Lanes128 b)                  { return _mm_and_si128(a, b); }
inline Lanes64  bit_or(Lanes64 a, Lanes64 b)                     { return _mm_or_si64(a, b); }
inline Lanes128 bit_or(Lanes128 a, Lanes128 b)                   { return _mm_or_si128(a, b); }
inline Lanes64  bit_xor(Lanes64 a, Lanes64 b)                    { return _mm_xor_si64(a, b); }
inline Lanes128 bit_xor(Lanes128 a, Lanes128 b)                  { return _mm_xor_si128(a, b); }
// The operands change places because andnot inverts its first one. The result is v & ~mask: 0xFF
// with mask 0x0F leaves 0xF0.
inline Lanes64  bit_clear(Lanes64 v, Lanes64 mask)               { return _mm_andnot_si64(mask, v); }
inline Lanes128 bit_clear(Lanes128 v, Lanes128 mask)             { return _mm_andnot_si128(mask, v); }

// The plain sums and differences wrap, and so serve signed and unsigned lanes alike: 250 + 10
// gives 4 in 8 bits, just as -6 + 10 does.
inline Lanes64  add8(Lanes64 a, Lanes64 b)                       { return _mm_add_pi8(a, b); }
inline Lanes128 add8(Lanes128 a, Lanes128 b)                     { return _mm_add_epi8(a, b); }
inline Lanes64  add16(Lanes64 a, Lanes64 b)                      { return _mm_add_pi16(a, b); }
inline Lanes128 add16(Lanes128 a, Lanes128 b)                    { return _mm_add_epi16(a, b); }
inline Lanes64  add32(Lanes64 a, Lanes64 b)                      { return _mm_add_pi32(a, b); }
inline Lanes128 add32(Lanes128 a, Lanes128 b)                    { return _mm_add_epi32(a, b); }
inline Lanes64  sub8(Lanes64 a, Lanes64 b)                       { return _mm_sub_pi8(a, b); }
inline Lanes128 sub8(Lanes128 a, Lanes128 b)                     { return _mm_sub_epi8(a, b); }
inline Lanes64  sub16(Lanes64 a, Lanes64 b)                      { return _mm_sub_pi16(a, b); }
inline Lanes128 sub16(Lanes128 a, Lanes128 b)                    { return _mm_sub_epi16(a, b); }
inline Lanes64  sub32(Lanes64 a, Lanes64 b)                      { return _mm_sub_pi32(a, b); }
inline Lanes128 sub32(Lanes128 a, Lanes128 b)                    { return _mm_sub_epi32(a, b); }

// These stop at the limits of the lane instead of wrapping: 32000 + 1000 gives 32767 here, but
// -32536 with add16.
inline Lanes64  add_saturated16(Lanes64 a, Lanes64 b)            { return _mm_adds_pi16(a, b); }
inline Lanes128 add_saturated16(Lanes128 a, Lanes128 b)          { return _mm_adds_epi16(a, b); }
inline Lanes64  sub_saturated16(Lanes64 a, Lanes64 b)            { return _mm_subs_pi16(a, b); }
inline Lanes128 sub_saturated16(Lanes128 a, Lanes128 b)          { return _mm_subs_epi16(a, b); }
inline Lanes64  add_saturated_unsigned8(Lanes64 a, Lanes64 b)    { return _mm_adds_pu8(a, b); }
inline Lanes128 add_saturated_unsigned8(Lanes128 a, Lanes128 b)  { return _mm_adds_epu8(a, b); }
// A difference below zero becomes 0, which abs_difference8 builds on: 10 - 30 gives 0 and 30 - 10
// gives 20.
inline Lanes64  sub_saturated_unsigned8(Lanes64 a, Lanes64 b)    { return _mm_subs_pu8(a, b); }
inline Lanes128 sub_saturated_unsigned8(Lanes128 a, Lanes128 b)  { return _mm_subs_epu8(a, b); }
inline Lanes64  add_saturated_unsigned16(Lanes64 a, Lanes64 b)   { return _mm_adds_pu16(a, b); }
inline Lanes128 add_saturated_unsigned16(Lanes128 a, Lanes128 b) { return _mm_adds_epu16(a, b); }

// The low or high half of each product; madd16 adds neighbouring products into 32 bits.
inline Lanes64  mul_low16(Lanes64 a, Lanes64 b)                  { return _mm_mullo_pi16(a, b); }
inline Lanes128 mul_low16(Lanes128 a, Lanes128 b)                { return _mm_mullo_epi16(a, b); }
// The signed and unsigned high halves differ once a top bit is set. For the lanes 0xFFFF and 2
// this one sees -1 * 2 and gives -1, while mul_high_unsigned16 sees 65535 * 2 = 131070 and gives
// 1.
inline Lanes64  mul_high16(Lanes64 a, Lanes64 b)                 { return _mm_mulhi_pi16(a, b); }
inline Lanes128 mul_high16(Lanes128 a, Lanes128 b)               { return _mm_mulhi_epi16(a, b); }
inline Lanes64  mul_high_unsigned16(Lanes64 a, Lanes64 b)        { return _mm_mulhi_pu16(a, b); }
inline Lanes128 mul_high_unsigned16(Lanes128 a, Lanes128 b)      { return _mm_mulhi_epu16(a, b); }
// Lane 0 of the result is a0 * b0 + a1 * b1. The sum is exact in 32 bits unless all four factors
// are -32768.
inline Lanes64  madd16(Lanes64 a, Lanes64 b)                     { return _mm_madd_pi16(a, b); }
inline Lanes128 madd16(Lanes128 a, Lanes128 b)                   { return _mm_madd_epi16(a, b); }

inline Lanes64  shift_left16(Lanes64 v, int bits)                { return _mm_slli_pi16(v, bits); }
inline Lanes128 shift_left16(Lanes128 v, int bits)               { return _mm_slli_epi16(v, bits); }
inline Lanes64  shift_left32(Lanes64 v, int bits)                { return _mm_slli_pi32(v, bits); }
inline Lanes128 shift_left32(Lanes128 v, int bits)               { return _mm_slli_epi32(v, bits); }
// Copies of the sign bit move in, so the result rounds toward minus infinity: -5 shifted by 1
// gives -3. Counts above 15 leave just the sign, 0 or -1.
inline Lanes64  shift_right16(Lanes64 v, int bits)               { return _mm_srai_pi16(v, bits); }
inline Lanes128 shift_right16(Lanes128 v, int bits)              { return _mm_srai_epi16(v, bits); }
inline Lanes64  shift_right32(Lanes64 v, int bits)               { return _mm_srai_pi32(v, bits); }
inline Lanes128 shift_right32(Lanes128 v, int bits)              { return _mm_srai_epi32(v, bits); }
// Zeros move in, so the lane is taken as unsigned: 0xFFFB shifted by 1 gives 0x7FFD, where
// shift_right16 gives 0xFFFD.
inline Lanes64  shift_right_unsigned16(Lanes64 v, int bits)      { return _mm_srli_pi16(v, bits); }
inline Lanes128 shift_right_unsigned16(Lanes128 v, int bits)     { return _mm_srli_epi16(v, bits); }
inline Lanes64  shift_right_unsigned32(Lanes64 v, int bits)      { return _mm_srli_pi32(v, bits); }
inline Lanes128 shift_right_unsigned32(Lanes128 v, int bits)     { return _mm_srli_epi32(v, bits); }
inline Lanes64  shift_left64(Lanes64 v, int bits)                { return _mm_slli_si64(v, bits); }
// The wide register is shifted as two separate 64-bit lanes, and bits that leave one do not enter
// the other. Use shift_bytes_up or shift_bytes_down to cross the middle.
inline Lanes128 shift_left64(Lanes128 v, int bits)               { return _mm_slli_epi64(v, bits); }
inline Lanes64  shift_right_unsigned64(Lanes64 v, int bits)      { return _mm_srli_si64(v, bits); }
inline Lanes128 shift_right_unsigned64(Lanes128 v, int bits)     { return _mm_srli_epi64(v, bits); }

// The whole register moves toward its first (down) or last (up) byte, and zeros follow.
template <int Bytes> Lanes64  shift_bytes_down(Lanes64 v)        { return _mm_srli_si64(v, 8 * Bytes); }
// The instruction takes its count as an immediate, so Bytes has to be a template argument. The
// 64-bit forms count in bits instead, hence their 8 * Bytes.
template <int Bytes> Lanes128 shift_bytes_down(Lanes128 v)       { return _mm_srli_si128(v, Bytes); }
template <int Bytes> Lanes64  shift_bytes_up(Lanes64 v)          { return _mm_slli_si64(v, 8 * Bytes); }
template <int Bytes> Lanes128 shift_bytes_up(Lanes128 v)         { return _mm_slli_si128(v, Bytes); }

// Minimum and maximum exist for signed 16-bit and unsigned 8-bit lanes only, as these are the two
// kinds that integer SSE and SSE2 provide.
inline Lanes64  min16(Lanes64 a, Lanes64 b)                      { return _mm_min_pi16(a, b); }
inline Lanes128 min16(Lanes128 a, Lanes128 b)                    { return _mm_min_epi16(a, b); }
inline Lanes64  max16(Lanes64 a, Lanes64 b)                      { return _mm_max_pi16(a, b); }
inline Lanes128 max16(Lanes128 a, Lanes128 b)                    { return _mm_max_epi16(a, b); }
inline Lanes64  min_unsigned8(Lanes64 a, Lanes64 b)              { return _mm_min_pu8(a, b); }
inline Lanes128 min_unsigned8(Lanes128 a, Lanes128 b)            { return _mm_min_epu8(a, b); }
inline Lanes64  max_unsigned8(Lanes64 a, Lanes64 b)              { return _mm_max_pu8(a, b); }
inline Lanes128 max_unsigned8(Lanes128 a, Lanes128 b)            { return _mm_max_epu8(a, b); }

// All ones in the lanes where the comparison holds; byte_signs gathers the top bit of each byte.
inline Lanes64  equal8(Lanes64 a, Lanes64 b)                     { return _mm_cmpeq_pi8(a, b); }
inline Lanes128 equal8(Lanes128 a, Lanes128 b)                   { return _mm_cmpeq_epi8(a, b); }
inline Lanes64  equal16(Lanes64 a, Lanes64 b)                    { return _mm_cmpeq_pi16(a, b); }
inline Lanes128 equal16(Lanes128 a, Lanes128 b)                  { return _mm_cmpeq_epi16(a, b); }
// The comparison is signed: 0xFFFF counts as -1 and is not greater than 0.
inline Lanes64  greater16(Lanes64 a, Lanes64 b)                  { return _mm_cmpgt_pi16(a, b); }
inline Lanes128 greater16(Lanes128 a, Lanes128 b)                { return _mm_cmpgt_epi16(a, b); }
// Bit i comes from byte i, so a comparison that holds everywhere gives 0xFF here and 0xFFFF for
// the wide register.
inline int      byte_signs(Lanes64 v)                            { return _mm_movemask_pi8(v); }
inline int      byte_signs(Lanes128 v)                           { return _mm_movemask_epi8(v); }

// Unsigned: (a + b + 1) >> 1, and the sum of absolute differences of each 8 bytes in the low bits of their 64.
inline Lanes64  average8(Lanes64 a, Lanes64 b)                   { return _mm_avg_pu8(a, b); }
// The sum keeps its ninth bit inside the instruction, so 255 and 254 average to 255 without
// overflow.
inline Lanes128 average8(Lanes128 a, Lanes128 b)                 { return _mm_avg_epu8(a, b); }
inline Lanes64  average16(Lanes64 a, Lanes64 b)                  { return _mm_avg_pu16(a, b); }
inline Lanes128 average16(Lanes128 a, Lanes128 b)                { return _mm_avg_epu16(a, b); }
// Against zero_lanes this adds up the bytes themselves. A sum of 8 is at most 8 * 255 = 2040, so
// many results can be added with add32 before sum_sads reads the total.
inline Lanes64  sad8(Lanes64 a, Lanes64 b)                       { return _mm_sad_pu8(a, b); }
inline Lanes128 sad8(Lanes128 a, Lanes128 b)                     { return _mm_sad_epu8(a, b); }

// The lanes of the low or high halves of a and b in turn.
inline Lanes64  unpack_low8(Lanes64 a, Lanes64 b)                { return _mm_unpacklo_pi8(a, b); }
// `a` comes first, in the lower byte of each pair: a0 b0 a1 b1 and so on. With zeros for `b`, each
// pair is therefore a0, a1 and so on widened to 16 bits.
inline Lanes128 unpack_low8(Lanes128 a, Lanes128 b)              { return _mm_unpacklo_epi8(a, b); }
inline Lanes64  unpack_high8(Lanes64 a, Lanes64 b)               { return _mm_unpackhi_pi8(a, b); }
inline Lanes128 unpack_high8(Lanes128 a, Lanes128 b)             { return _mm_unpackhi_epi8(a, b); }
inline Lanes64  unpack_low16(Lanes64 a, Lanes64 b)               { return _mm_unpacklo_pi16(a, b); }
inline Lanes128 unpack_low16(Lanes128 a, Lanes128 b)             { return _mm_unpacklo_epi16(a, b); }
inline Lanes64  unpack_high16(Lanes64 a, Lanes64 b)              { return _mm_unpackhi_pi16(a, b); }
inline Lanes128 unpack_high16(Lanes128 a, Lanes128 b)            { return _mm_unpackhi_epi16(a, b); }
inline Lanes64  unpack_low32(Lanes64 a, Lanes64 b)               { return _mm_unpacklo_pi32(a, b); }
inline Lanes128 unpack_low32(Lanes128 a, Lanes128 b)             { return _mm_unpacklo_epi32(a, b); }
inline Lanes64  unpack_high32(Lanes64 a, Lanes64 b)              { return _mm_unpackhi_pi32(a, b); }
inline Lanes128 unpack_high32(Lanes128 a, Lanes128 b)            { return _mm_unpackhi_epi32(a, b); }
inline Lanes128 unpack_low64(Lanes128 a, Lanes128 b)             { return _mm_unpacklo_epi64(a, b); }
inline Lanes128 unpack_high64(Lanes128 a, Lanes128 b)            { return _mm_unpackhi_epi64(a, b); }
// Half a register is 32 bits here and 64 bits in the wide form, so the two overloads need unpacks
// of different lane widths.
inline Lanes64  low_halves(Lanes64 a, Lanes64 b)                 { return unpack_low32(a, b); }
inline Lanes128 low_halves(Lanes128 a, Lanes128 b)               { return unpack_low64(a, b); }
inline Lanes64  high_halves(Lanes64 a, Lanes64 b)                { return unpack_high32(a, b); }
inline Lanes128 high_halves(Lanes128 a, Lanes128 b)              { return unpack_high64(a, b); }

// The lanes of a, then those of b, saturated to half their width.
inline Lanes64  pack_unsigned16(Lanes64 a, Lanes64 b)            { return _mm_packs_pu16(a, b); }
// The input lanes are read as signed and only the output is unsigned: -5 gives 0 and 300 gives
// 255, but 0xFFFF is -1 and gives 0. Sums of samples must stay below 32768 to pack correctly.
inline Lanes128 pack_unsigned16(Lanes128 a, Lanes128 b)          { return _mm_packus_epi16(a, b); }
inline Lanes64  pack16(Lanes64 a, Lanes64 b)                     { return _mm_packs_pi16(a, b); }
inline Lanes128 pack16(Lanes128 a, Lanes128 b)                   { return _mm_packs_epi16(a, b); }
// Clamps to the signed 16-bit range: 100000 becomes 32767.
inline Lanes64  pack32(Lanes64 a, Lanes64 b)                     { return _mm_packs_pi32(a, b); }
inline Lanes128 pack32(Lanes128 a, Lanes128 b)                   { return _mm_packs_epi32(a, b); }

inline int      first32(Lanes64 v)                               { return _mm_cvtsi64_si32(v); }
inline int      first32(Lanes128 v)                              { return _mm_cvtsi128_si32(v); }
// clang-format on

// Each group of four 16-bit lanes becomes its lanes A, B, C, D.
template <int A, int B, int C, int D, class V>
V shuffle16(V v) {
    // Two bits for each lane, with A lowest, so each of the four has to be 0 to 3. The order 3, 2,
    // 1, 0 gives 3 + 8 + 16 + 0 = 27 and reverses the group.
    constexpr int kOrder = A | B << 2 | C << 4 | D << 6;
    if constexpr (kIsWide<V>) {
        // Each instruction permutes one half and passes the other through, so it takes both to
        // treat the two groups alike.
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, kOrder), kOrder);
    } else {
        return _mm_shuffle_pi16(v, kOrder);
    }
}

template <class V>
V zero_lanes() {
    return V{};
}

// `value` in the first 32-bit lane, and zeros.
template <class V>
V from32(int value) {
    if constexpr (kIsWide<V>) {
        return _mm_cvtsi32_si128(value);
    } else {
        return _mm_cvtsi32_si64(value);
    }
}

template <class V>
V splat32(int value) {
    if constexpr (kIsWide<V>) {
        return _mm_set1_epi32(value);
    } else {
        return _mm_set1_pi32(value);
    }
}

template <class V>
V splat16(int value) {
    // Only the low 16 bits are kept, so 65535 and -1 fill the lanes with the same pattern.
    if constexpr (kIsWide<V>) {
        return _mm_set1_epi16(static_cast<short>(value));
    } else {
        return _mm_set1_pi16(static_cast<short>(value));
    }
}

template <class V>
V splat8(int value) {
    // The inner cast drops all but the low byte, and the product repeats it four times: 0xAB
    // becomes 0xABABABAB. The factor is unsigned because from 0x80 on the product would overflow
    // an int.
    return splat32<V>(static_cast<int>(static_cast<std::uint8_t>(value) * 0x01010101u));
}

template <class V>
V load(const void* from) {
    // Copying the bytes permits any alignment and any source type. All of sizeof(V) has to be
    // readable, even if the caller wants just the first few bytes. V may also be a plain integer,
    // as in load_low.
    V v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// SSE2 can fold such a load into the instruction that uses it.
template <class V>
V load_aligned(const void* from) {
    // The address has to be a multiple of sizeof(V). This is a promise to the compiler and not a
    // check, and an instruction with the load folded in can fault on any other address.
    return load<V>(__builtin_assume_aligned(from, sizeof(V)));
}

template <class V>
void store(void* to, V v) {
    std::memcpy(to, &v, sizeof v);
}

// Exactly 4, 8 or 16 bytes, and zeros.
template <class V, int Bytes>
V load_low(const void* from) {
    // Nothing past these bytes is read, so this suits the end of a buffer where a full load would
    // run over. The 8-byte case is reached with wide registers only, since 8 bytes fill a Lanes64
    // and take the first branch.
    if constexpr (Bytes == kLaneBytes<V>) {
        return load<V>(from);
    } else if constexpr (Bytes == 8) {
        return _mm_loadl_epi64(static_cast<const __m128i*>(from));
    } else {
        static_assert(Bytes == 4);
        return from32<V>(load<int>(from));
    }
}

template <int Bytes, class V>
void store_low(void* to, V v) {
    // Writes exactly Bytes bytes and ignores the rest of the register. Bytes comes first among the
    // template arguments so that callers can give it and leave V to be deduced.
    if constexpr (Bytes == kLaneBytes<V>) {
        store(to, v);
    } else if constexpr (Bytes == 8) {
        _mm_storel_epi64(static_cast<__m128i*>(to), v);
    } else {
        static_assert(Bytes == 4);
        store(to, first32(v));
    }
}

// `Rows` rows of `Width` bytes side by side; by default as many as fill the register.
template <class V, int Width, int Rows = kLaneBytes<V> / Width>
V load_rows(const std::uint8_t* from, Stride stride) {
    // The rows are split in half until one is left, so Rows has to be a power of two; 3 would lose
    // a row.
    if constexpr (Rows == 1) {
        return load_low<V, Width>(from);
    } else {
        const V upper = load_rows<V, Width, Rows / 2>(from, stride);
        const V lower = load_rows<V, Width, Rows / 2>(from + Rows / 2 * stride, stride);
        // Parts that will fill the register are joined by halves, smaller ones by 32-bit lanes.
        // Four rows of 4 bytes in a Lanes128 first pair up into 8 bytes with unpack_low32, and the
        // two pairs then join with low_halves.
        return Width * Rows == kLaneBytes<V> ? low_halves(upper, lower) : unpack_low32(upper, lower);
    }
}

template <int Width, class V, int Rows = kLaneBytes<V> / Width>
void store_rows(std::uint8_t* to, Stride stride, V v) {
    store_low<Width>(to, v);
    // The shift brings the next row to the front, where the next call stores it. The recursion
    // ends after the last row, without a shift by the full register.
    if constexpr (Rows > 1) store_rows<Width, V, Rows - 1>(to + stride, stride, shift_bytes_down<Width>(v));
}

// The unsigned bytes of one half as 16-bit lanes.
template <class V>
V widen_low(V bytes) {
    // The zeros become the upper bytes of the lanes, so samples stay unsigned: 200 becomes 0x00C8
    // and not -56.
    return unpack_low8(bytes, zero_lanes<V>());
}

template <class V>
V widen_high(V bytes) {
    return unpack_high8(bytes, zero_lanes<V>());
}

// One sample for each 16-bit lane.
template <class V>
V load_widened(const std::uint8_t* from) {
    // Reads just the 4 or 8 bytes that it widens.
    return widen_low(load_low<V, kLaneWords<V>>(from));
}

// Clip1 of each 16-bit lane.
template <class V>
void store_clipped(std::uint8_t* to, V words) {
    // The pack does the clipping: -3 is stored as 0 and 260 as 255. Only the low half is stored,
    // so the second operand is a mere filler.
    store_low<kLaneWords<V>>(to, pack_unsigned16(words, words));
}

template <class V>
V abs16(V v) {
    // The larger of v and -v. The negation of -32768 wraps to itself, so that one value stays
    // negative.
    return max16(v, sub16(zero_lanes<V>(), v));
}

template <class V>
V clamp_magnitude16(V v, V limit) {
    // Limits each lane to the range from -limit to limit, for which no lane of `limit` may be
    // negative. With v = -50 and limit = 20 the minimum keeps -50, and the maximum with -20 then
    // gives -20.
    return max16(min16(v, limit), sub16(zero_lanes<V>(), limit));
}

template <class V>
V abs_difference8(V a, V b) {
    // At least one of the two differences saturates to 0, so the OR passes the other through: for
    // 10 and 30 they are 0 and 20, which gives 20.
    return bit_or(sub_saturated_unsigned8(a, b), sub_saturated_unsigned8(b, a));
}

template <class V>
int sum32(V v) {
    // Folds the register in half until one lane holds the total. Lanes 1, 2, 3, 4 first become 4,
    // 6, 6, 8 by adding the upper half, and the last step adds 4 + 6 = 10 in lane 0.
    if constexpr (kIsWide<V>) v = add32(v, unpack_high64(v, v));
    return first32(add32(v, shift_bytes_down<4>(v)));
}

// The total of a result of sad8, or of several added with add32.
template <class V>
int sum_sads(V v) {
    // Each 64-bit half holds one sum in its low 32-bit lane, so adding the halves is enough, with
    // no further fold as in sum32.
    if constexpr (kIsWide<V>) v = add32(v, unpack_high64(v, v));
    return first32(v);
}

// Transposes a 4x4 block of 16-bit lanes, or two that lie side by side in wide registers.
template <class V>
void transpose4x4(std::array<V, 4>& rows) {
    // Two rounds of interleaving bring the columns together. With narrow registers low01 is r00
    // r10 r01 r11 and low23 is r20 r30 r21 r31, so `a` becomes r00 r10 r20 r30, the first column,
    // and `b` the second.
    const V low01 = unpack_low16(rows[0], rows[1]), high01 = unpack_high16(rows[0], rows[1]);
    const V low23 = unpack_low16(rows[2], rows[3]), high23 = unpack_high16(rows[2], rows[3]);
    const V a = unpack_low32(low01, low23), b = unpack_high32(low01, low23);
    const V c = unpack_low32(high01, high23), d = unpack_high32(high01, high23);
    if constexpr (kIsWide<V>) {
        // With wide registers `a` holds columns 0 and 1 of the left block and `c` those of the
        // right one. Pairing their 64-bit halves puts column 0 of both blocks into the first row,
        // so each block stays on its own side.
        rows = {unpack_low64(a, c), unpack_high64(a, c), unpack_low64(b, d), unpack_high64(b, d)};
    } else {
        rows = {a, b, c, d};
    }
}

// Transposes an 8x8 block of 16-bit lanes: three rounds of interleaving row i with row i + 4.
inline void transpose8x8(std::array<Lanes128, 8>& rows) {
    // Number the elements 8 * row + lane, in 6 bits: each round rotates that number left by one
    // bit, so three rounds swap row and lane. Row 1, lane 0 is number 8 and goes to 16, 32 and
    // then 1, which is row 0, lane 1.
    const auto interleave = [](const std::array<Lanes128, 8>& r) {
        return std::array{unpack_low16(r[0], r[4]),  unpack_high16(r[0], r[4]), unpack_low16(r[1], r[5]),
                          unpack_high16(r[1], r[5]), unpack_low16(r[2], r[6]),  unpack_high16(r[2], r[6]),
                          unpack_low16(r[3], r[7]),  unpack_high16(r[3], r[7])};
    };
    rows = interleave(interleave(interleave(rows)));
}

}  // namespace trelvideo
