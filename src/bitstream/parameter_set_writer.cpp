/*
 * Serialises the sequence and picture parameter records into RBSPs, element by element in the
 * order of H.264. Each of the two public writers clears the buffer, makes room once and then calls
 * the helpers, which append to the same writer and make no room themselves. The syntax has no
 * field tags, so every presence flag must agree with what is written after it, or a decoder
 * misreads all that follows. The profile in the sequence record decides on the further elements of
 * both sets.
 */
#include "bitstream/parameter_set_writer.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/encoder_settings.h"
#include "core/scans.h"

namespace trelvideo {
namespace {

// No parameter set with a single schedule is longer, whatever its record holds.
constexpr std::size_t kMaxParameterSetBytes = 1024;

constexpr std::size_t kScalingLists4x4 = 6;

// High, High 10, High 4:2:2 and High 4:4:4 have further elements in both parameter sets.
bool is_high_profile(const SequenceParams& sps) {
    constexpr std::array<int, 4> kHighProfiles = {kProfileHigh, 110, 122, 144};
    return std::ranges::count(kHighProfiles, sps.profile_idc) != 0;
}

// H.264 7.3.2.1.1.1. Each delta_scale is taken modulo 256, and a first scale of 0 stands for the default list.
void write_scaling_list(BitWriter& rbsp, const ScalingList& list, std::span<const std::uint8_t> scan) {
    int last_scale = 8;
    // A delta of -8 brings the starting scale of 8 to 0, which ends the list after one element.
    if (list.use_default) return write_se(rbsp, -last_scale);
    for (const std::uint8_t position : scan) {
        // The cast wraps the difference into the range of a signed byte. A step from 16 to 200 is
        // 184 and is written as -72; the decoder gets 16 - 72 + 256 = 200.
        write_se(rbsp, static_cast<std::int8_t>(list.values[position] - last_scale));
        last_scale = list.values[position];
    }
}

void write_scaling_matrix(BitWriter& rbsp, const ScalingMatrix& matrix, bool with_8x8) {
    using Scan = std::span<const std::uint8_t>;
    // The 4x4 lists come first in the matrix, so leaving out the 8x8 lists just ends the loop
    // early. The index also picks the scan, because the values are stored by position but sent in
    // zigzag order.
    for (std::size_t index = 0; index < (with_8x8 ? matrix.size() : kScalingLists4x4); ++index) {
        const Scan scan = index < kScalingLists4x4 ? Scan(kZigzagScan4x4) : Scan(kZigzagScan8x8);
        write_flag(rbsp, matrix[index].present);
        if (matrix[index].present) write_scaling_list(rbsp, matrix[index], scan);
    }
}

// Writes the values of one schedule, which fits a `cpb_cnt_minus1` of 0.
void write_hrd_parameters(BitWriter& rbsp, const HrdParams& hrd) {
    write_ue(rbsp, hrd.cpb_cnt_minus1);
    write_u(rbsp, 4, hrd.bit_rate_scale);
    write_u(rbsp, 4, hrd.cpb_size_scale);
    // The record holds the values themselves and the stream their minus1 forms, so both must be at
    // least 1.
    write_ue(rbsp, hrd.bit_rate_value - 1);
    write_ue(rbsp, hrd.cpb_size_value - 1);
    write_flag(rbsp, hrd.cbr_flag);
    // The SEI writer sizes its delay fields by these same lengths, and a decoder parses those
    // messages with what is sent here. The record must therefore be the same for both.
    write_u(rbsp, 5, hrd.initial_cpb_removal_delay_length_minus1);
    write_u(rbsp, 5, hrd.cpb_removal_delay_length_minus1);
    write_u(rbsp, 5, hrd.dpb_output_delay_length_minus1);
    write_u(rbsp, 5, hrd.time_offset_length);
}

void write_aspect_ratio_info(BitWriter& rbsp, const VuiParams& vui) {
    write_u(rbsp, 8, vui.aspect_ratio_idc);
    // Any other idc names a ratio from the standard's table and needs no explicit size.
    if (vui.aspect_ratio_idc != kExtendedSar) return;
    write_u(rbsp, 16, vui.sar_width);
    write_u(rbsp, 16, vui.sar_height);
}

void write_video_signal_type(BitWriter& rbsp, const VuiParams& vui) {
    write_u(rbsp, 3, vui.video_format);
    write_flag(rbsp, vui.video_full_range_flag);
    write_flag(rbsp, vui.colour_description_present_flag);
    if (!vui.colour_description_present_flag) return;
    write_u(rbsp, 8, vui.colour_primaries);
    write_u(rbsp, 8, vui.transfer_characteristics);
    write_u(rbsp, 8, vui.matrix_coefficients);
}

void write_timing_info(BitWriter& rbsp, const VuiParams& vui) {
    // Both numbers grow by the same factor, so the rate stays as it is: 1 and 50 are written as
    // 1000 and 50000. The factor is above 1 only when the scaled `time_scale` still fits its 32
    // bits.
    write_u(rbsp, 32, vui.num_units_in_tick * vui_time_base_factor(vui));
    write_u(rbsp, 32, vui.time_scale * vui_time_base_factor(vui));
    write_flag(rbsp, vui.fixed_frame_rate_flag);
}

void write_bitstream_restriction(BitWriter& rbsp, const VuiParams& vui) {
    write_flag(rbsp, vui.motion_vectors_over_pic_boundaries_flag);
    write_ue(rbsp, vui.max_bytes_per_pic_denom);
    write_ue(rbsp, vui.max_bits_per_mb_denom);
    write_ue(rbsp, vui.log2_max_mv_length_horizontal);
    write_ue(rbsp, vui.log2_max_mv_length_vertical);
    write_ue(rbsp, vui.num_reorder_frames);
    write_ue(rbsp, vui.max_dec_frame_buffering);
}

// H.264 E.1.1. Overscan and chroma location are never signalled, so nothing follows their flags.
void write_vui_parameters(BitWriter& rbsp, const VuiParams& vui) {
    write_flag(rbsp, vui.aspect_ratio_info_present_flag);
    if (vui.aspect_ratio_info_present_flag) write_aspect_ratio_info(rbsp, vui);
    write_flag(rbsp, vui.overscan_info_present_flag);
    write_flag(rbsp, vui.video_signal_type_present_flag);
    if (vui.video_signal_type_present_flag) write_video_signal_type(rbsp, vui);
    write_flag(rbsp, vui.chroma_loc_info_present_flag);
    write_flag(rbsp, vui.timing_info_present_flag);
    if (vui.timing_info_present_flag) write_timing_info(rbsp, vui);
    write_flag(rbsp, vui.nal_hrd_parameters_present_flag);
    if (vui.nal_hrd_parameters_present_flag) write_hrd_parameters(rbsp, vui.nal_hrd);
    write_flag(rbsp, vui.vcl_hrd_parameters_present_flag);
    if (vui.vcl_hrd_parameters_present_flag) write_hrd_parameters(rbsp, vui.vcl_hrd);
    // This flag stands once behind both HRDs and is part of the syntax only when at least one of
    // them is.
    if (vui.signalled_hrd()) write_flag(rbsp, vui.low_delay_hrd_flag);
    // Picture timing messages are parsed by this flag, and the SEI writer tests the same field
    // before it writes a pic_struct.
    write_flag(rbsp, vui.pic_struct_present_flag);
    write_flag(rbsp, vui.bitstream_restriction_flag);
    if (vui.bitstream_restriction_flag) write_bitstream_restriction(rbsp, vui);
}

void write_profile_and_level(BitWriter& rbsp, const SequenceParams& sps) {
    write_u(rbsp, 8, sps.profile_idc);
    write_flag(rbsp, sps.constraint_set0_flag);
    write_flag(rbsp, sps.constraint_set1_flag);
    write_flag(rbsp, sps.constraint_set2_flag);
    write_flag(rbsp, sps.constraint_set3_flag);
    // With the four flags, these bits fill the byte between profile_idc and level_idc.
    write_u(rbsp, 4, 0);  // reserved_zero_4bits
    write_u(rbsp, 8, sps.level_idc);
}

void write_sample_format(BitWriter& rbsp, const SequenceParams& sps) {
    write_ue(rbsp, sps.chroma_format_idc);
    // The element exists for 4:4:4 alone. False means that the three colour planes are coded
    // together.
    if (sps.chroma_format_idc == kChroma444) write_flag(rbsp, false);  // separate_colour_plane_flag
    write_ue(rbsp, sps.bit_depth_luma_minus8);
    write_ue(rbsp, sps.bit_depth_chroma_minus8);
    write_flag(rbsp, sps.qpprime_y_zero_transform_bypass_flag);
    write_flag(rbsp, sps.seq_scaling_matrix_present_flag);
    // The 8x8 lists are part of the sequence's matrix whether or not a picture parameter set turns
    // the 8x8 transform on.
    if (sps.seq_scaling_matrix_present_flag) write_scaling_matrix(rbsp, sps.scaling_matrix, true);
}

void write_picture_numbering(BitWriter& rbsp, const SequenceParams& sps) {
    write_ue(rbsp, sps.log2_max_frame_num_minus4);
    write_ue(rbsp, sps.pic_order_cnt_type);
    // Type 2 derives the output order from frame_num and has no element here.
    if (sps.pic_order_cnt_type == 0) write_ue(rbsp, sps.log2_max_pic_order_cnt_lsb_minus4);
    write_ue(rbsp, sps.num_ref_frames);
    write_flag(rbsp, sps.gaps_in_frame_num_value_allowed_flag);
}

void write_frame_geometry(BitWriter& rbsp, const SequenceParams& sps) {
    write_ue(rbsp, sps.pic_width_in_mbs_minus1);
    // A map unit is one macroblock row if `frame_mbs_only_flag` is set and two if not. A frame of
    // 68 rows has 68 or 34 units, so the stored value is 67 or 33.
    write_ue(rbsp, sps.pic_height_in_map_units_minus1);
    write_flag(rbsp, sps.frame_mbs_only_flag);
    if (!sps.frame_mbs_only_flag) write_flag(rbsp, sps.mb_adaptive_frame_field_flag);
    write_flag(rbsp, sps.direct_8x8_inference_flag);
    write_flag(rbsp, sps.frame_cropping_flag);
    // The offsets count crop units, not samples. In progressive 4:2:0 a unit is 2 rows high, so a
    // bottom offset of 4 cuts 1088 rows to 1080.
    if (!sps.frame_cropping_flag) return;
    write_ue(rbsp, sps.frame_crop_left_offset);
    write_ue(rbsp, sps.frame_crop_right_offset);
    write_ue(rbsp, sps.frame_crop_top_offset);
    write_ue(rbsp, sps.frame_crop_bottom_offset);
}

void write_prediction_defaults(BitWriter& rbsp, const PictureParams& pps) {
    write_ue(rbsp, pps.num_ref_idx_l0_default_active_minus1);
    write_ue(rbsp, pps.num_ref_idx_l1_default_active_minus1);
    write_flag(rbsp, pps.weighted_pred_flag);
    write_u(rbsp, 2, pps.weighted_bipred_idc);
}

void write_high_profile_tools(BitWriter& rbsp, const PictureParams& pps) {
    write_flag(rbsp, pps.transform_8x8_mode_flag);
    write_flag(rbsp, pps.pic_scaling_matrix_present_flag);
    // Here the 8x8 lists depend on the transform flag written above, as a decoder expects them
    // only when it is set.
    if (pps.pic_scaling_matrix_present_flag)
        write_scaling_matrix(rbsp, pps.scaling_matrix, pps.transform_8x8_mode_flag);
    // This offset is for Cr, and `chroma_qp_index_offset` then serves Cb alone. Where it is not
    // sent, a decoder uses the first offset for both.
    write_se(rbsp, pps.second_chroma_qp_index_offset);
}

}  // namespace

void write_seq_parameter_set(BitWriter& rbsp, const SequenceParams& sps) {
    bitwriter_reset(rbsp);
    // One call covers the whole set, so it has to come before the first element.
    bitwriter_make_room(rbsp, kMaxParameterSetBytes);
    write_profile_and_level(rbsp, sps);
    write_ue(rbsp, sps.seq_parameter_set_id);
    // For other profiles a decoder infers 4:2:0 with 8 bits and flat scaling, so the record must
    // describe just that.
    if (is_high_profile(sps)) write_sample_format(rbsp, sps);
    write_picture_numbering(rbsp, sps);
    write_frame_geometry(rbsp, sps);
    write_flag(rbsp, sps.vui_parameters_present_flag);
    if (sps.vui_parameters_present_flag) write_vui_parameters(rbsp, sps.vui);
    bitwriter_rbsp_trailing_bits(rbsp);
}

void write_pic_parameter_set(BitWriter& rbsp, const SequenceParams& sps, const PictureParams& pps) {
    bitwriter_reset(rbsp);
    bitwriter_make_room(rbsp, kMaxParameterSetBytes);
    write_ue(rbsp, pps.pic_parameter_set_id);
    write_ue(rbsp, pps.seq_parameter_set_id);
    write_flag(rbsp, pps.entropy_coding_mode_flag);
    write_flag(rbsp, pps.pic_order_present_flag);
    // No slice group map is written after this, which fits a value of 0.
    write_ue(rbsp, pps.num_slice_groups_minus1);
    write_prediction_defaults(rbsp, pps);
    write_se(rbsp, pps.pic_init_qp_minus26);
    write_se(rbsp, pps.pic_init_qs_minus26);
    write_se(rbsp, pps.chroma_qp_index_offset);
    write_flag(rbsp, pps.deblocking_filter_control_present_flag);
    write_flag(rbsp, pps.constrained_intra_pred_flag);
    write_flag(rbsp, pps.redundant_pic_cnt_present_flag);
    // The picture parameter set carries no profile of its own, hence the `sps` argument, which
    // should be the set that `seq_parameter_set_id` refers to. A decoder notices these elements by
    // finding more data before the trailing bits.
    if (is_high_profile(sps)) write_high_profile_tools(rbsp, pps);
    bitwriter_rbsp_trailing_bits(rbsp);
}

}  // namespace trelvideo
