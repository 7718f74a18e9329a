#pragma once

#include <cstddef>

#include "bitstream/bit_writer.h"
#include "bitstream/nal_unit.h"
#include "core/slice_header.h"

namespace trelvideo {

// No slice header is longer, whatever its record holds.
inline constexpr std::size_t kMaxSliceHeaderBytes = 8192;

// Resets `writer` and writes slice_header() (H.264 7.3.3); under CABAC also the alignment bits that follow it.
void write_slice_header(BitWriter& writer, const SliceHeader& header, NalUnitType nal_unit_type, int nal_ref_idc);

}  // namespace trelvideo
