#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/host_streams.h"

namespace trelvideo::test {

// A frame, a field or the end of a sequence, with the side records that came with it.
struct AccessUnit {
    bool is_picture() const { return picture.has_value(); }

    Bytes bytes;
    std::vector<int> nal_types;  // nal_unit_type of each of its NAL units
    bool idr = false;
    bool reference = false;

    std::optional<SequenceInfoRecord> sequence;
    std::optional<GopInfoRecord> gop;
    std::optional<PictureInfoRecord> picture;
    EncodingStatsRecord statistics{};
    BufferStatsRecord buffer{};
    std::optional<UserInfoBlock> user_info;
    TimingRecord timing{};
};

// The units that were delivered whole, in coding order.
std::vector<AccessUnit> access_units(const CollectingStream& stream);

// Only the pictures, ordered by their presentation stamps.
std::vector<AccessUnit> in_display_order(std::vector<AccessUnit> units);

// The NAL units of a byte stream, without their start codes.
std::vector<Bytes> nal_units(std::span<const std::uint8_t> stream);

// Whether the stream has a sequence and a picture parameter set, and every one of them is the one of
// `parameter_sets`, which holds one of each as trelVideoGetParSets writes them.
bool carries_exactly(std::span<const std::uint8_t> stream, std::span<const std::uint8_t> parameter_sets);

// A letter for each unit: 'I' IDR, 'i' other intra, 'P', 'B' reference B, 'b' other B, '.' end of sequence.
std::string unit_types(const std::vector<AccessUnit>& units);

}  // namespace trelvideo::test
