/*
 * Reads the level, picture size and time base out of the first sequence parameter set in a byte
 * stream. The NAL unit is stripped to its payload, and a bit reader then walks the syntax elements
 * strictly in order. Because many elements have variable length, even those of no interest must be
 * read, or everything after them would be misplaced. Running out of bits raises an exception deep
 * in the reader, which first_sequence_parameters turns into an empty result.
 */
#include "support/sequence_parameters.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "support/access_units.h"
#include "trelvideo/trelvideo.h"

namespace trelvideo::test {
namespace {

constexpr int kSequenceParameterSet = 7;
constexpr int kExtendedSar = 255;
constexpr int kChroma444 = 3;

// The payload of a NAL unit without its header and without emulation prevention bytes.
std::vector<std::uint8_t> rbsp_of(const Bytes& unit) {
    std::vector<std::uint8_t> rbsp;
    int zeros = 0;
    // Starts at 1 to leave out the one-byte NAL header.
    for (std::size_t i = 1; i < unit.size(); ++i) {
        // The bytes 00 00 03 01 become 00 00 01. The count restarts after a dropped 3, so zeros
        // before it do not count towards the next one.
        if (zeros >= 2 && unit[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(unit[i]);
    }
    return rbsp;
}

// Throws std::out_of_range past the end.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Most significant bit first. A count of 0 reads nothing and gives 0, which ue() needs for the
    // one-bit code; 32 is the most that the result can hold.
    std::uint32_t bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 1 | bit();
        return value;
    }
    bool flag() { return bit() != 0; }
    // Counts zeros up to the first 1, then reads as many bits again: 00101 has two zeros, so it
    // gives 4 - 1 + 1 = 4. With the limit of 31 zeros the largest value is 2^32 - 2, which still
    // fits.
    std::uint32_t ue() {
        int leading_zeros = 0;
        while (bit() == 0) {
            if (++leading_zeros > 31) throw std::out_of_range("an Exp-Golomb code is too long");
        }
        return static_cast<std::uint32_t>((std::uint64_t{1} << leading_zeros) - 1 + bits(leading_zeros));
    }
    // Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
    std::int32_t se() {
        const std::uint32_t code = ue();
        const auto magnitude = static_cast<std::int32_t>((code + 1) / 2);
        return code % 2 != 0 ? magnitude : -magnitude;
    }

private:
    std::uint32_t bit() {
        // The position counts bits, not bytes, and is checked before the byte is touched.
        if (position_ >= bytes_.size() * 8) throw std::out_of_range("the parameter set ends early");
        const std::uint32_t value = bytes_[position_ / 8] >> (7 - position_ % 8) & 1;
        ++position_;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Profiles whose sets carry chroma_format_idc and the sequence scaling matrix.
bool has_sample_format(int profile_idc) {
    constexpr std::array kProfiles = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    for (const int profile : kProfiles) {
        if (profile == profile_idc) return true;
    }
    return false;
}

// Entries are coded as differences from the last one, and a next_scale of 0 means that no more
// follow. A first difference of -8 gives (8 - 8 + 256) % 256 = 0, so the loop ends after a single
// code however long the list is.
void skip_scaling_list(BitReader& reader, int size) {
    int last_scale = 8;
    int next_scale = 8;
    for (int j = 0; j < size && next_scale != 0; ++j) {
        next_scale = (last_scale + reader.se() + 256) % 256;
        last_scale = next_scale == 0 ? last_scale : next_scale;
    }
}

void skip_sample_format(BitReader& reader) {
    const std::uint32_t chroma_format_idc = reader.ue();
    if (chroma_format_idc == kChroma444) reader.flag();  // separate_colour_plane_flag
    reader.ue();                                         // bit_depth_luma_minus8
    reader.ue();                                         // bit_depth_chroma_minus8
    reader.flag();                                       // qpprime_y_zero_transform_bypass_flag
    if (!reader.flag()) return;                          // seq_scaling_matrix_present_flag
    const int lists = chroma_format_idc == kChroma444 ? 12 : 8;
    for (int i = 0; i < lists; ++i) {
        // The first six lists are for 4x4 blocks, the rest for 8x8 blocks. A list whose flag is 0
        // has no codes to skip.
        if (reader.flag()) skip_scaling_list(reader, i < 6 ? 16 : 64);
    }
}

// Type 2 carries no further elements, so nothing is read for it.
void skip_picture_order(BitReader& reader) {
    const std::uint32_t type = reader.ue();
    if (type == 0) {
        reader.ue();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (type == 1) {
        reader.flag();  // delta_pic_order_always_zero_flag
        reader.se();    // offset_for_non_ref_pic
        reader.se();    // offset_for_top_to_bottom_field
        const std::uint32_t cycle = reader.ue();
        for (std::uint32_t i = 0; i < cycle; ++i) reader.se();
    }
}

void read_timing(BitReader& reader, SequenceFacts& facts) {
    // The short circuit is part of the parsing: the eight bits exist only after a set flag, and
    // the 32 bits of explicit width and height only after the value 255.
    if (reader.flag() && reader.bits(8) == kExtendedSar) reader.bits(32);  // aspect ratio
    if (reader.flag()) reader.flag();                                      // overscan
    if (reader.flag()) {                                                   // video signal type
        // Three bits of video format and the full-range flag; the 24 bits that may follow are
        // three one-byte colour descriptions.
        reader.bits(4);
        if (reader.flag()) reader.bits(24);
    }
    if (reader.flag()) {  // chroma sample locations
        reader.ue();
        reader.ue();
    }
    // Without timing information both fields stay empty, which tells a caller that the stream has
    // no time base of its own.
    if (!reader.flag()) return;  // timing_info_present_flag
    facts.num_units_in_tick = reader.bits(32);
    facts.time_scale = reader.bits(32);
}

SequenceFacts read_sequence_parameters(const Bytes& unit) {
    const std::vector<std::uint8_t> rbsp = rbsp_of(unit);
    BitReader reader(rbsp);
    SequenceFacts facts;
    facts.profile_idc = static_cast<int>(reader.bits(8));
    const std::uint32_t constraints = reader.bits(8);
    const int level_idc = static_cast<int>(reader.bits(8));
    // H.264 A.3.1 and A.3.2 name level 1b by level_idc 9, or below the High profiles by 11 with constraint_set3_flag.
    const bool constraint_set3 = (constraints & 0x10) != 0;
    // With level_idc 11 and constraint bit 0x10 set, profile 66 gives level 1b but profile 100
    // gives level 1.1.
    const bool level_1b =
        level_idc == 9 || (level_idc == 11 && constraint_set3 && !has_sample_format(facts.profile_idc));
    facts.level = level_1b ? TREL_LEVEL_1B : level_idc;
    reader.ue();  // seq_parameter_set_id
    if (has_sample_format(facts.profile_idc)) skip_sample_format(reader);
    reader.ue();  // log2_max_frame_num_minus4
    skip_picture_order(reader);
    reader.ue();    // max_num_ref_frames
    reader.flag();  // gaps_in_frame_num_value_allowed_flag
    facts.width_mbs = static_cast<int>(reader.ue()) + 1;
    const int map_units = static_cast<int>(reader.ue()) + 1;
    facts.frame_mbs_only = reader.flag();
    // When fields are allowed a map unit covers two macroblock rows: 34 units make 68 rows, or
    // 1088 lines before cropping.
    facts.frame_height_mbs = facts.frame_mbs_only ? map_units : 2 * map_units;
    if (!facts.frame_mbs_only) reader.flag();  // mb_adaptive_frame_field_flag
    reader.flag();                             // direct_8x8_inference_flag
    if (reader.flag()) {                       // frame cropping
        for (int i = 0; i < 4; ++i) reader.ue();
    }
    if (reader.flag()) read_timing(reader, facts);  // vui_parameters_present_flag
    return facts;
}

}  // namespace

std::optional<SequenceFacts> first_sequence_parameters(std::span<const std::uint8_t> stream) {
    for (const Bytes& unit : nal_units(stream)) {
        // The low five bits of the header are the unit type, so 0x67 is a match: 0x67 & 0x1F = 7.
        if (unit.empty() || (unit[0] & 0x1F) != kSequenceParameterSet) continue;
        try {
            return read_sequence_parameters(unit);
        } catch (const std::out_of_range&) {
            // A truncated set ends the search; later sets are not tried.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace trelvideo::test
