#pragma once

#include "bitstream/bit_writer.h"
#include "bitstream/nal_unit.h"
#include "core/coding_picture.h"
#include "core/encoder_params.h"
#include "trelvideo/records.h"

namespace trelvideo {

// The NAL units of one picture, as the host gets them. The writers grow as needed, so every function here may throw
// std::bad_alloc.
struct AccessUnit {
    explicit AccessUnit(const EncoderParams& encoder_params) : params(encoder_params) {}

    const EncoderParams& params;
    BitWriter header_writer;  // scratch for one RBSP
    BitWriter au_writer;
};

// The host's user-data item goes with a picture at which the SPS is due, in a stream that holds SEI messages.
bool can_carry_host_item(const EncoderSettings& settings, const CodingPicture& picture);

// Starts the unit afresh with what precedes the slices, and notes in the picture which parameter sets it holds.
// `host_item` is the host's user-data item to write, or null.
void write_access_unit_headers(AccessUnit& unit, CodingPicture& picture, const UserDataItem* host_item);

void append_nal_unit(AccessUnit& unit, const BitWriter& rbsp, NalUnitType type, int nal_ref_idc,
                     int min_payload_bytes = 0);

void append_filler(AccessUnit& unit, int bytes);

// Starts the unit afresh with nothing but the end of the sequence.
void write_end_of_sequence(AccessUnit& unit);

// Starts the unit afresh with the SPS and the PPS, after start codes whatever the settings say.
void write_parameter_sets(AccessUnit& unit);

}  // namespace trelvideo
