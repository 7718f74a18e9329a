/*
 * Bits gather in a 32-bit accumulator and go to the buffer as big-endian words, so at any moment
 * the output is the stored bytes plus up to 31 pending bits. The Exp-Golomb writers go through
 * put_bits and check no room, while the two append functions reserve theirs first. Flushing moves
 * the pending bits into the buffer, and only then does bitwriter_bytes show everything.
 */
#include "bitstream/bit_writer.h"

#include <algorithm>
#include <new>
#include <utility>

namespace trelvideo {
namespace {

// Bits wait in the accumulator before they take room, and a partial word is stored whole.
constexpr std::size_t kSlackBytes = 2 * sizeof(std::uint32_t);

// Far beyond any access unit, and small enough for sums of sizes not to wrap.
constexpr std::size_t kMaxCapacity = SIZE_MAX / 4;

}  // namespace

BitWriter::BitWriter(std::size_t capacity)
    : buffer(std::min(capacity, kMaxCapacity) + kSlackBytes), pos(buffer.data()) {}

void bitwriter_reset(BitWriter& writer) {
    writer.pos = writer.buffer.data();
    writer.acc = 0;
    writer.free_bits = BitWriter::kWordBits;
}

void bitwriter_make_room(BitWriter& writer, std::size_t bytes) {
    const std::span<const std::uint8_t> stored = bitwriter_bytes(writer);
    if (bytes > kMaxCapacity || stored.size() > kMaxCapacity) throw std::bad_alloc();
    const std::size_t needed = stored.size() + bytes + kSlackBytes;
    if (needed <= writer.buffer.size()) return;

    // At least doubling keeps repeated small appends from copying every time. The copy comes
    // before the move because `stored` views the old buffer; pending bits stay in the accumulator
    // untouched.
    AlignedBuffer<std::uint8_t> larger(std::max(needed, 2 * stored.size()));
    writer.pos = std::copy(stored.begin(), stored.end(), larger.data());
    writer.buffer = std::move(larger);
}

void write_ue(BitWriter& writer, int value) {
    const std::uint32_t code = static_cast<std::uint32_t>(std::max(value, 0)) + 1;
    const int width = static_cast<int>(std::bit_width(code));
    // Zeros and code go separately, since together they can take 63 bits and put_bits takes 32.
    // Value 3 gives code 4, width 3: 00, then 100.
    put_bits(writer, width - 1, 0);
    put_bits(writer, width, code);
}

void write_se(BitWriter& writer, int value) {
    constexpr int kLimit = (1 << 30) - 1;
    write_ue(writer, se_code_number(std::clamp(value, -kLimit, kLimit)));
}

void bitwriter_flush_byte_aligned(BitWriter& writer, bool fill) {
    write_u(writer, writer.free_bits % 8, fill ? 0xFF : 0);
    // With 5 bits pending, 3 fill bits leave free_bits at 24, so a whole word is stored but `pos`
    // advances one byte. An empty accumulator shifts by 32, hence the 64-bit operand.
    store_big_endian(writer.pos, static_cast<std::uint32_t>(std::uint64_t{writer.acc} << writer.free_bits));
    writer.pos += (BitWriter::kWordBits - writer.free_bits) / 8;
    writer.acc = 0;
    writer.free_bits = BitWriter::kWordBits;
}

void bitwriter_rbsp_trailing_bits(BitWriter& writer, bool only_if_unaligned) {
    if (!only_if_unaligned || writer.free_bits % 8 != 0) write_flag(writer, true);
    bitwriter_flush_byte_aligned(writer);
}

void bitwriter_append(BitWriter& writer, std::span<const std::uint8_t> bytes) {
    bitwriter_make_room(writer, bytes.size());
    bitwriter_flush_byte_aligned(writer);
    writer.pos = std::copy(bytes.begin(), bytes.end(), writer.pos);
}

void bitwriter_append_repeated(BitWriter& writer, std::size_t count, std::uint8_t byte) {
    bitwriter_make_room(writer, count);
    bitwriter_flush_byte_aligned(writer);
    writer.pos = std::fill_n(writer.pos, count, byte);
}

}  // namespace trelvideo
