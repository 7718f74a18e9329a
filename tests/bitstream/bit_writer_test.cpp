#include "bitstream/bit_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "bitstream/nal_unit.h"
#include "bitstream/stream_parts.h"

namespace trelvideo::test {
namespace {

std::string binary(std::uint64_t value, int count) {
    std::string digits;
    while (count-- > 0) digits += value >> count & 1 ? '1' : '0';
    return digits;
}

// Flushes the writer and returns the bits that it held before.
std::string take_bits(BitWriter& writer) {
    const auto count = static_cast<std::size_t>(bitwriter_bit_count(writer));
    bitwriter_flush_byte_aligned(writer);
    std::string bits;
    for (const std::uint8_t byte : bitwriter_bytes(writer)) bits += binary(byte, 8);
    bitwriter_reset(writer);
    return bits.substr(0, count);
}

Bytes framed(const Bytes& payload, int min_payload_bytes = 0) {
    BitWriter rbsp;
    BitWriter out;
    bitwriter_append(rbsp, payload);
    write_nal_unit(rbsp, out, NalUnitType::IdrSlice, kNalRefHighest, min_payload_bytes, false);
    return bytes_of(out);
}

TEST(BitWriter, KeepsFieldsOfEveryWidthMaskedAndInOrderWhileItGrows) {
    std::mt19937 random(1);
    BitWriter writer;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const int count = static_cast<int>(random() % 33);
        const auto value = static_cast<std::int32_t>(random());
        bitwriter_make_room(writer, 4);
        write_u(writer, count, value);
        expected += binary(static_cast<std::uint32_t>(value), count);
    }
    EXPECT_EQ(take_bits(writer), expected);
}

TEST(BitWriter, WritesExpGolombCodesAtEveryAlignment) {
    const struct {
        void (*write)(BitWriter&, int);
        int value;
        std::string code;
    } cases[] = {
        {write_ue, 0, "1"},
        {write_ue, 3, "00100"},
        {write_ue, -1, "1"},
        {write_ue, 65535, binary(65536, 33)},
        {write_ue, INT_MAX - 1, binary(INT_MAX, 61)},
        {write_se, 0, "1"},
        {write_se, 1, "010"},
        {write_se, -1, "011"},
        {write_se, -8, "000010001"},
    };
    BitWriter writer(16);
    for (const auto& [write, value, code] : cases) {
        for (int before = 0; before < 32; ++before) {
            write_u(writer, before, -1);
            write(writer, value);
            EXPECT_EQ(take_bits(writer), std::string(before, '1') + code) << value;
        }
    }
}

TEST(BitWriter, CompletesBytes) {
    BitWriter writer(8);
    bitwriter_rbsp_trailing_bits(writer);
    put_bits(writer, 8, 0x12);
    bitwriter_rbsp_trailing_bits(writer, true);
    put_bits(writer, 1, 1);
    bitwriter_rbsp_trailing_bits(writer, true);
    bitwriter_flush_byte_aligned(writer, true);
    put_bits(writer, 3, 0);
    bitwriter_flush_byte_aligned(writer, true);
    EXPECT_EQ(bytes_of(writer), (Bytes{0x80, 0x12, 0xC0, 0x1F}));
}

TEST(HrdScaleExponent, BringsAValueDownToSixteenBits) {
    EXPECT_EQ(hrd_scale_exponent((1 << 22) - 1, 32, 6), 0);
    EXPECT_EQ(hrd_scale_exponent(1 << 22, 32, 6), 1);
    EXPECT_EQ(hrd_scale_exponent(INT_MAX, 32, 4), 11);
    EXPECT_EQ(hrd_scale_exponent(-1, 32, 4), 0);
}

TEST(NalUnit, PreventsStartCodeEmulation) {
    EXPECT_EQ(framed({}), (Bytes{0x65}));
    EXPECT_EQ(framed({0, 0, 0, 1}), (Bytes{0x65, 0, 0, 3, 0, 1}));
    EXPECT_EQ(framed({0, 0, 4, 0, 1, 0, 0, 3}), (Bytes{0x65, 0, 0, 4, 0, 1, 0, 0, 3, 3}));
    EXPECT_EQ(framed({0, 0, 0, 0, 0}), (Bytes{0x65, 0, 0, 3, 0, 0, 3, 0}));
    EXPECT_EQ(framed(Bytes(100001, 0)).size(), 150002U);
}

TEST(NalUnit, FillsUpToTheMinimumPayloadWithCabacZeroWords) {
    EXPECT_EQ(framed({7, 8, 9}, 10), (Bytes{0x65, 7, 8, 9, 0, 0, 3, 0, 0, 3, 0, 0, 3}));
    EXPECT_EQ(framed({0, 0, 1}, 4), (Bytes{0x65, 0, 0, 3, 1}));
    EXPECT_EQ(framed({7}, 3002).size(), 3005U);
}

TEST(NalUnit, FillerHasExactlyTheRequestedSize) {
    BitWriter rbsp;
    BitWriter out;
    write_access_unit_delimiter_rbsp(rbsp, SliceType::B);
    write_nal_unit(rbsp, out, NalUnitType::AccessUnitDelimiter, kNalRefNone, 0, true);
    for (const bool start_code : {true, false}) {
        EXPECT_EQ(write_filler_data_rbsp(rbsp, start_code ? 5 : 1, start_code), 0);
        EXPECT_EQ(write_filler_data_rbsp(rbsp, 7, start_code), start_code ? 2 : 6);
        write_nal_unit(rbsp, out, NalUnitType::FillerData, kNalRefNone, 0, start_code);
    }
    write_trailing_zero_bytes(out, 2);
    EXPECT_EQ(bytes_of(out),
              (Bytes{0, 0, 0, 1, 9, 0x50, 0, 0, 0, 1, 12, 255, 0x80, 12, 255, 255, 255, 255, 255, 0x80, 0, 0}));
    EXPECT_EQ(write_filler_data_rbsp(rbsp, 1000000, true), 999995);
}

}  // namespace
}  // namespace trelvideo::test
