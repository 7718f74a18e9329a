#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/aligned_memory.h"

namespace trelvideo {

// Collects bits, most significant first, in a buffer of its own. No write checks for room: whoever is about to write
// a NAL unit, a header or a payload first calls bitwriter_make_room for all of it. One thread uses it at a time.
struct BitWriter {
    static constexpr int kWordBits = 32;

    // Has room for `capacity` bytes; room that is never written costs no memory. Throws std::bad_alloc.
    explicit BitWriter(std::size_t capacity = 0);

    AlignedBuffer<std::uint8_t> buffer;
    std::uint8_t* pos;          // where the next word is stored; the bytes from here on are scratch
    std::uint32_t acc = 0;      // the bits not yet stored, right-aligned
    int free_bits = kWordBits;  // room left in `acc`, 1 to 32
};

// Forgets all bits and keeps the room.
void bitwriter_reset(BitWriter& writer);

// Makes sure that `bytes` more bytes fit. The buffer may move. Throws std::bad_alloc.
void bitwriter_make_room(BitWriter& writer, std::size_t bytes);

// The bytes stored so far: all that was written once the writer has been flushed or given trailing bits.
inline std::span<const std::uint8_t> bitwriter_bytes(const BitWriter& writer) {
    return {writer.buffer.data(), writer.pos};
}

// The bits written since the last reset.
inline std::int64_t bitwriter_bit_count(const BitWriter& writer) {
    return std::int64_t{writer.pos - writer.buffer.data()} * 8 + BitWriter::kWordBits - writer.free_bits;
}

inline void store_big_endian(std::uint8_t* bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
}

// Appends `count` bits, 0 to 32. `value` must fit into them: this is the inner step of CAVLC, so it does not mask.
inline void put_bits(BitWriter& writer, int count, std::uint32_t value) {
    // The ranges that make every shift below defined; the sanitizer checks them.
    if (count < 0 || count > BitWriter::kWordBits) __builtin_unreachable();
    if (writer.free_bits < 1 || writer.free_bits > BitWriter::kWordBits) __builtin_unreachable();

    if (count < writer.free_bits) {
        writer.acc = writer.acc << count | value;
        writer.free_bits -= count;
        return;
    }
    const int rest = count - writer.free_bits;
    const auto word = static_cast<std::uint32_t>(std::uint64_t{writer.acc} << writer.free_bits) | value >> rest;
    std::uint8_t* const pos = writer.pos;
    writer.pos = pos + sizeof word;
    writer.acc = value & ((1U << rest) - 1);
    writer.free_bits = BitWriter::kWordBits - rest;
    store_big_endian(pos, word);
}

// u(n) of H.264 7.2: the low `count` bits, 0 to 32, of any value.
inline void write_u(BitWriter& writer, int count, std::int64_t value) {
    put_bits(writer, count, static_cast<std::uint32_t>(value & ((std::int64_t{1} << count) - 1)));
}

inline void write_flag(BitWriter& writer, bool flag) {
    put_bits(writer, 1, flag);
}

// ue(v) and se(v) of H.264 9.1. A negative ue(v) is written as 0, and an se(v) is kept below 2^30 in magnitude.
void write_ue(BitWriter& writer, int value);
void write_se(BitWriter& writer, int value);

// The codeNum of an se(v) value whose magnitude is below 2^30 (H.264 Table 9-3).
constexpr int se_code_number(int value) {
    return value > 0 ? 2 * value - 1 : -2 * value;
}

// The length of a ue(v) code in bits.
constexpr int ue_length(int value) {
    return 2 * static_cast<int>(std::bit_width(static_cast<unsigned>(value) + 1)) - 1;
}

// Completes the last byte with the bit `fill` and stores everything.
void bitwriter_flush_byte_aligned(BitWriter& writer, bool fill = false);

// A stop bit and zero bits up to the byte boundary (H.264 7.3.2.11), then stores everything. An SEI payload has them
// only when it does not end at a byte boundary.
void bitwriter_rbsp_trailing_bits(BitWriter& writer, bool only_if_unaligned = false);

// Append whole bytes to a writer at a byte boundary and leave it flushed. Both make their own room.
void bitwriter_append(BitWriter& writer, std::span<const std::uint8_t> bytes);
void bitwriter_append_repeated(BitWriter& writer, std::size_t count, std::uint8_t byte);

// The smallest k for which `value >> (base_shift + k)` has at most `bits / 2` significant bits; 0 for a negative
// value. With 32 bits it gives bit_rate_scale (base 6) and cpb_size_scale (base 4).
constexpr int hrd_scale_exponent(int value, int bits, int base_shift) {
    if (value < 0) return 0;
    const int excess = static_cast<int>(std::bit_width(static_cast<unsigned>(value >> base_shift))) - bits / 2;
    return excess > 0 ? excess : 0;
}

}  // namespace trelvideo
