#pragma once

#include <array>
#include <cstdint>

namespace trelvideo {

// The one sequence and the one picture parameter set of a stream. Syntax elements bear the standard's names; the
// defaults are those of the elements that never change.

inline constexpr int kHrdClockRate = 90000;  // Hz; buffer delays count its ticks (H.264 C.1)
inline constexpr int kExtendedSar = 255;     // the aspect_ratio_idc that is followed by a ratio (H.264 Table E-1)

// H.264 7.3.2.1.1.1.
struct ScalingList {
    bool present = false;
    bool use_default = false;
    std::array<std::int16_t, 64> values{};  // in raster order; a 4x4 list has the first 16
};

// Six 4x4 lists, then two 8x8 lists. They are written only under their parameter set's scaling matrix flag.
using ScalingMatrix = std::array<ScalingList, 8>;

// H.264 E.1.2, with a single schedule.
struct HrdParams {
    int cpb_cnt_minus1 = 0;
    int bit_rate_scale = 0;
    int cpb_size_scale = 0;
    int bit_rate_value = 0;  // the values themselves, not minus 1
    int cpb_size_value = 0;
    bool cbr_flag = false;
    int initial_cpb_removal_delay_length_minus1 = 31;
    int cpb_removal_delay_length_minus1 = 17;
    int dpb_output_delay_length_minus1 = 17;
    int time_offset_length = 24;
};

// H.264 E.1.1. The time base is valid whether or not it is written; one tick is one field period.
struct VuiParams {
    bool aspect_ratio_info_present_flag = false;
    int aspect_ratio_idc = 0;
    int sar_width = 0;
    int sar_height = 0;
    bool overscan_info_present_flag = false;
    bool video_signal_type_present_flag = false;
    int video_format = 0;
    bool video_full_range_flag = false;
    bool colour_description_present_flag = false;
    int colour_primaries = 2;
    int transfer_characteristics = 2;
    int matrix_coefficients = 2;
    bool chroma_loc_info_present_flag = false;
    bool timing_info_present_flag = false;
    int num_units_in_tick = 0;
    unsigned time_scale = 0;
    bool fixed_frame_rate_flag = true;
    bool nal_hrd_parameters_present_flag = false;
    HrdParams nal_hrd;
    bool vcl_hrd_parameters_present_flag = false;
    HrdParams vcl_hrd;
    bool low_delay_hrd_flag = false;
    bool pic_struct_present_flag = false;
    bool bitstream_restriction_flag = true;
    bool motion_vectors_over_pic_boundaries_flag = true;
    int max_bytes_per_pic_denom = 2;
    int max_bits_per_mb_denom = 1;
    int log2_max_mv_length_horizontal = 0;
    int log2_max_mv_length_vertical = 0;
    int num_reorder_frames = 0;
    int max_dec_frame_buffering = 0;

    // The HRD that sizes the fields of the timing messages, or null when the stream signals none.
    const HrdParams* signalled_hrd() const {
        if (nal_hrd_parameters_present_flag) return &nal_hrd;
        return vcl_hrd_parameters_present_flag ? &vcl_hrd : nullptr;
    }
};

// H.264 7.3.2.1.1.
struct SequenceParams {
    int profile_idc = 0;
    bool constraint_set0_flag = false;
    bool constraint_set1_flag = false;
    bool constraint_set2_flag = false;
    bool constraint_set3_flag = false;
    int level_idc = 0;
    int seq_parameter_set_id = 0;
    int chroma_format_idc = 1;
    int bit_depth_luma_minus8 = 0;
    int bit_depth_chroma_minus8 = 0;
    bool qpprime_y_zero_transform_bypass_flag = false;
    bool seq_scaling_matrix_present_flag = false;
    ScalingMatrix scaling_matrix{};
    int log2_max_frame_num_minus4 = 0;
    int pic_order_cnt_type = 0;  // 0 or 2
    int log2_max_pic_order_cnt_lsb_minus4 = 0;
    int num_ref_frames = 0;
    bool gaps_in_frame_num_value_allowed_flag = false;
    int pic_width_in_mbs_minus1 = 0;
    int pic_height_in_map_units_minus1 = 0;
    bool frame_mbs_only_flag = true;
    bool mb_adaptive_frame_field_flag = false;
    bool direct_8x8_inference_flag = true;
    bool frame_cropping_flag = false;
    int frame_crop_left_offset = 0;
    int frame_crop_right_offset = 0;
    int frame_crop_top_offset = 0;
    int frame_crop_bottom_offset = 0;
    bool vui_parameters_present_flag = false;
    VuiParams vui;

    // Not syntax elements
    int level_index = 0;          // the row of kLevelLimits in force
    bool field_pictures = false;  // every picture is a field

    bool has_chroma() const { return chroma_format_idc != 0; }

    // RawMbBits of H.264 7.4.2.1.1, for 8-bit samples.
    int raw_mb_bits() const { return std::array{2048, 3072, 4096, 6144}[chroma_format_idc]; }
};

// H.264 7.3.2.2.
struct PictureParams {
    int pic_parameter_set_id = 0;
    int seq_parameter_set_id = 0;
    bool entropy_coding_mode_flag = false;
    bool pic_order_present_flag = false;  // bottom_field_pic_order_in_frame_present_flag
    int num_slice_groups_minus1 = 0;
    int num_ref_idx_l0_default_active_minus1 = 0;
    int num_ref_idx_l1_default_active_minus1 = 0;
    bool weighted_pred_flag = false;
    int weighted_bipred_idc = 0;
    int pic_init_qp_minus26 = 0;
    int pic_init_qs_minus26 = 0;
    int chroma_qp_index_offset = 0;
    bool deblocking_filter_control_present_flag = true;
    bool constrained_intra_pred_flag = false;
    bool redundant_pic_cnt_present_flag = false;
    bool transform_8x8_mode_flag = false;
    bool pic_scaling_matrix_present_flag = false;
    ScalingMatrix scaling_matrix{};
    int second_chroma_qp_index_offset = 0;
};

}  // namespace trelvideo
