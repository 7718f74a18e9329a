#pragma once

#include <cstddef>

#include "bitstream/bit_writer.h"
#include "core/picture_type.h"

namespace trelvideo {

// All writers here make their own room, and so may throw std::bad_alloc.

// nal_unit_type of H.264 Table 7-1.
enum class NalUnitType {
    Slice = 1,
    IdrSlice = 5,
    Sei = 6,
    SequenceParameterSet = 7,
    PictureParameterSet = 8,
    AccessUnitDelimiter = 9,
    EndOfSequence = 10,
    FillerData = 12,
};

// The values of nal_ref_idc in use.
inline constexpr int kNalRefNone = 0;
inline constexpr int kNalRefPicture = 2;  // slices of a reference picture that is no IDR picture
inline constexpr int kNalRefHighest = 3;  // IDR slices and parameter sets

// Appends the flushed `rbsp` to `out` as one NAL unit with emulation prevention (H.264 7.3.1), after a four-byte start
// code if asked, and leaves `out` flushed. A payload below `min_payload_bytes` is filled up with cabac_zero_words.
void write_nal_unit(const BitWriter& rbsp, BitWriter& out, NalUnitType type, int nal_ref_idc, int min_payload_bytes,
                    bool start_code);

// Resets `rbsp` and writes the delimiter of an access unit whose slices are all of `slice_type` (H.264 7.3.2.4).
void write_access_unit_delimiter_rbsp(BitWriter& rbsp, SliceType slice_type);

// The size of the smallest filler data NAL unit.
constexpr int min_filler_nal_bytes(bool start_code) {
    return start_code ? 6 : 2;
}

// Resets `rbsp` and writes the filler data whose NAL unit has `nal_bytes` bytes (H.264 7.3.2.7). Returns the size of
// the RBSP, or 0 when no NAL unit is that small.
int write_filler_data_rbsp(BitWriter& rbsp, int nal_bytes, bool start_code);

// Appends trailing_zero_8bits (H.264 B.1.1), the filler that is too small for a NAL unit, and leaves `out` flushed.
void write_trailing_zero_bytes(BitWriter& out, std::size_t count);

}  // namespace trelvideo
