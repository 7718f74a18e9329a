/*
 * Wraps finished RBSPs into NAL units and makes the small RBSPs that need no parameter set. A
 * payload passes from its own flushed writer through the emulation prevention copy straight into
 * the output buffer, for which room is made once beforehand. The delimiter and filler writers only
 * fill an RBSP, which still has to go through the wrapping step.
 */
#include "bitstream/nal_unit.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace trelvideo {
namespace {

constexpr std::uint32_t kStartCode = 0x00000001;
constexpr std::size_t kMaxNalPrefixBytes = 5;  // the start code and the header
constexpr std::uint8_t kEmulationPreventionByte = 0x03;
constexpr std::array<std::uint8_t, 3> kEscapedCabacZeroWord = {0x00, 0x00, kEmulationPreventionByte};

// The first byte of at most 3 that follows two zero bytes, or `end`. Zeros are rare in coded data, so it searches for
// them and does not look at every byte.
const std::uint8_t* find_start_code_emulation(const std::uint8_t* byte, const std::uint8_t* end) {
    // The search stops two bytes before the end, so that byte[1] and byte[2] can be read for every
    // zero it finds.
    for (; end - byte > 2; ++byte) {
        byte = static_cast<const std::uint8_t*>(std::memchr(byte, 0, static_cast<std::size_t>(end - byte - 2)));
        if (!byte) break;
        if (byte[1] == 0 && byte[2] <= kEmulationPreventionByte) return byte + 2;
    }
    return end;
}

// Returns the end of the copy, which is at most half as long again.
std::uint8_t* copy_with_emulation_prevention(std::span<const std::uint8_t> rbsp, std::uint8_t* out) {
    const std::uint8_t* const end = rbsp.data() + rbsp.size();
    for (const std::uint8_t* run = rbsp.data();;) {
        const std::uint8_t* const run_end = find_start_code_emulation(run, end);
        out = std::copy(run, run_end, out);
        if (run_end == end) return out;
        *out++ = kEmulationPreventionByte;
        // The escaped byte opens the next run and may itself be a zero that counts towards the
        // next pair. Five zero bytes therefore become 00 00 03 00 00 03 00.
        run = run_end;
    }
}

// H.264 Table 7-5.
int primary_pic_type(SliceType slice_type) {
    if (slice_type == SliceType::I) return 0;
    return slice_type == SliceType::P ? 1 : 2;
}

}  // namespace

void write_nal_unit(const BitWriter& rbsp, BitWriter& out, NalUnitType type, int nal_ref_idc, int min_payload_bytes,
                    bool start_code) {
    const std::span<const std::uint8_t> bytes = bitwriter_bytes(rbsp);
    const std::size_t max_padded =
        static_cast<std::size_t>(std::max(min_payload_bytes, 0)) + kEscapedCabacZeroWord.size();
    // The copy and the padding write through `out.pos` without asking for room. Padding stops at
    // the first length that reaches the minimum, so it overshoots by at most 2 bytes: with a
    // minimum of 10, a payload of 8 grows to 11.
    bitwriter_make_room(out, kMaxNalPrefixBytes + std::max(bytes.size() + bytes.size() / 2, max_padded));

    if (start_code) put_bits(out, 32, kStartCode);
    write_flag(out, false);  // forbidden_zero_bit
    write_u(out, 2, nal_ref_idc);
    write_u(out, 5, static_cast<int>(type));
    // The header has to be in the buffer before `out.pos` can serve as the byte pointer where the
    // payload starts.
    bitwriter_flush_byte_aligned(out);

    const std::uint8_t* const payload = out.pos;
    out.pos = copy_with_emulation_prevention(bytes, out.pos);
    while (out.pos - payload < min_payload_bytes) {
        // These words already contain their escape byte, so they are added after the copy and not
        // to the RBSP.
        out.pos = std::copy(kEscapedCabacZeroWord.begin(), kEscapedCabacZeroWord.end(), out.pos);
    }
}

void write_access_unit_delimiter_rbsp(BitWriter& rbsp, SliceType slice_type) {
    bitwriter_reset(rbsp);
    bitwriter_make_room(rbsp, 1);
    write_u(rbsp, 3, primary_pic_type(slice_type));
    bitwriter_rbsp_trailing_bits(rbsp);
}

int write_filler_data_rbsp(BitWriter& rbsp, int nal_bytes, bool start_code) {
    bitwriter_reset(rbsp);
    if (nal_bytes < min_filler_nal_bytes(start_code)) return 0;
    // With a start code, 10 bytes leave 4 of 0xFF. The trailing bits make the RBSP 5 bytes, and
    // the start code and header add the other 5.
    const int ff_bytes = nal_bytes - min_filler_nal_bytes(start_code);
    bitwriter_make_room(rbsp, static_cast<std::size_t>(ff_bytes) + 1);
    bitwriter_append_repeated(rbsp, static_cast<std::size_t>(ff_bytes), 0xFF);
    bitwriter_rbsp_trailing_bits(rbsp);
    return ff_bytes + 1;
}

void write_trailing_zero_bytes(BitWriter& out, std::size_t count) {
    bitwriter_append_repeated(out, count, 0);
}

}  // namespace trelvideo
